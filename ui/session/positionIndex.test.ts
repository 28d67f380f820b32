import { describe, expect, it } from 'vitest';
import { positionIdsOf, positionIndex, positionsOf, revaluedFromSameRecords } from './positionIndex';
import { revalue, setRevaluationBase } from './revaluation';
import type { Position } from './types';

const position = (id: string, symbol: string): Position => ({
  id, symbol, side: 'BUY', type: 'MARKET', status: 'OPEN', open_time: '2026.01.05 10:00:00',
  lots: 0.1, open_price: 1.1, current_price: 1.1, sl: 0, tp: 0, swap: 0, pnl: 0, contract_size: 100000,
});

describe('the index of a list no revaluation made', () => {
  const list = [position('b', 'EURUSD'), position('a', 'gbpusd'), position('c', 'eurusd')];

  it('holds each symbol in upper case, in the order of the list, and the sorted ids', () => {
    expect(positionsOf(list, 'EURUSD')).toEqual([list[0], list[2]]);
    expect(positionsOf(list, 'gbpUSD')).toEqual([list[1]]);
    expect(positionsOf(list, 'USDJPY')).toEqual([]);
    expect(positionIdsOf(list)).toEqual(['a', 'b', 'c']);
  });

  it('gives the same values at every read of the same list', () => {
    expect(positionsOf(list, 'EURUSD')).toBe(positionsOf(list, 'EURUSD'));
    expect(positionsOf([], 'EURUSD')).toBe(positionsOf([], 'XAUUSD'));
    expect(positionIndex(list)).toBe(positionIndex(list));
  });

  it.each([
    ['the same ids in another order', ['c', 'a', 'b'], true],
    ['one closed and another opened', ['a', 'b', 'd'], false],
  ])('gives a new list of the same ids %s: the same ids: %s', (_name, next, isSame) => {
    const first = positionIdsOf([position('a', 'EURUSD'), position('b', 'EURUSD'), position('c', 'EURUSD')]);
    const second = positionIdsOf(next.map((id) => position(id, 'EURUSD')));
    expect(second === first).toBe(isSame);
  });

  it.each(['__proto__', 'constructor'])('keeps a symbol %s as an entry of its own', (symbol) => {
    const odd = [position('x', symbol)];
    expect(positionsOf(odd, symbol)).toEqual(odd);
    expect(positionsOf(odd, 'EURUSD')).toEqual([]);
  });
});

describe('the index the revaluation writes', () => {
  it('is read back for its list, not made again from it', () => {
    setRevaluationBase(null, [position('a', 'EURUSD'), position('b', 'GBPUSD')]);
    const { positions } = revalue({});
    const eur = positionsOf(positions, 'EURUSD');
    const { positions: ticked } = revalue({ GBPUSD: { symbol: 'GBPUSD', bid: 1.2, ask: 1.2001, timestamp: 1 } });
    expect(ticked).not.toBe(positions);
    expect(positionsOf(ticked, 'EURUSD')).toBe(eur);
    expect(positionsOf(ticked, 'GBPUSD')).toEqual([ticked[1]]);
  });

  it("tells a symbol's lists made from the same server records, and no others", () => {
    const records = [position('a', 'EURUSD'), position('b', 'GBPUSD'), position('c', 'EURUSD')];
    setRevaluationBase(null, records);
    const eurAt = (bid: number) => positionsOf(revalue({ EURUSD: { symbol: 'EURUSD', bid, ask: bid + 0.0001, timestamp: 1 } }).positions, 'EURUSD');
    const first = eurAt(1.2);
    const second = eurAt(1.3);
    expect(second).not.toBe(first);
    expect(revaluedFromSameRecords(first, second)).toBe(true);
    expect(revaluedFromSameRecords(first, positionsOf(revalue({}).positions, 'GBPUSD'))).toBe(false);
    // A poll's new list, even of the same records, and a list no revaluation made.
    setRevaluationBase(null, records);
    expect(revaluedFromSameRecords(first, eurAt(1.3))).toBe(false);
    expect(revaluedFromSameRecords(first, [records[0], records[2]])).toBe(false);
  });
});
