import { describe, expect, it } from 'vitest';
import type { Tick } from '../session/types';
import { directionClass, listedSymbols, pointOf, spreadPoints } from './quotes';

const tick = (symbol: string, bid: number, ask = bid): Tick => ({ symbol, bid, ask, timestamp: 0 });

describe('listedSymbols', () => {
  it('keeps the server order and leaves out symbols without a tick or with a bid of 0', () => {
    const ticks = { USDJPY: tick('USDJPY', 151.2), EURUSD: tick('EURUSD', 1.085), XAUUSD: tick('XAUUSD', 0, 2350) };
    expect(listedSymbols(['EURUSD', 'GBPUSD', 'XAUUSD', 'USDJPY'], ticks)).toEqual(['EURUSD', 'USDJPY']);
  });
});

describe('directionClass', () => {
  it.each([
    [1, 'up'],
    [0.5, 'up'],
    [-1, 'down'],
    [0, ''],
    [undefined, ''],
    [NaN, ''],
  ])('%s gives %j', (direction, style) => {
    expect(directionClass(direction)).toBe(style);
  });
});

describe('spreadPoints', () => {
  it.each([
    [1.1, 1.10012, 5, 12],
    [1.085, 1.08512, 5, 12],
    [151.2, 151.212, 3, 12],
    [2350, 2350.3, 2, 30],
    [1.1, 1.1, 5, 0],
    // A crossed quote keeps its sign; a half point rounds up.
    [1.10012, 1.1, 5, -12],
    [0, 0.5, 0, 1],
    [0, -0.5, 0, 0],
    [NaN, 1, 5, 0],
  ])('bid %d, ask %d, %d digits: %d points', (bid, ask, digits, points) => {
    expect(Object.is(spreadPoints(bid, ask, digits), points)).toBe(true);
  });

  it.each([
    [5, 0.00001],
    [3, 0.001],
    [2, 0.01],
    [0, 1],
  ])('a point at %d digits is %d', (digits, point) => {
    expect(pointOf(digits)).toBeCloseTo(point, 12);
  });
});
