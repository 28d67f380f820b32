// Figures that the stream rewrites many times a second: a Market Watch row's quote, a Trade tab row's current
// price and profit, and the Trade tab's summary. Each figure has an element of its own that React renders empty
// and never writes; a store watch fills it when it mounts and whenever the figure changes, so a tick renders no
// row, and a column added to a row leaves every figure in its own element.
import { watchStore } from '../session/createStore';
import { setClass } from '../session/liveText';
import { ownValue } from '../session/ownValue';
import { positionIndex } from '../session/positionIndex';
import { terminalStore } from '../session/store';
import type { StoreState } from '../session/types';
import { setFigure } from './figureWidth';
import { formatMoneySpaced, formatPrice } from './format';
import { directionClass, spreadPoints } from './quotes';
import { accountSummaryText, totalProfitBySymbol, tradeFigures } from './tradeRows';

/** The element a figure is written into; null while it is not on the page. */
type Figure = Element | null;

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

/** A quote row's figures: the square before the symbol (its class), the bid and ask cells (their class) and texts, the spread. */
export interface QuoteFigures {
  square: Figure;
  bidCell: Figure;
  bid: Figure;
  askCell: Figure;
  ask: Figure;
  spread: Figure;
}

/** Keeps a quote row's figures on its symbol's newest tick and direction until the returned function is called. */
export function watchQuote(figures: QuoteFigures, symbol: string, digits: number): () => void {
  const show = (): void => {
    const cells = quoteCells(terminalStore.getState(), symbol, digits);
    setClass(figures.square, cells.square);
    setClass(figures.bidCell, cells.price);
    setFigure(figures.bid, cells.bid);
    setClass(figures.askCell, cells.price);
    setFigure(figures.ask, cells.ask);
    setFigure(figures.spread, cells.spread);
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
  const total = totalProfitBySymbol(positionIndex(state.positions).bySymbol);
  return {
    text: accountSummaryText(state.account),
    totalClass: `r ${total < 0 ? 'sell' : 'buy'}`,
    total: formatMoneySpaced(total),
  };
}

/** The summary row's figures: the account's text, the total's cell (its class) and the total itself. */
export interface SummaryFigures {
  text: Figure;
  totalCell: Figure;
  total: Figure;
}

/** Keeps the summary's figures on the revalued account and positions until the returned function is called. */
export function watchSummary(figures: SummaryFigures): () => void {
  const show = (): void => {
    const cells = summaryCells(terminalStore.getState());
    if (!cells) return;
    setFigure(figures.text, cells.text);
    setClass(figures.totalCell, cells.totalClass);
    setFigure(figures.total, cells.total);
  };
  return watchStore(terminalStore, [(s) => s.account, (s) => s.positions], show);
}

/** A Trade tab row's figures that a tick's revaluation changes: the current price, the profit's cell (its class) and the profit. */
export interface TradeFigures {
  current: Figure;
  profitCell: Figure;
  profit: Figure;
}

/**
 * Keeps a Trade tab row's figures on the position at its place in the list until the returned function is
 * called. A figure the row cannot show is written empty.
 */
export function watchTradeFigures(figures: TradeFigures, index: number, digits: number): () => void {
  const show = (): void => {
    const p = terminalStore.getState().positions[index];
    if (p === undefined) return;
    const view = tradeFigures(p, digits);
    setFigure(figures.current, view.current);
    setClass(figures.profitCell, `r ${view.profitClass}`);
    setFigure(figures.profit, view.profit);
  };
  return watchStore(terminalStore, [(s) => s.positions[index]], show);
}
