// A market order placed with one click (a Market Watch card, a chart's one-click panel), reported in the journal
// and, where the click came from a chart, as that chart's notice.

import { refreshAccount } from '../session/marketData';
import { placeOrderWithRequote } from '../session/orders';
import { addJournal } from '../session/store';
import type { OrderRequest } from '../session/types';

export interface OneClickDeps {
  placeOrder: (order: OrderRequest) => Promise<unknown>;
  journal: (text: string) => void;
  notice: (text: string, ok?: boolean) => void;
  refreshAccount: () => Promise<void>;
}

const sideWord = (side: 'BUY' | 'SELL') => (side === 'BUY' ? 'Buy' : 'Sell');

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Resolves once the order is answered; never rejects (a failure is reported, nothing else changes). */
export async function oneClickTrade(symbol: string, side: 'BUY' | 'SELL', lots: number, deps: OneClickDeps): Promise<void> {
  // The price is the live quote, set by the order placement itself.
  const order: OrderRequest = { symbol, side, type: 'MARKET', lots, price: 0 };
  try {
    await deps.placeOrder(order);
  } catch (error) {
    const message = messageOf(error);
    deps.journal(`one-click ${side.toLowerCase()} ${symbol} failed: ${message}`);
    deps.notice(`${sideWord(side)} ${symbol} failed: ${message}`, false);
    return;
  }
  const volume = lots.toFixed(2);
  deps.journal(`one-click ${side.toLowerCase()} ${volume} ${symbol} done`);
  deps.notice(`${sideWord(side)} ${volume} ${symbol} done`);
  void deps.refreshAccount().catch(() => {
    // The account poll tries again within two seconds.
  });
}

/** The live order placement, journal and account refresh, with the notices going where `notice` sends them. */
export function oneClickDeps(notice: OneClickDeps['notice']): OneClickDeps {
  return { placeOrder: placeOrderWithRequote, journal: addJournal, notice, refreshAccount };
}
