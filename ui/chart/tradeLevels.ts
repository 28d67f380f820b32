// Trading from the chart: a dragged SL or TP line modifies its position or pending order on the server, and the
// context menu's pending orders are sent from here. Outcomes go to the journal; nothing is retried.

import { errorText } from '../session/errorText';
import type { OrderRequest, Position } from '../session/types';

export interface LevelDeps {
  modify: (id: string, sl: number, tp: number) => Promise<unknown>;
  journal: (text: string) => void;
  refreshAccount: () => Promise<void>;
  redraw: () => void;
}

export interface PendingDeps {
  placeOrder: (order: OrderRequest) => Promise<unknown>;
  journal: (text: string) => void;
  refreshAccount: () => Promise<void>;
}

/** A price rounded to the symbol's digits (half away from zero), as a number. */
export const levelPriceAt = (price: number, digits: number): number => Number(price.toFixed(digits));

const id8 = (pos: Position): string => String(pos.id).slice(0, 8);

/**
 * The end of an SL or TP drag. Nothing is sent when the price is where it was (a press without movement, or a
 * drag back to the start), and a price that is not a finite number is refused in the journal instead of being
 * sent. The line shows the stored value again until the refreshed positions arrive.
 */
export async function releaseLevel(
  pos: Position,
  kind: 'sl' | 'tp',
  price: number,
  digits: number,
  deps: LevelDeps,
): Promise<void> {
  if (!Number.isFinite(price)) {
    deps.journal(`modify #${id8(pos)} failed: the dragged price is not a number`);
    deps.redraw();
    return;
  }
  if (price === (kind === 'sl' ? pos.sl : pos.tp)) return;
  const sl = kind === 'sl' ? price : pos.sl;
  const tp = kind === 'tp' ? price : pos.tp;
  try {
    await deps.modify(pos.id, sl, tp);
  } catch (error) {
    deps.journal(`modify #${id8(pos)} failed: ${errorText(error)}`);
    deps.redraw();
    return;
  }
  deps.journal(`modify #${id8(pos)} ${pos.symbol} sl: ${sl.toFixed(digits)}, tp: ${tp.toFixed(digits)} done`);
  try {
    await deps.refreshAccount();
  } catch {
    // The account poll brings the new levels within two seconds.
  }
  deps.redraw();
}

export type PendingType = 'LIMIT' | 'STOP';

export interface PendingOrder {
  side: 'BUY' | 'SELL';
  type: PendingType;
}

/**
 * The pending orders offered at a price: below the bid a buy limit and a sell stop, above the ask a sell limit
 * and a buy stop, none at or between the two.
 */
export function pendingOrdersAt(price: number, bid: number, ask: number): PendingOrder[] {
  if (price < bid)
    return [
      { side: 'BUY', type: 'LIMIT' },
      { side: 'SELL', type: 'STOP' },
    ];
  if (price > ask)
    return [
      { side: 'SELL', type: 'LIMIT' },
      { side: 'BUY', type: 'STOP' },
    ];
  return [];
}

/** Sends a pending order at the price (no SL, TP or trailing stop, no requote step) and journals the outcome. */
export async function placePendingOrder(
  symbol: string,
  order: PendingOrder,
  lots: number,
  price: number,
  digits: number,
  deps: PendingDeps,
): Promise<void> {
  const words = `${order.side.toLowerCase()} ${order.type.toLowerCase()}`;
  try {
    await deps.placeOrder({ symbol, side: order.side, type: order.type, lots, price, sl: 0, tp: 0 });
  } catch (error) {
    deps.journal(`${words} ${symbol} failed: ${errorText(error)}`);
    return;
  }
  deps.journal(`${words} ${lots.toFixed(2)} ${symbol} at ${price.toFixed(digits)} placed`);
  deps.refreshAccount().catch(() => {
    // The account poll brings the new order within two seconds.
  });
}
