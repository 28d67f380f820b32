// Rows whose figures the stream rewrites many times a second: a Market Watch row's quote, the Trade tab's
// positions and its summary. Ticks write their cells in place, without rendering them; a render reads the same cells.
import { watchStore } from '../session/createStore';
import { setClass, setText } from '../session/liveText';
import { ownValue } from '../session/ownValue';
import { terminalStore } from '../session/store';
import type { StoreState } from '../session/types';
import { formatMoneySpaced, formatPrice } from './format';
import { directionClass, spreadPoints } from './quotes';
import { accountSummaryText, totalProfit, tradeRow } from './tradeRows';

export interface QuoteCells {
  /** The class of the square before the symbol. */
  square: string;
  /** The class of the bid and ask cells. */
  price: string;
  bid: string;
  ask: string;
  spread: string;
}

export function quoteCells(state: StoreState, symbol: string, digits: number): QuoteCells {
  const tick = ownValue(state.ticks, symbol);
  const direction = directionClass(ownValue(state.dir, symbol));
  const bid = tick?.bid ?? 0;
  const ask = tick?.ask ?? 0;
  return {
    square: `sq ${direction || 'up'}`,
    price: `r ${direction}`,
    bid: formatPrice(bid, digits),
    ask: formatPrice(ask, digits),
    spread: String(spreadPoints(bid, ask, digits)),
  };
}

/**
 * Keeps the quote cells of a rendered row (symbol with its square, bid, ask, spread) on its symbol's newest tick
 * and direction, until the returned function is called.
 */
export function watchQuoteRow(row: HTMLTableRowElement, symbol: string, digits: number): () => void {
  const show = (): void => {
    const cells = quoteCells(terminalStore.getState(), symbol, digits);
    const [name, bid, ask, spread] = row.cells;
    setClass(name?.firstElementChild, cells.square);
    setClass(bid, cells.price);
    setText(bid, cells.bid);
    setClass(ask, cells.price);
    setText(ask, cells.ask);
    setText(spread, cells.spread);
  };
  return watchStore(terminalStore, [(s) => ownValue(s.ticks, symbol), (s) => ownValue(s.dir, symbol)], show);
}

export interface SummaryCells {
  text: string;
  /** The class of the total profit's cell. */
  totalClass: string;
  total: string;
}

/** The Trade tab's summary row: the account's figures and the open positions' total profit; null without an account. */
export function summaryCells(state: StoreState): SummaryCells | null {
  if (!state.account) return null;
  const total = totalProfit(state.positions);
  return {
    text: accountSummaryText(state.account),
    totalClass: `r ${total < 0 ? 'sell' : 'buy'}`,
    total: formatMoneySpaced(total),
  };
}

/** Keeps a rendered summary row on the revalued account and positions until the returned function is called. */
export function watchSummaryRow(row: HTMLTableRowElement): () => void {
  const show = (): void => {
    const cells = summaryCells(terminalStore.getState());
    if (!cells) return;
    const [text, total] = row.cells;
    setText(text, cells.text);
    setClass(total, cells.totalClass);
    setText(total?.firstElementChild, cells.total);
  };
  return watchStore(terminalStore, [(s) => s.account, (s) => s.positions], show);
}

/** The Trade tab's columns that a tick's revaluation changes: the current price and the profit. */
export const TRADE_LIVE_COLUMNS = { current: 8, profit: 10 } as const;

/** The profit cell's class of a Trade tab row. */
export const profitCellClass = (profitClass: string): string => `r ${profitClass}`;

/**
 * Keeps the current price and the profit of a rendered Trade tab row on the position at its place in the list
 * until the returned function is called.
 */
export function watchTradeRow(row: HTMLTableRowElement, index: number, digits: number): () => void {
  const show = (): void => {
    const p = terminalStore.getState().positions[index];
    if (p === undefined) return;
    const view = tradeRow(p, digits);
    setText(row.cells[TRADE_LIVE_COLUMNS.current], view.current);
    setClass(row.cells[TRADE_LIVE_COLUMNS.profit], profitCellClass(view.profitClass));
    setText(row.cells[TRADE_LIVE_COLUMNS.profit], view.profit);
  };
  return watchStore(terminalStore, [(s) => s.positions[index]], show);
}
