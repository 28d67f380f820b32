import { api, ApiError } from './api';
import { refreshAccount } from './marketData';
import { ownValue } from './ownValue';
import { getState } from './store';
import type { OrderReply, OrderRequest } from './types';

export type { OrderRequest } from './types';

export const REQUOTE_DECLINED = 'Order cancelled (requote declined)';

/**
 * Decimals of a symbol's prices: the instrument's own when set, else by name (yen pairs 3, gold and silver 2,
 * everything else 5). The instrument is looked up by the symbol exactly as given.
 */
export function priceDigits(symbol: string): number {
  const digits = ownValue(getState().instruments, symbol)?.digits;
  // Only a sane whole number is taken from the server; anything else falls back to the rule by name.
  if (typeof digits === 'number' && Number.isInteger(digits) && digits > 0 && digits <= 10) return digits;
  const upper = symbol.toUpperCase();
  if (upper.endsWith('JPY')) return 3;
  if (upper.startsWith('XAU') || upper.startsWith('XAG')) return 2;
  return 5;
}

/** The price a market order deals at: the ask for a buy, the bid for a sell; 0 without a quote. */
function marketPrice(order: OrderRequest): number {
  const quote = ownValue(getState().ticks, order.symbol);
  if (!quote) return 0;
  return order.side === 'BUY' ? quote.ask : quote.bid;
}

/** The requote question, three parts on separate lines. */
export function requoteQuestion(order: OrderRequest, price: number): string {
  const verb = order.side === 'BUY' ? 'Buy' : 'Sell';
  return (
    'Requote\n\n' +
    `The price for ${order.symbol} moved to ${price.toFixed(priceDigits(order.symbol))}.\n` +
    `${verb} ${order.lots.toFixed(2)} lots at the new price?`
  );
}

/**
 * Whether a failed order may still have been placed: no reply came (time-out, connection lost) or the server
 * answered success without naming an order. The server's refusals (4xx, 5xx) say it was not.
 */
function outcomeUnknown(error: unknown): boolean {
  return error instanceof ApiError && (error.status === undefined || (error.status >= 200 && error.status <= 299));
}

/**
 * Sends one order. When its outcome is unknown the account and positions are fetched at once, so an order the
 * server did place shows in the Trade tab before the user is tempted to send it again; the failure still
 * reaches the caller with its own text.
 */
export async function sendOrder(order: OrderRequest): Promise<OrderReply> {
  try {
    return await api.placeOrder(order);
  } catch (error) {
    if (outcomeUnknown(error)) void refreshAccount();
    throw error;
  }
}

/**
 * Sends an order. A market order carries the price the user saw; when the server answers that the price moved
 * (409), the user is asked once, with the platform's blocking confirmation, whether to deal at the fresh price.
 * Pending orders go out unchanged and get no requote handling.
 */
export async function placeOrderWithRequote(order: OrderRequest): Promise<OrderReply> {
  if (order.type !== 'MARKET') return sendOrder(order);
  try {
    return await sendOrder({ ...order, price: marketPrice(order) });
  } catch (error) {
    if (!(error instanceof ApiError) || error.status !== 409) throw error;
  }
  // The retry carries exactly the price the question showed.
  const fresh = marketPrice(order);
  if (!globalThis.confirm(requoteQuestion(order, fresh))) throw new Error(REQUOTE_DECLINED);
  return sendOrder({ ...order, price: fresh });
}
