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
  const alike = (p: Position, q: Position): boolean => {
    if (p === q) return true;
    const keys = Object.keys(p);
    if (keys.length !== Object.keys(q).length) return false;
    for (const key of keys) {
      if (skipped.has(key)) continue;
      if (!Object.hasOwn(q, key) || !Object.is(p[key], q[key])) return false;
    }
    return true;
  };
  return (a, b) => a === b || (a.length === b.length && a.every((p, i) => alike(p, b[i])));
}
