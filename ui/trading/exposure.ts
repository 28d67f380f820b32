// The Exposure tab's sums: the open positions per symbol, with average prices, net lots and profit with swap.

import type { Position } from '../session/types';
import { isOpenPosition, sumAmounts } from './records';
import { roundCents } from '../session/revaluation';
import { perSymbolList } from '../session/positionIndex';

export interface ExposureRow {
  /** Upper case: positions of eurusd and EURUSD are one row. */
  symbol: string;
  count: number;
  buyLots: number;
  sellLots: number;
  /** Lot-weighted open price; null without lots on that side. */
  avgBuy: number | null;
  avgSell: number | null;
  /** Buy lots minus sell lots, rounded to hundredths so that 0.3 - 0.1 - 0.2 is a flat 0, not "+0.00". */
  net: number;
  /** Profit plus swap. */
  profit: number;
}

interface Sums {
  count: number;
  buyLots: number;
  sellLots: number;
  weightedBuy: number;
  weightedSell: number;
  profits: number[];
}

/** Ascending by symbol, as the rows stand. */
const bySymbolName = (a: string, b: string): number => (a < b ? -1 : a > b ? 1 : 0);

/** One row per symbol with open positions (pending orders left out), sorted by symbol. */
export function exposureRows(positions: readonly Position[]): ExposureRow[] {
  const bySymbol = new Map<string, Sums>();
  for (const p of positions) {
    if (!isOpenPosition(p)) continue;
    const symbol = p.symbol.toUpperCase();
    let sums = bySymbol.get(symbol);
    if (sums === undefined) {
      sums = { count: 0, buyLots: 0, sellLots: 0, weightedBuy: 0, weightedSell: 0, profits: [] };
      bySymbol.set(symbol, sums);
    }
    const lots = p.lots;
    const weighted = lots * p.open_price;
    if (p.side === 'BUY') {
      sums.buyLots += lots;
      sums.weightedBuy += weighted;
    } else {
      sums.sellLots += lots;
      sums.weightedSell += weighted;
    }
    sums.profits.push(p.pnl, p.swap);
    sums.count += 1;
  }
  return [...bySymbol.entries()]
    .sort(([a], [b]) => bySymbolName(a, b))
    .map(([symbol, s]) => ({
      symbol,
      count: s.count,
      buyLots: s.buyLots,
      sellLots: s.sellLots,
      avgBuy: s.buyLots > 0 ? s.weightedBuy / s.buyLots : null,
      avgSell: s.sellLots > 0 ? s.weightedSell / s.sellLots : null,
      net: roundCents(s.buyLots - s.sellLots),
      profit: sumAmounts(s.profits),
    }));
}

/** Each upper-case symbol's rows, once per list: the store's index replaces a symbol's list when it changes. */
const symbolRows = perSymbolList(exposureRows);

/**
 * `exposureRows` from the positions by upper-case symbol (`positionIndex`): only the symbols whose list changed
 * are summed again, and the others' rows are the same objects as before, so the tab renders again only the rows
 * that moved.
 */
export function exposureRowsBySymbol(bySymbol: ReadonlyMap<string, readonly Position[]>): ExposureRow[] {
  return symbolRows(bySymbol).flat().sort((a, b) => bySymbolName(a.symbol, b.symbol));
}

/** The total row's figure: the rows' profits (with swap) summed. */
export function exposureTotal(rows: readonly ExposureRow[]): number {
  return sumAmounts(rows.map((r) => r.profit));
}

/** Net lots with two decimals, "+" before a long net; the minus of a short net comes with the number. */
export function netLotsText(net: number): string {
  return (net > 0 ? '+' : '') + net.toFixed(2);
}

/** `up` for a long net, `down` for a short one, none when flat. */
export function netLotsClass(net: number): string | undefined {
  return net > 0 ? 'up' : net < 0 ? 'down' : undefined;
}
