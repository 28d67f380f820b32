// What the Trade tab shows for each position or pending order, its account summary line and its journal texts.

import { formatTimestamp } from '../session/serverTime';
import type { Account, Position } from '../session/types';
import { formatMoneySpaced, trailingLevelText } from './format';
import { isOpenPosition, isPendingOrder, levelText, priceText, shortId, sumAmounts, ticketNumber, twoDecimals } from './records';

export const TRAILING_MARK = ' ⇡';
export const TRAILING_TOOLTIP = 'Right-click for Trailing Stop';

/** One row of the Trade tab, every cell as text. */
export interface TradeRowView {
  isOpen: boolean;
  isPending: boolean;
  /** `up` for a buy, `down` otherwise (the square before the symbol). */
  squareClass: string;
  symbol: string;
  ticket: string;
  /** Local time of the opening; the server's text when it cannot be read. */
  openTime: string;
  type: string;
  /** `buy` for a buy, `sell` otherwise. */
  typeClass: string;
  volume: string;
  price: string;
  sl: string;
  tp: string;
  current: string;
  swap: string;
  profit: string;
  profitClass: string;
}

export function tradeRow(p: Position, digits: number): TradeRowView {
  const isOpen = isOpenPosition(p);
  const side = p.side;
  const isBuy = side === 'BUY';
  const pnl = p.pnl;
  const trailing = (p.trailing ?? 0) > 0 ? TRAILING_MARK : '';
  return {
    isOpen,
    isPending: isPendingOrder(p),
    squareClass: isBuy ? 'up' : 'down',
    symbol: p.symbol.toLowerCase(),
    ticket: ticketNumber(p.id),
    openTime: formatTimestamp(p.open_time),
    type: isOpen ? side.toLowerCase() : `${side} ${p.type}`.toLowerCase(),
    typeClass: isBuy ? 'buy' : 'sell',
    volume: twoDecimals(p.lots),
    price: priceText(p.open_price, digits),
    sl: levelText(p.sl, digits) + trailing,
    tp: levelText(p.tp, digits),
    current: isOpen ? priceText(p.current_price, digits) : '',
    swap: twoDecimals(p.swap),
    profit: isOpen ? formatMoneySpaced(pnl) : '',
    profitClass: pnl < 0 ? 'sell' : 'buy',
  };
}

/** The floating profit of the open positions, swap left out (the Exposure tab's total includes it). */
export function totalProfit(positions: readonly Position[]): number {
  return sumAmounts(positions.filter(isOpenPosition).map((p) => p.pnl));
}

/** Equity over used margin in per cent; null without used margin. */
export function marginLevel(account: Account | null): number | null {
  if (account === null) return null;
  const used = account.used_margin;
  return used > 0 ? (account.equity / used) * 100 : null;
}

const GAP = '\u00a0\u00a0';

/** The first cell of the summary row: balance with currency, equity, margins and (when there is one) the margin level. */
export function accountSummaryText(account: Account): string {
  const money = (value: number) => formatMoneySpaced(value);
  let text =
    `Balance: ${money(account.balance)} ${account.currency ?? ''}` +
    `${GAP} Equity: ${money(account.equity)}` +
    `${GAP} Margin: ${money(account.used_margin)}` +
    `${GAP} Free Margin: ${money(account.free_margin)}`;
  const level = marginLevel(account);
  if (level !== null) text += `${GAP} Margin Level: ${formatMoneySpaced(level)} %`;
  return text;
}

/** "close #a1b2c3d4 buy 0.1 EURUSD": the action, short id, side, lots in shortest form and the server's symbol. */
export function closeJournalLine(action: 'close' | 'cancel', p: Position): string {
  return `${action} ${shortId(p.id)} ${p.side.toLowerCase()} ${String(p.lots)} ${p.symbol}`;
}

/** "trailing stop 50 points for #a1b2c3d4 EURUSD", or "trailing stop off for …" for level 0. */
export function trailingJournalLine(level: number, p: Position): string {
  const distance = level === 0 ? 'off' : trailingLevelText(level);
  return `trailing stop ${distance} for ${shortId(p.id)} ${p.symbol}`;
}

/** The menu entries of the trailing-stop menu: the levels, with the position's own (0 when none) marked. */
export function trailingMenuEntries(levels: readonly number[], p: Position): { level: number; text: string; isOn: boolean }[] {
  const current = p.trailing ?? 0;
  return levels.map((level) => {
    const isOn = level === current;
    return { level, text: (isOn ? '✓ ' : '') + trailingLevelText(level), isOn };
  });
}
