import { readDecimal } from '../session/decimalText';
// The one-click panel's rules: reading the typed lot size, the split price display and the direction colour.


export const DEFAULT_LOTS = 0.1;

/**
 * The lot size a typed text asks for: the decimal number it begins with ("2x" reads as 2), rounded to two
 * decimals; null when that is not above 0 (empty, no leading number, 0, negative or below 0.005).
 */
export function lotsFromText(text: string): number | null {
  const lots = Number(readDecimal(text).toFixed(2));
  return lots > 0 ? lots : null;
}

export const lotsText = (lots: number): string => lots.toFixed(2);

export interface SplitPriceParts {
  /** All but the last two figures of the shown part. */
  small: string;
  /** The last two figures of the shown part, shown big. */
  big: string;
  /** The raised last digit of 3- and 5-digit prices; empty otherwise. */
  sup: string;
}

/** A price split for the buttons: 1.08345 (5 digits) → 1.08 / 34 / 5; 2345.67 (2 digits) → 2345. / 67. */
export function splitPrice(v: number, d: number): SplitPriceParts {
  const text = v.toFixed(d);
  const raised = (d === 3 || d === 5) && text.length > 3;
  const shown = raised ? text.slice(0, -1) : text;
  return { small: shown.slice(0, -2), big: shown.slice(-2), sup: raised ? text.slice(-1) : '' };
}

/** The class of both buttons after the symbol's last price move: "up", "down" or none. */
export function directionClass(dir: number | undefined): string {
  if (dir === undefined) return '';
  return dir < 0 ? 'down' : dir > 0 ? 'up' : '';
}
