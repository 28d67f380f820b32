// What a chart view takes from its props before drawing, and whether its positions changed beyond what a tick
// moves.
import type { Position } from '../session/types';
import { TIMEFRAMES, type Timeframe } from './constants';

/** A stored timeframe outside the list falls back to M15. */
export function chartTimeframe(tf: unknown): Timeframe {
  return typeof tf === 'string' && (TIMEFRAMES as readonly string[]).includes(tf) ? (tf as Timeframe) : 'M15';
}

/**
 * A test of two lists of positions and orders: the same ones in the same order, alike in every field but those
 * named. A tick's revalued copy differs from its server record in its price and profit only, and a poll's fresh
 * record of an unchanged position in those or nothing; any field added to the records counts unless named.
 */
export function samePositionsBesides(fields: readonly (keyof Position & string)[]): (a: readonly Position[], b: readonly Position[]) => boolean {
  const skipped = new Set<string>(fields);
  // Walked key by key rather than listed: a tick compares every position of the chart's symbol, and two key lists
  // per position would be garbage at every paint.
  const alike = (p: Position, q: Position): boolean => {
    if (p === q) return true;
    let count = 0;
    for (const key in p) {
      if (!Object.hasOwn(p, key)) continue;
      count++;
      if (skipped.has(key)) continue;
      if (!Object.hasOwn(q, key) || !Object.is(p[key as keyof Position], q[key as keyof Position])) return false;
    }
    for (const key in q) if (Object.hasOwn(q, key)) count--;
    return count === 0;
  };
  return (a, b) => a === b || (a.length === b.length && a.every((p, i) => alike(p, b[i])));
}
