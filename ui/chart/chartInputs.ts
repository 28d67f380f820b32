// What a chart view takes from its props and the store before drawing: a usable timeframe, its own positions,
// whether they changed beyond what a tick moves, and the signature that decides when its closed deals are fetched
// again.
import type { Position } from '../session/types';
import { TIMEFRAMES, type Timeframe } from './constants';

/** A stored timeframe outside the list falls back to M15. */
export function chartTimeframe(tf: unknown): Timeframe {
  return typeof tf === 'string' && (TIMEFRAMES as readonly string[]).includes(tf) ? (tf as Timeframe) : 'M15';
}

/**
 * The ids of the positions and orders, as one text. The deals are fetched again when the set changes: a
 * position closed and another opened leave the count as it was, but the closed one is a new deal.
 */
export function positionIdsSignature(positions: readonly Position[]): string {
  return positions
    .map((p) => String(p.id))
    .sort()
    .join('\n');
}

/**
 * The chart's own positions and orders (symbol compared in upper case). The previous list comes back while it
 * holds the same records, so a change of another symbol's positions does not repaint this chart.
 */
export function ownPositions(all: readonly Position[], symbol: string, previous: readonly Position[]): readonly Position[] {
  const own = all.filter((p) => typeof p.symbol === 'string' && p.symbol.toUpperCase() === symbol);
  return own.length === previous.length && own.every((p, i) => p === previous[i]) ? previous : own;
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
