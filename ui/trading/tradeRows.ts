// What the Trade tab shows for each position or pending order, its account summary line and its journal texts.

import { formatTimestamp } from '../session/serverTime';
import { perSymbolList } from '../session/positionIndex';
import type { Account, Position, PositionWithGaps } from '../session/types';
import { formatMoneySpaced, trailingLevelText } from './format';
import { blankOr, isOpenPosition, isPendingOrder, levelText, priceText, shortId, sumAmounts, ticketNumber, twoDecimals } from './records';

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

/** The figures of a row that a tick's revaluation changes. */
export type TradeFiguresView = Pick<TradeRowView, 'current' | 'profit' | 'profitClass'>;

/** The current price and the profit of a row, as `tradeRow` gives them: the stream rewrites these alone. */
export function tradeFigures(p: PositionWithGaps, digits: number): TradeFiguresView {
  const isOpen = isOpenPosition(p);
  const pnl = p.pnl;
  return {
    current: isOpen ? blankOr(p.current_price, (value) => priceText(value, digits)) : '',
    profit: isOpen ? blankOr(pnl, formatMoneySpaced) : '',
    profitClass: pnl !== undefined && pnl < 0 ? 'sell' : 'buy',
  };
}

/** A row's texts; a figure the server's record did not let the terminal read is empty. */
export function tradeRow(p: PositionWithGaps, digits: number): TradeRowView {
  const isOpen = isOpenPosition(p);
  const side = p.side;
  const isBuy = side === 'BUY';
  const trailing = (p.trailing ?? 0) > 0 ? TRAILING_MARK : '';
  const price = (value: number) => priceText(value, digits);
  return {
    ...tradeFigures(p, digits),
    isOpen,
    isPending: isPendingOrder(p),
    squareClass: isBuy ? 'up' : 'down',
    symbol: p.symbol.toLowerCase(),
    ticket: ticketNumber(p.id),
    openTime: formatTimestamp(p.open_time),
    type: isOpen ? side.toLowerCase() : `${side} ${p.type}`.toLowerCase(),
    typeClass: isBuy ? 'buy' : 'sell',
    volume: blankOr(p.lots, twoDecimals),
    price: blankOr(p.open_price, price),
    sl: blankOr(p.sl, (value) => levelText(value, digits)) + trailing,
    tp: blankOr(p.tp, (value) => levelText(value, digits)),
    swap: blankOr(p.swap, twoDecimals),
  };
}

/** The floating profit of the open positions, swap left out (the Exposure tab's total includes it). */
export function totalProfit(positions: readonly Position[]): number {
  return sumAmounts(positions.filter(isOpenPosition).map((p) => p.pnl));
}

/** Each symbol's `totalProfit`, once per list: the store replaces a symbol's list whenever one of its figures changes. */
const symbolTotals = perSymbolList(totalProfit);

/**
 * `totalProfit` of all the positions, from the store's positions by symbol: the summary adds up the symbols at
 * each frame and walks only the lists that changed, where walking all positions would cost every tick of any symbol.
 */
export function totalProfitBySymbol(bySymbol: ReadonlyMap<string, readonly Position[]>): number {
  return sumAmounts(symbolTotals(bySymbol));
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

/**
 * "close #a1b2c3d4 buy 0.1 EURUSD": the action, short id, side, lots in shortest form and the server's symbol; the
 * lots are left out when they could not be read.
 */
export function closeJournalLine(action: 'close' | 'cancel', p: PositionWithGaps): string {
  const lots = p.lots === undefined ? '' : ` ${String(p.lots)}`;
  return `${action} ${shortId(p.id)} ${p.side.toLowerCase()}${lots} ${p.symbol}`;
}

/** "trailing stop 50 points for #a1b2c3d4 EURUSD", or "trailing stop off for …" for level 0. */
export function trailingJournalLine(level: number, p: PositionWithGaps): string {
  const distance = level === 0 ? 'off' : trailingLevelText(level);
  return `trailing stop ${distance} for ${shortId(p.id)} ${p.symbol}`;
}

/** The menu entries of the trailing-stop menu: the levels, with the position's own (0 when none) marked. */
export function trailingMenuEntries(levels: readonly number[], p: PositionWithGaps): { level: number; text: string; isOn: boolean }[] {
  const current = p.trailing ?? 0;
  return levels.map((level) => {
    const isOn = level === current;
    return { level, text: (isOn ? '✓ ' : '') + trailingLevelText(level), isOn };
  });
}
