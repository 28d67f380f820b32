import { readDecimal, startsWithDecimal } from '../session/decimalText';
import type { Account, Instrument, OrderRequest, Tick } from '../session/types';
import { chargedLeverage, marginIn } from './margin';
import { spreadPoints } from './quotes';
import { ticketLots } from './volume';

// The order ticket's tables, the request it sends, its checks and its texts.

export type OrderType = OrderRequest['type'];
export type Side = OrderRequest['side'];

export const ORDER_TYPES: readonly { value: OrderType; label: string }[] = [
  { value: 'MARKET', label: 'Market Execution' },
  { value: 'LIMIT', label: 'Pending Order — Limit' },
  { value: 'STOP', label: 'Pending Order — Stop' },
];

/** The sell and buy button texts of each order type. */
export const ORDER_BUTTON_TEXTS: Readonly<Record<OrderType, { sell: string; buy: string }>> = {
  MARKET: { sell: 'Sell by Market', buy: 'Buy by Market' },
  LIMIT: { sell: 'Sell Limit', buy: 'Buy Limit' },
  STOP: { sell: 'Sell Stop', buy: 'Buy Stop' },
};

export const ENTER_VOLUME = 'Enter a volume';
export const ENTER_PRICE = 'Enter a price';
export const UNREADABLE_SL = 'Stop Loss is not a number: enter a price, or leave it empty for none';
export const UNREADABLE_TP = 'Take Profit is not a number: enter a price, or leave it empty for none';
export const UNREADABLE_PRICE = 'Price is not a number: enter the price of the pending order';

/** What the user has typed and chosen in the ticket. */
export interface TicketFields {
  symbol: string;
  volume: string;
  sl: string;
  tp: string;
  comment: string;
  type: OrderType;
  price: string;
  trailing: number;
}

/** A value of the type select, or MARKET for anything else. */
export function orderTypeOf(value: string): OrderType {
  return ORDER_TYPES.find((type) => type.value === value)?.value ?? 'MARKET';
}

/**
 * Whether a price field holds text that reads as no number at all ("abc"). Such text would go out as 0, which
 * means "no level", so a stop the user believes set would be missing. An empty field is meant as none, and a
 * text with a leading number reads that number ("1.0850x" is 1.085), as every number field of the ticket does.
 */
function isUnreadable(text: string): boolean {
  return text.trim() !== '' && !startsWithDecimal(text);
}

/** The error text that stops the order before anything is sent, or null when it may go out. */
export function ticketError(fields: TicketFields): string | null {
  if (!(ticketLots(fields.volume) > 0)) return ENTER_VOLUME;
  if (isUnreadable(fields.sl)) return UNREADABLE_SL;
  if (isUnreadable(fields.tp)) return UNREADABLE_TP;
  if (fields.type !== 'MARKET') {
    if (isUnreadable(fields.price)) return UNREADABLE_PRICE;
    // A pending order at price 0 can never be reached; the server refuses it too.
    if (!(readDecimal(fields.price) > 0)) return ENTER_PRICE;
  }
  return null;
}

/** The request for one side; the comment stays in the terminal's journal and is not sent. */
export function ticketRequest(fields: TicketFields, side: Side): OrderRequest {
  return {
    symbol: fields.symbol,
    side,
    type: fields.type,
    lots: ticketLots(fields.volume),
    price: fields.type === 'MARKET' ? 0 : readDecimal(fields.price),
    sl: readDecimal(fields.sl),
    tp: readDecimal(fields.tp),
    trailing: fields.trailing,
  };
}

/** The journal line of a placed order, e.g. "order buy 0.10 EURUSD market done (scalp)". */
export function ticketJournalLine(request: OrderRequest, comment: string): string {
  const line = `order ${request.side.toLowerCase()} ${request.lots.toFixed(2)} ${request.symbol} ${request.type.toLowerCase()} done`;
  return comment.trim() === '' ? line : `${line} (${comment})`;
}

export interface FooterInput {
  symbol: string;
  lots: number;
  tick: Tick | undefined;
  digits: number;
  instrument: Instrument | undefined;
  account: Account | null;
  ticks: Readonly<Record<string, Tick>>;
}

/** The account currency, "USD" while there is none. */
export function accountCurrency(account: Account | null): string {
  const currency = account?.currency;
  return typeof currency === 'string' && currency.trim() !== '' ? currency.trim() : 'USD';
}

/**
 * Margin required in the account currency (0 without a tick; null when the symbol's money cannot be converted
 * into it for want of a quote).
 */
export function ticketMargin({ symbol, lots, tick, instrument, account, ticks }: FooterInput): number | null {
  if (!tick) return 0;
  return marginIn({
    symbol,
    instrument,
    price: tick.ask,
    lots,
    leverage: chargedLeverage(account?.leverage, instrument),
    currency: accountCurrency(account),
    ticks,
  });
}

const SEPARATOR = ' \u00a0|\u00a0';

/** "Margin required: … USD  |  Free margin: … USD  |  Spread: n points", with no-break spaces around the bars. */
export function ticketFooter(input: FooterInput): string {
  const currency = accountCurrency(input.account);
  const margin = ticketMargin(input);
  // Without an account (none read yet, or none the terminal could read) the free margin is unknown, not 0.
  const free = input.account?.free_margin;
  const freeText = typeof free === 'number' && Number.isFinite(free) ? free.toFixed(2) : '—';
  const spread = input.tick ? spreadPoints(input.tick.bid, input.tick.ask, input.digits) : 0;
  return (
    `Margin required: ${margin === null ? '—' : margin.toFixed(2)} ${currency}` +
    `${SEPARATOR}Free margin: ${freeText} ${currency}` +
    `${SEPARATOR}Spread: ${spread} points`
  );
}
