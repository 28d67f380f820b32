import { isOpenPosition } from './positionStatus';
import { getState } from './store';
import { chimeClosed, chimeOpened } from './sounds';
import type { PositionWithGaps } from './types';

// From one applied account poll to the next: did open positions come or go? The set survives logouts and
// account switches on purpose, so that logging back into the same account still hears what changed meanwhile.

export interface OpenSet {
  /** The session's account number, or "" without a session: sets of different accounts are never compared. */
  key: string;
  ids: Set<string>;
}

export type PositionChange = 'opened' | 'closed' | null;

/** The open position ids of a poll's list. */
export function openIds(positions: readonly PositionWithGaps[]): Set<string> {
  const ids = new Set<string>();
  for (const p of positions) if (isOpenPosition(p)) ids.add(p.id);
  return ids;
}

/** A closing wins over an opening in the same poll; nothing is compared across accounts or before a first poll. */
export function positionChange(previous: OpenSet | null, next: OpenSet): PositionChange {
  if (previous === null || previous.key !== next.key) return null;
  for (const id of previous.ids) if (!next.ids.has(id)) return 'closed';
  for (const id of next.ids) if (!previous.ids.has(id)) return 'opened';
  return null;
}

let lastOpenSet: OpenSet | null = null;

/** Plays at most one chime for the change since the last applied poll and remembers the open ids. */
export function detectPositionChanges(positions: readonly PositionWithGaps[]): void {
  const next: OpenSet = { key: getState().session?.accountNo ?? '', ids: openIds(positions) };
  const change = positionChange(lastOpenSet, next);
  lastOpenSet = next;
  if (change === 'closed') chimeClosed();
  else if (change === 'opened') chimeOpened();
}
