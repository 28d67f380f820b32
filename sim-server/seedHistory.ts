import { INSTRUMENT_BY_SYMBOL, roundMoney, roundPrice } from './instruments';
import { hash32, hashUnit } from './random';
import { timeText, type HistoryDeal, type Side } from './trading';

// A plausible past for the live accounts: closed deals of the last eleven weeks at prices taken from the same
// derived history that the charts show, with the comments a broker writes (stops, partial closes, copy trades,
// expired and dealer-cancelled orders).

const DAY_MS = 86400000;

interface DealPlan {
  symbol: string;
  lots: number;
  daysAgo: number;
  hours: number;
  comment: string;
  /** Pending orders that never filled: no profit, closed at their order price. */
  unfilled?: boolean;
}

const PLANS: readonly DealPlan[] = [
  { symbol: 'EURUSD', lots: 0.5, daysAgo: 75, hours: 20, comment: '' },
  { symbol: 'XAUUSD', lots: 0.1, daysAgo: 66, hours: 9, comment: 'Auto closed by TP' },
  { symbol: 'GBPUSD', lots: 0.3, daysAgo: 58, hours: 30, comment: 'Auto closed by SL' },
  { symbol: 'USDJPY', lots: 0.2, daysAgo: 49, hours: 6, comment: 'Partial close of #' },
  { symbol: 'US30', lots: 1, daysAgo: 41, hours: 3, comment: 'copy Steady Majors|Copy auto close by TP' },
  { symbol: 'EURUSD', lots: 0.2, daysAgo: 33, hours: 48, comment: 'Pending order expired', unfilled: true },
  { symbol: 'BTCUSD', lots: 0.05, daysAgo: 27, hours: 14, comment: 'expert SMA Crossover|Auto closed by SL' },
  { symbol: 'XAGUSD', lots: 0.1, daysAgo: 21, hours: 26, comment: '' },
  { symbol: 'GBPJPY', lots: 0.1, daysAgo: 16, hours: 7, comment: 'Cancelled by manager', unfilled: true },
  { symbol: 'USOIL', lots: 0.5, daysAgo: 12, hours: 11, comment: 'Auto closed by TP' },
  { symbol: 'NAS100', lots: 0.5, daysAgo: 7, hours: 5, comment: 'Auto closed by Stop Out' },
  { symbol: 'EURUSD', lots: 1, daysAgo: 3, hours: 18, comment: '' },
  { symbol: 'XAUUSD', lots: 0.2, daysAgo: 1, hours: 4, comment: 'Auto closed by TP' },
];

export function seedHistory(
  accountNo: string,
  seed: number,
  now: number,
  priceAt: (symbol: string, timeMs: number) => number,
): HistoryDeal[] {
  const deals: HistoryDeal[] = [];
  PLANS.forEach((plan, i) => {
    const spec = INSTRUMENT_BY_SYMBOL.get(plan.symbol);
    if (!spec) return;
    const salt = hash32(seed, Number(accountNo), i);
    const openTime = Math.floor((now - plan.daysAgo * DAY_MS) / 60000) * 60000;
    const closeTime = openTime + plan.hours * 3600000;
    const openPrice = roundPrice(priceAt(plan.symbol, openTime), spec.digits);
    const closePrice = plan.unfilled ? openPrice : roundPrice(priceAt(plan.symbol, closeTime), spec.digits);
    // The side is whichever fits the comment: a take profit was a winner, a stop loss a loser.
    const rising = closePrice >= openPrice;
    const wantsWin = /TP/.test(plan.comment) ? true : /SL|Stop Out/.test(plan.comment) ? false : hashUnit(salt) < 0.6;
    const side: Side = rising === wantsWin ? 'BUY' : 'SELL';
    const dir = side === 'BUY' ? 1 : -1;
    const rate = spec.quote === 'USD' ? 1 : spec.quote === 'JPY' ? 1 / 150 : spec.quote === 'EUR' ? 1.08 : 1.27;
    const pnl = plan.unfilled ? 0 : roundMoney((closePrice - openPrice) * dir * plan.lots * spec.contractSize * rate);
    const point = 10 ** -spec.digits;
    const stopDistance = Math.abs(closePrice - openPrice) + 50 * point;
    const id = `${(salt >>> 0).toString(16).padStart(8, '0')}-${accountNo}-${i}`;
    deals.push({
      id,
      symbol: plan.symbol,
      side,
      type: plan.unfilled ? 'LIMIT' : 'MARKET',
      lots: plan.lots,
      open_time: timeText(openTime),
      close_time: timeText(closeTime),
      open_price: openPrice,
      close_price: closePrice,
      sl: /SL/.test(plan.comment) ? closePrice : roundPrice(openPrice - dir * stopDistance, spec.digits),
      tp: /TP/.test(plan.comment) ? closePrice : 0,
      commission: 0,
      swap: plan.unfilled ? 0 : roundMoney(-plan.lots * 0.8 * Math.floor(plan.hours / 24)),
      pnl,
      comment: plan.comment === 'Partial close of #' ? `Partial close of #${id}` : plan.comment,
    });
  });
  return deals;
}
