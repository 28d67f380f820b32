import { describe, expect, it } from 'vitest';
import { withLastGood } from './lastGoodPositions';
import type { Position, PositionEntry, PositionWithGaps } from './types';

const position = (id: string, lots = 1): Position => ({
  id, symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status: 'OPEN', lots, open_price: 1.1, open_time: '',
  current_price: 1.1, sl: 0, tp: 0, swap: 0, pnl: 0,
});
const gaps = (id: string): PositionWithGaps => ({ ...position(id), lots: undefined, pnl: undefined });
const read = (p: Position): PositionEntry => ({ position: p });
const unread = (id: string): PositionEntry => ({ gaps: gaps(id) });

describe('withLastGood', () => {
  it.each<[string, PositionEntry[], Position[], string[], string[]]>([
    ['every entry read', [read(position('a', 2)), read(position('b'))], [position('a')], ['a:2', 'b:1'], []],
    ['an unread entry with a good record keeps it, in its place', [read(position('a')), unread('b'), read(position('c'))], [position('b', 3)], ['a:1', 'b:3', 'c:1'], []],
    ['an unread entry never read whole is kept apart', [unread('a'), read(position('b'))], [position('b')], ['b:1'], ['a']],
    ['a good record of another id does not stand in', [unread('a')], [position('b', 5)], [], ['a']],
  ])('%s', (_case, entries, lastGood, positions, unreadable) => {
    const result = withLastGood(entries, lastGood);
    expect(result.positions.map((p) => `${p.id}:${p.lots}`)).toEqual(positions);
    expect(result.unreadable.map((p) => p.id)).toEqual(unreadable);
  });
});
