import type { Bar } from './candles';
import { roundMoney } from './instruments';
import { evaluatePine, type PineContext, type PineOutput, type PineSignal } from './pine';

// A server run of a script: the evaluation over the bars, and for strategies a back-test in which every signal is
// filled at the next bar's open with 0.10 lot, one position at a time (an opposite entry reverses it).

export const BACKTEST_LOTS = 0.1;

export interface StrategyTrade {
  side: 'long' | 'short';
  lots: number;
  entry_time: number;
  entry_price: number;
  exit_time: number;
  exit_price: number;
  reason: string;
  pnl: number;
}

export interface StrategySummary {
  net_profit: number;
  trades: number;
  win_rate: number;
  profit_factor: number | null;
  max_drawdown: number;
  open_lots: number;
  open_pnl: number;
}

/** The evaluation's output without its raw signals, plus the bar times and the back-test report. */
export interface StudyResult extends Omit<PineOutput, 'kind' | 'signals'> {
  kind: string;
  times: number[];
  trades: StrategyTrade[];
  summary: StrategySummary | null;
}

/** Money per unit of price move for one lot: contract size times the rate of the quote currency. */
export interface MoneyModel {
  contractSize: number;
  usdPerQuoteUnit: number;
}

export function runScript(
  source: string,
  bars: readonly Bar[],
  inputValues: Record<string, unknown>,
  money: MoneyModel = { contractSize: 100000, usdPerQuoteUnit: 1 },
  context: PineContext = {},
): StudyResult {
  const out = evaluatePine(source, bars, inputValues, context);
  const strategy = out.kind === 'strategy';
  const backtest = strategy ? runBacktest(bars, out.signals, money) : null;
  return {
    kind: out.kind,
    title: out.title,
    overlay: out.overlay,
    inputs: out.inputs,
    times: bars.map((b) => b.time),
    plots: out.plots,
    hlines: out.hlines,
    shapes: out.shapes,
    alerts: out.alerts,
    trades: backtest?.trades ?? [],
    summary: backtest?.summary ?? null,
    warnings: out.warnings,
  };
}

interface OpenTrade {
  long: boolean;
  id: string;
  entryBar: number;
  entryPrice: number;
}

export function runBacktest(
  bars: readonly Bar[],
  signals: readonly PineSignal[],
  money: MoneyModel,
): { trades: StrategyTrade[]; summary: StrategySummary } {
  const trades: StrategyTrade[] = [];
  let open: OpenTrade | null = null;
  const value = (t: OpenTrade, price: number) =>
    roundMoney((price - t.entryPrice) * (t.long ? 1 : -1) * BACKTEST_LOTS * money.contractSize * money.usdPerQuoteUnit);
  const exit = (t: OpenTrade, bar: number, reason: string) => {
    const price = bars[bar].o;
    trades.push({
      side: t.long ? 'long' : 'short',
      lots: BACKTEST_LOTS,
      entry_time: bars[t.entryBar].time,
      entry_price: t.entryPrice,
      exit_time: bars[bar].time,
      exit_price: price,
      reason,
      pnl: value(t, price),
    });
  };
  for (const s of signals) {
    const fill = s.bar + 1;
    if (fill >= bars.length) continue; // a signal on the last bar has no next open yet
    if (s.kind === 'entry') {
      if (open && open.long === s.long) continue;
      if (open) exit(open, fill, s.id ? `reverse (${s.id})` : 'reverse');
      open = { long: s.long, id: s.id, entryBar: fill, entryPrice: bars[fill].o };
    } else if (open && (s.kind === 'close_all' || s.id === open.id)) {
      exit(open, fill, s.kind === 'close_all' ? 'close all' : `close (${s.id})`);
      open = null;
    }
  }
  let equity = 0;
  let peak = 0;
  let drawdown = 0;
  let grossProfit = 0;
  let grossLoss = 0;
  for (const t of trades) {
    equity += t.pnl;
    peak = Math.max(peak, equity);
    drawdown = Math.max(drawdown, peak - equity);
    if (t.pnl > 0) grossProfit += t.pnl;
    else grossLoss -= t.pnl;
  }
  const wins = trades.filter((t) => t.pnl > 0).length;
  const last = bars[bars.length - 1];
  const openTrade = open as OpenTrade | null;
  return {
    trades,
    summary: {
      net_profit: roundMoney(equity),
      trades: trades.length,
      win_rate: trades.length ? Math.round((wins / trades.length) * 10000) / 100 : 0,
      profit_factor: grossLoss > 0 ? Math.round((grossProfit / grossLoss) * 100) / 100 : null,
      max_drawdown: roundMoney(drawdown),
      open_lots: openTrade ? (openTrade.long ? BACKTEST_LOTS : -BACKTEST_LOTS) : 0,
      open_pnl: openTrade && last ? value(openTrade, last.c) : 0,
    },
  };
}
