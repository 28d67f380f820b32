// What the groups of built-in indicators build their calculations from: a plot of a typed series, the price
// source and moving average that a definition's parameters name, the true range, levels and up/down colours.
import type { Bar } from '../session/types';
import { FIELD_BUILDERS as F, makeLevel, makePlot, numParam, strParam } from './fields';
import { alloc, barColumns, movingAverageF, movingAverageTailStart, priceF, toSeries, type F64 } from './kernels';
import type { Params, Plot } from './types';

/** A plot of a typed series, moved `shift` bars later on the way (see `toSeries`). */
export function plot(title: string, values: F64, color: string, style?: string, colors?: string[], shift = 0): Plot {
  return makePlot(title, toSeries(values, shift), color, style, colors);
}

/** The merged parameter's source series ("price" field). */
export function src(bars: readonly Bar[], p: Params, source = strParam(p, 'price')): F64 {
  return priceF(bars, source);
}

/** The moving average of the "method" parameter over the period under `periodKey`. */
export function ma(values: F64, p: Params, periodKey = 'period'): F64 {
  return movingAverageF(values, numParam(p, periodKey), strParam(p, 'method'));
}

/** Where `ma` over a list's tail gives the whole list's value at `last` (see `smaTailStart`). */
export function maTailStart(p: Params, last: number, periodKey = 'period'): number {
  return movingAverageTailStart(numParam(p, periodKey), strParam(p, 'method'), last);
}

/** Each bar's true range; the first bar has no close before it: its own range with `firstIsRange`, else missing. */
export function trueRange(bars: readonly Bar[], firstIsRange: boolean): F64 {
  const { h, l, c } = barColumns(bars);
  const len = bars.length;
  const out = alloc(len);
  if (len > 0) out[0] = firstIsRange ? h[0] - l[0] : NaN;
  for (let t = 1; t < len; t++) {
    const pc = c[t - 1];
    let tr = h[t] - l[t];
    const a = Math.abs(h[t] - pc);
    const b = Math.abs(l[t] - pc);
    if (a > tr) tr = a;
    if (b > tr) tr = b;
    out[t] = tr;
  }
  return out;
}

/** Levels at the given values, in the grey default. */
export const levels = (...prices: number[]) => prices.map((p) => makeLevel(p));

/** The two colours of a histogram whose columns rise or fall. */
export const UP_DOWN_FIELDS = [F.color('#26a69a', 'color', 'Up'), F.color('#ef5350', 'color2', 'Down')];
