import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../session/api';
import type { Position } from '../session/types';
import { levelPriceAt, pendingOrdersAt, placePendingOrder, releaseLevel } from './tradeLevels';

const position = (over: Partial<Position> = {}): Position => ({
  id: 'a1b2c3d4-e5f6',
  symbol: 'EURUSD',
  side: 'BUY',
  type: 'MARKET',
  status: 'OPEN',
  lots: 0.1,
  open_price: 1.08,
  open_time: '2024-03-04 10:00:00',
  current_price: 1.081,
  sl: 1.07,
  tp: 0,
  swap: 0,
  pnl: 0,
  ...over,
});

function deps(modify: (id: string, sl: number, tp: number) => Promise<unknown> = async () => ({})) {
  const order: string[] = [];
  return {
    order,
    modify: vi.fn(modify),
    journal: vi.fn((text: string) => void order.push(`journal ${text}`)),
    refreshAccount: vi.fn(async () => void order.push('refresh')),
    redraw: vi.fn(() => void order.push('redraw')),
  };
}

describe('releasing a dragged SL or TP line', () => {
  it('sends the dragged TP with the stored SL, journals, waits for the refresh, then redraws', async () => {
    const d = deps();
    await releaseLevel(position({ sl: 0 }), 'tp', 1.09, 5, d);
    expect(d.modify).toHaveBeenCalledWith('a1b2c3d4-e5f6', 0, 1.09);
    expect(d.order).toEqual(['journal modify #a1b2c3d4 EURUSD sl: 0.00000, tp: 1.09000 done', 'refresh', 'redraw']);
  });

  it.each([
    ['a press without movement', 'sl', 1.07],
    ['a drag back to the start', 'sl', 1.07],
    ['a TP left at none', 'tp', 0],
  ] as const)('%s sends nothing', async (_n, kind, price) => {
    const d = deps();
    await releaseLevel(position(), kind, price, 5, d);
    expect(d.modify).not.toHaveBeenCalled();
    expect(d.journal).not.toHaveBeenCalled();
  });

  it.each([NaN, Infinity, -Infinity])('refuses the price %s in the journal and sends nothing', async (price) => {
    const d = deps();
    await releaseLevel(position(), 'sl', price, 5, d);
    expect(d.modify).not.toHaveBeenCalled();
    expect(d.order).toEqual(['journal modify #a1b2c3d4 failed: the dragged price is not a number', 'redraw']);
  });

  it('journals the server’s refusal (an investor login gets 403) and redraws the stored level', async () => {
    const d = deps(async () => {
      throw new ApiError('This login is read-only (investor password): trading and changes are not allowed', 403);
    });
    await releaseLevel(position(), 'sl', 1.075, 5, d);
    expect(d.order).toEqual([
      'journal modify #a1b2c3d4 failed: This login is read-only (investor password): trading and changes are not allowed',
      'redraw',
    ]);
    expect(d.refreshAccount).not.toHaveBeenCalled();
  });

  it('rounds dragged prices half away from zero on their exact value', () => {
    expect(levelPriceAt(1.005, 2)).toBe(1); // 1.005 is stored just below the half
    expect(levelPriceAt(2.675, 2)).toBe(2.67);
    expect(levelPriceAt(1.0812345, 5)).toBe(1.08123);
    expect(levelPriceAt(1.125, 2)).toBe(1.13);
  });
});

describe('pending orders at a price', () => {
  it.each([
    ['below the bid', 1.07, [['BUY', 'LIMIT'], ['SELL', 'STOP']]],
    ['above the ask', 1.09, [['SELL', 'LIMIT'], ['BUY', 'STOP']]],
    ['at the bid', 1.08, []],
    ['between bid and ask', 1.08005, []],
    ['at the ask', 1.0801, []],
  ])('%s', (_n, price, expected) => {
    expect(pendingOrdersAt(price, 1.08, 1.0801).map((o) => [o.side, o.type])).toEqual(expected);
  });

  it('sends the order without SL, TP or trailing stop and journals it placed', async () => {
    const placeOrder = vi.fn(async () => ({}));
    const journal = vi.fn();
    const refreshAccount = vi.fn(async () => undefined);
    await placePendingOrder('EURUSD', { side: 'BUY', type: 'LIMIT' }, 0.1, 1.08, 5, { placeOrder, journal, refreshAccount });
    expect(placeOrder).toHaveBeenCalledWith({ symbol: 'EURUSD', side: 'BUY', type: 'LIMIT', lots: 0.1, price: 1.08, sl: 0, tp: 0 });
    expect(journal).toHaveBeenCalledWith('buy limit 0.10 EURUSD at 1.08000 placed');
    expect(refreshAccount).toHaveBeenCalled();
  });

  it('journals a failure with the server’s text', async () => {
    const journal = vi.fn();
    await placePendingOrder(
      'XAUUSD',
      { side: 'SELL', type: 'STOP' },
      0.5,
      2000,
      2,
      { placeOrder: async () => Promise.reject(new ApiError('Invalid stop price', 400)), journal, refreshAccount: async () => undefined },
    );
    expect(journal).toHaveBeenCalledWith('sell stop XAUUSD failed: Invalid stop price');
  });
});
