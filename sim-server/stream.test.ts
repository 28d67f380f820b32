import { describe, expect, it } from 'vitest';
import { readTick } from '../ui/session/quote';
import { tickFrame } from './stream';

describe('tick frames', () => {
  it.each([
    ['EURUSD', 1.08512, 1.08524],
    ['USDJPY', 151.203, 151.215],
    ['BTCUSD', 67012.5, 67042.5],
  ])('read by the terminal as the quote sent: %s', (symbol, bid, ask) => {
    const timestamp = Date.UTC(2026, 11, 9, 14, 37, 21, 250);
    const frame = JSON.parse(tickFrame({ symbol, bid, ask, timestamp })) as Record<string, unknown>;
    expect(frame.type).toBe('tick');
    expect(readTick(frame)).toEqual({ symbol, bid, ask, timestamp });
  });
});
