import { describe, expect, it } from 'vitest';
import type { OrderRequest } from '../session/types';
import { oneClickTrade, type OneClickDeps } from './oneClickTrade';

function fakes(result: 'ok' | Error) {
  const log: string[] = [];
  const orders: OrderRequest[] = [];
  let refreshed = 0;
  const deps: OneClickDeps = {
    placeOrder: async (o) => {
      orders.push(o);
      if (result !== 'ok') throw result;
      return {};
    },
    journal: (t) => log.push(`journal: ${t}`),
    notice: (t, ok = true) => log.push(`notice${ok ? '' : ' (bad)'}: ${t}`),
    refreshAccount: async () => {
      refreshed += 1;
    },
  };
  return { deps, log, orders, refreshed: () => refreshed };
}

describe('one-click trade', () => {
  it.each([
    // toFixed rounds the exact binary value: 1.005 and 2.675 lie just below their halves, 0.125 is exact.
    ['EURUSD', 'BUY', 1.005, 'one-click buy 1.00 EURUSD done', 'Buy 1.00 EURUSD done'],
    ['XAUUSD', 'SELL', 2.675, 'one-click sell 2.67 XAUUSD done', 'Sell 2.67 XAUUSD done'],
    ['EURUSD', 'BUY', 0.125, 'one-click buy 0.13 EURUSD done', 'Buy 0.13 EURUSD done'],
  ] as const)('%s %s %f', async (symbol, side, lots, journal, notice) => {
    const f = fakes('ok');
    await oneClickTrade(symbol, side, lots, f.deps);
    expect(f.orders).toEqual([{ symbol, side, type: 'MARKET', lots, price: 0 }]);
    expect(f.log).toEqual([`journal: ${journal}`, `notice: ${notice}`]);
    expect(f.refreshed()).toBe(1);
  });

  it('reports a failure in the journal and as a failure notice', async () => {
    const f = fakes(new Error('Not enough money'));
    await oneClickTrade('EURUSD', 'SELL', 0.1, f.deps);
    expect(f.log).toEqual([
      'journal: one-click sell EURUSD failed: Not enough money',
      'notice (bad): Sell EURUSD failed: Not enough money',
    ]);
    expect(f.refreshed()).toBe(0);
  });
});
