// Series maths on lists with one entry per bar (null = missing). Every operation returns a new list of its
// input's length and leaves its inputs unchanged; a shift by 0 returns its input itself.
import type { Bar } from '../session/types';
import {
  diffF,
  emaF,
  fromSeries,
  highestF,
  lowestF,
  lwmaF,
  movingAverageF,
  priceF,
  smaF,
  smmaF,
  stdDevF,
  toSeries,
} from './kernels';
import type { Series } from './types';

/** Moving-average methods in the order of the parameters dialog's choices. */
export const MA_METHODS = ['SMA', 'EMA', 'SMMA', 'LWMA'] as const;

/** Price sources in the order of the parameters dialog's choices; any other text yields the close. */
export const PRICE_SOURCES = ['close', 'open', 'high', 'low', 'median', 'typical', 'weighted'] as const;

type Values = readonly (number | null)[];

export function nullSeries(n: number): Series {
  return new Array<number | null>(n).fill(null);
}

export function priceSource(bars: readonly Bar[], source: string): Series {
  return toSeries(priceF(bars, source));
}

export function sma(values: Values, n: number): Series {
  return toSeries(smaF(fromSeries(values), n));
}

/** The factor defaults to 2 / (n + 1). */
export function ema(values: Values, n: number, factor?: number): Series {
  return toSeries(emaF(fromSeries(values), n, factor ?? 2 / (n + 1)));
}

export function smma(values: Values, n: number): Series {
  return toSeries(smmaF(fromSeries(values), n));
}

export function lwma(values: Values, n: number): Series {
  return toSeries(lwmaF(fromSeries(values), n));
}

/** "EMA", "SMMA", "LWMA" as named; any other text, "SMA" among them, the simple average. */
export function movingAverage(values: Values, n: number, method: string): Series {
  return toSeries(movingAverageF(fromSeries(values), n, method));
}

/** Population deviation (divisor n) around a mean series that the caller supplies. */
export function stdDev(values: Values, mean: Values, n: number): Series {
  return toSeries(stdDevF(fromSeries(values), fromSeries(mean), n));
}

export function highest(values: Values, n: number): Series {
  return toSeries(highestF(fromSeries(values), n));
}

export function lowest(values: Values, n: number): Series {
  return toSeries(lowestF(fromSeries(values), n));
}

/**
 * Moves a series k bars later (toward the newest bar); a negative k moves it earlier. The length stays: values
 * moved past either end are dropped.
 */
export function shiftSeries(values: Series, k: number): Series {
  if (k === 0) return values;
  const len = values.length;
  const out = nullSeries(len);
  if (!Number.isInteger(k)) return out;
  for (let i = Math.max(0, k); i < len && i - k < len; i++) {
    const v = values[i - k];
    out[i] = v ?? null;
  }
  return out;
}

/** a − b entry by entry, missing where either is missing. */
export function diffSeries(a: Values, b: Values): Series {
  return toSeries(diffF(fromSeries(a), fromSeries(b)));
}
