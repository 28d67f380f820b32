// Builders of the common parameter fields and of the records a calculation yields.
import type { IndicatorField, Level, Params, Plot, Series } from './types';

export const FIELD_BUILDERS = {
  period: (def: number): IndicatorField => ({ k: 'period', label: 'Period', kind: 'int', def, min: 1 }),
  shift: (): IndicatorField => ({ k: 'shift', label: 'Shift', kind: 'int', def: 0 }),
  method: (def = 'SMA'): IndicatorField => ({ k: 'method', label: 'MA method', kind: 'method', def }),
  price: (def = 'close'): IndicatorField => ({ k: 'price', label: 'Apply to', kind: 'price', def }),
  color: (def: string, k = 'color', label = 'Color'): IndicatorField => ({ k, label, kind: 'color', def }),
} as const;

/** The parameter converted to a number (NaN when it does not read as one). */
export function numParam(params: Params, key: string): number {
  const v = params[key];
  return typeof v === 'number' ? v : Number(v ?? NaN);
}

/** The parameter converted to text; an absent one is the empty text. */
export function strParam(params: Params, key: string): string {
  const v = params[key];
  return typeof v === 'string' ? v : v == null ? '' : String(v);
}

/** A line unless another style is named; built-in plots are always 1 px wide. */
export function makePlot(title: string, values: Series, color: string, style = 'line', colors?: string[]): Plot {
  const plot: Plot = { title, values, color, linewidth: 1, style };
  if (colors) plot.colors = colors;
  return plot;
}

/** A level titled with its value as text ("70", "-100", "0.7"). */
export function makeLevel(price: number, color = '#808080'): Level {
  return { price, title: shortestNumber(price), color };
}

/** A number in its shortest decimal form (20, 2, 0.1, 0.02); other values as their text. */
export function shortestNumber(v: unknown): string {
  if (typeof v === 'number') return Object.is(v, -0) ? '0' : String(v);
  return v == null ? '' : String(v);
}
