import { describe, expect, it } from 'vitest';
import { readTick, type Tick } from './quote';

const quote = (bid: number, ask: number, timestamp = 1000, symbol = 'EURUSD'): Tick => ({ symbol, bid, ask, timestamp });

describe('readTick', () => {
  it.each([
    ['numbers', { type: 'tick', payload: { symbol: 'eurusd', bid: 1.1, ask: 1.2, timestamp: 5 } }, quote(1.1, 1.2, 5)],
    ['numeric texts', { type: 'tick', payload: { symbol: 'EURUSD', bid: '1.1', ask: ' 1.2', timestamp: '5' } }, quote(1.1, 1.2, 5)],
    ['a bid of 0', { type: 'tick', payload: { symbol: 'EURUSD', bid: 0, ask: 0, timestamp: 5 } }, quote(0, 0, 5)],
    ['the frame symbol first', { type: 'tick', symbol: 'eurusd', payload: { symbol: 'GBPUSD', bid: 1.1, ask: 1.2, timestamp: 5 } }, quote(1.1, 1.2, 5)],
    ['the payload symbol when the frame has none', { type: 'tick', symbol: '', payload: { symbol: 'EURUSD', bid: 1.1, ask: 1.2, timestamp: 5 } }, quote(1.1, 1.2, 5)],
    ['no timestamp as 0', { type: 'tick', payload: { symbol: 'EURUSD', bid: 1.1, ask: 1.2 } }, quote(1.1, 1.2, 0)],
    ['an unreadable timestamp as 0', { type: 'tick', payload: { symbol: 'EURUSD', bid: 1.1, ask: 1.2, timestamp: 'later' } }, quote(1.1, 1.2, 0)],
  ])('reads %s', (_case, frame, tick) => {
    expect(readTick(frame)).toEqual(tick);
  });

  it.each([
    ['no payload', { type: 'tick', symbol: 'EURUSD' }],
    ['no symbol anywhere', { type: 'tick', payload: { bid: 1, ask: 1 } }],
    ['a non-numeric bid', { type: 'tick', payload: { symbol: 'EURUSD', bid: 'x', ask: 1 } }],
    ['an empty ask text', { type: 'tick', payload: { symbol: 'EURUSD', bid: 1, ask: '' } }],
    ['a missing ask', { type: 'tick', payload: { symbol: 'EURUSD', bid: 1 } }],
    ['an infinite bid', { type: 'tick', payload: { symbol: 'EURUSD', bid: 'Infinity', ask: 1 } }],
    ['a null bid', { type: 'tick', payload: { symbol: 'EURUSD', bid: null, ask: 1 } }],
    ['a bid of 1e20', { type: 'tick', payload: { symbol: 'EURUSD', bid: 1e20, ask: 1e20 } }],
    ['a negative ask', { type: 'tick', payload: { symbol: 'EURUSD', bid: 1, ask: -1 } }],
    ['a hexadecimal bid', { type: 'tick', payload: { symbol: 'EURUSD', bid: '0x1', ask: 1 } }],
  ])('drops a frame with %s', (_case, frame) => {
    expect(readTick(frame)).toBeNull();
  });
});
