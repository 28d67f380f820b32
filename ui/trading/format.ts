/**
 * Number texts shared by the trading panels: money with blank-separated thousands, prices, volumes and the
 * trailing-stop distances.
 */

/**
 * An amount with exactly two decimals and a blank between thousands: 1234567.891 gives "1 234 567.89".
 * The second decimal is rounded half away from zero on the number's exact binary value (toFixed does exactly
 * that), so 1.005, held as 1.00499…, gives "1.00" and 2.675 gives "2.67". A small loss keeps its sign
 * (-0.004 gives "-0.00"); negative zero itself is 0.00. A value that is not a finite number shows as "—".
 */
export function formatMoneySpaced(amount: number): string {
  if (!Number.isFinite(amount)) return '—';
  const fixed = Math.abs(amount).toFixed(2);
  const sign = amount < 0 ? '-' : '';
  // toFixed switches to exponent notation from 1e21; such amounts keep that text rather than being regrouped.
  if (!/^\d+\.\d\d$/.test(fixed)) return sign + fixed;
  const [whole, cents] = fixed.split('.');
  return `${sign}${whole.replace(/\B(?=(\d{3})+$)/g, ' ')}.${cents}`;
}

/** A price fixed to its symbol's digits (half away from zero on the exact value); "—" for a non-number. */
export function formatPrice(value: number, digits: number): string {
  return Number.isFinite(value) ? value.toFixed(digits) : '—';
}

/**
 * Rounds to two decimals with halves going up, as volumes in lots are counted: 0.125 gives 0.13. Works on the
 * binary value as it stands, so 1.005 (held as 1.00499…) gives 1.
 */
export function roundHundredths(value: number): number {
  const rounded = Math.round(value * 100) / 100;
  return rounded === 0 ? 0 : rounded;
}

/** A local time as 24-hour hours, minutes and seconds of two digits each, joined by colons: 14:05:09. */
export function clockText(time: Date): string {
  return [time.getHours(), time.getMinutes(), time.getSeconds()].map((n) => String(n).padStart(2, '0')).join(':');
}

/** The note beneath the trading buttons that a read-only login cannot press (Market Watch, order ticket). */
export const READ_ONLY_NOTE = 'Read-only login: trading is disabled.';

/** Trailing-stop distances in points; 0 means no trailing stop. */
export const TRAILING_LEVELS: readonly number[] = [0, 15, 20, 30, 50, 100, 200, 500, 1000];

/** The text of a trailing level: "None" for 0, else "<n> points". */
export function trailingLevelText(level: number): string {
  return level === 0 ? 'None' : `${level} points`;
}
