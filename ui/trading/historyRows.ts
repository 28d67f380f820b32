// What the History tab shows for each closed deal.

import { formatTimestamp } from '../session/serverTime';
import type { HistoryDeal } from '../session/types';
import { formatDealComment } from './dealComment';
import { formatMoneySpaced } from './format';
import { levelText, priceText, ticketNumber, twoDecimals } from './records';

/** The range of deals the History tab asks for. */
export const HISTORY_RANGE = 'month';

/** One row of the History tab, every cell as text. */
export interface HistoryRowView {
  openTime: string;
  ticket: string;
  type: string;
  /** `buy` for a buy, `sell` otherwise. */
  typeClass: string;
  volume: string;
  symbol: string;
  openPrice: string;
  sl: string;
  tp: string;
  closeTime: string;
  closePrice: string;
  commission: string;
  swap: string;
  profit: string;
  profitClass: string;
  comment: string;
}

export function historyRow(deal: HistoryDeal, digits: number): HistoryRowView {
  const side = deal.side;
  const pnl = deal.pnl;
  return {
    openTime: formatTimestamp(deal.open_time),
    ticket: ticketNumber(deal.id),
    type: side.toLowerCase(),
    typeClass: side === 'BUY' ? 'buy' : 'sell',
    volume: twoDecimals(deal.lots),
    symbol: deal.symbol.toLowerCase(),
    openPrice: priceText(deal.open_price, digits),
    sl: levelText(deal.sl, digits),
    tp: levelText(deal.tp, digits),
    closeTime: formatTimestamp(deal.close_time),
    closePrice: priceText(deal.close_price, digits),
    commission: twoDecimals(deal.commission),
    swap: twoDecimals(deal.swap),
    profit: formatMoneySpaced(pnl),
    profitClass: pnl < 0 ? 'sell' : 'buy',
    comment: formatDealComment(deal.comment),
  };
}

