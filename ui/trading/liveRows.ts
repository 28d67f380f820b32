// Rows whose figures the stream rewrites many times a second: a Market Watch row's quote and the Trade tab's
// summary. Ticks write their cells in place, without rendering them; a render reads the same cells.
import { watchStore } from '../session/createStore';
import { setClass, setText } from '../session/liveText';
import { ownValue } from '../session/ownValue';
import { terminalStore } from '../session/store';
import type { StoreState } from '../session/types';
import { formatMoneySpaced, formatPrice } from './format';
import { directionClass, spreadPoints } from './quotes';
import { accountSummaryText, totalProfit } from './tradeRows';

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
