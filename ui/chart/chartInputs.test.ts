import { describe, expect, it } from 'vitest';
import type { Position } from '../session/types';
import { chartTimeframe, ownPositions, positionIdsSignature } from './chartInputs';

const pos = (id: string, symbol: string) => ({ id, symbol }) as Position;

describe('chart inputs', () => {
  it.each([
    ['H4', 'H4'],
    ['MN', 'MN'],
    ['h4', 'M15'],
    ['M2', 'M15'],
    [undefined, 'M15'],
    [42, 'M15'],
  ])('timeframe %j reads as %s', (tf, expected) => expect(chartTimeframe(tf)).toBe(expected));

  it('signs the set of ids, not their count or order', () => {
    const a = positionIdsSignature([pos('1', 'EURUSD'), pos('2', 'GBPUSD')]);
    expect(positionIdsSignature([pos('2', 'GBPUSD'), pos('1', 'EURUSD')])).toBe(a);
    expect(positionIdsSignature([pos('1', 'EURUSD'), pos('3', 'GBPUSD')])).not.toBe(a);
  });

  it('keeps the previous own list while the chart symbol’s records stay the same', () => {
    const eur = pos('1', 'eurusd');
    const first = ownPositions([eur, pos('2', 'GBPUSD')], 'EURUSD', []);
    expect(first).toEqual([eur]);
    expect(ownPositions([pos('3', 'USDJPY'), eur], 'EURUSD', first)).toBe(first);
    expect(ownPositions([{ ...eur }], 'EURUSD', first)).not.toBe(first);
  });
});
