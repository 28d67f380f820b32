import type { Position, PositionEntry, PositionWithGaps } from './types';

// A position whose figures a positions reply does not let the terminal read keeps its last good record: the trader
// goes on seeing, and the terminal counting, what was last known of it, never zeros. One never read whole before
// has no such record: it is kept apart, to be shown with those figures empty and counted nowhere.

export interface PositionsRead {
  /** The reply's readable positions, and the last good records of the others, in the reply's order. */
  positions: Position[];
  /** The reply's positions whose figures could not be read and that have no good record yet, in its order. */
  unreadable: PositionWithGaps[];
}

/** The positions of a reply, each unreadable one replaced by its record among `lastGood` (by id) when it has one. */
export function withLastGood(entries: readonly PositionEntry[], lastGood: readonly Position[]): PositionsRead {
  const positions: Position[] = [];
  const unreadable: PositionWithGaps[] = [];
  let known: Map<string, Position> | undefined;
  for (const entry of entries) {
    if ('position' in entry) {
      positions.push(entry.position);
      continue;
    }
    known ??= new Map(lastGood.map((p) => [p.id, p]));
    const good = known.get(entry.gaps.id);
    if (good !== undefined) positions.push(good);
    else unreadable.push(entry.gaps);
  }
  return { positions, unreadable };
}
