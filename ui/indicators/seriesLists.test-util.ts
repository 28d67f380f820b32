// The series kernels in the form tests read best: lists with null for a missing entry. Each runs the kernel on
// the typed form (NaN for missing) and reads the result back through `toSeries`, the form in which plots leave
// the kernels. Tests of other parts use them as the terminal's series maths to compare against.
import type { Bar } from '../session/types';
import { diffF, emaF, highestF, lowestF, lwmaF, movingAverageF, priceF, smaF, smmaF, stdDevF, toSeries } from './kernels';
import type { Series } from './types';

type Values = readonly (number | null)[];

/** The typed form of a list: NaN for a missing entry. */
export const typed = (values: Values): Float64Array => Float64Array.from(values, (v) => v ?? NaN);

export const priceSource = (bars: readonly Bar[], source: string): Series => toSeries(priceF(bars, source));
export const sma = (v: Values, n: number): Series => toSeries(smaF(typed(v), n));
/** The factor defaults to 2 / (n + 1). */
export const ema = (v: Values, n: number, factor?: number): Series => toSeries(emaF(typed(v), n, factor));
export const smma = (v: Values, n: number): Series => toSeries(smmaF(typed(v), n));
export const lwma = (v: Values, n: number): Series => toSeries(lwmaF(typed(v), n));
export const movingAverage = (v: Values, n: number, method: string): Series => toSeries(movingAverageF(typed(v), n, method));
export const stdDev = (v: Values, mean: Values, n: number): Series => toSeries(stdDevF(typed(v), typed(mean), n));
export const highest = (v: Values, n: number): Series => toSeries(highestF(typed(v), n));
export const lowest = (v: Values, n: number): Series => toSeries(lowestF(typed(v), n));
/** Moved k bars later (negative: earlier), as a plot with a shift is. */
export const shiftSeries = (v: Values, k: number): Series => toSeries(typed(v), k);
export const diffSeries = (a: Values, b: Values): Series => toSeries(diffF(typed(a), typed(b)));
