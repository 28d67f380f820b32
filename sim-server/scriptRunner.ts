import type { Bar } from './candles';
import { SimError } from './errors';
import { roundMoney } from './instruments';
import {
  DEFAULT_LIMITS,
  MAX_SCRIPT_BARS,
  MAX_SCRIPT_BYTES,
  evaluatePine,
  type PineBroker,
  type PineContext,
  type PineLimits,
  type PineOutput,
  type PinePosition,
  type PineSignal,
} from './pine';

// A server run of a script: the bar-by-bar evaluation and, for strategies, the back-test that runs beside it.
// Every order is filled at the next bar's open with 0.10 lot, one position at a time: an entry in the other
// direction closes the open position and opens the new one at the same price; an entry in the same direction is
// ignored. Exits with stop or limit levels fill inside a bar at their level (or at the open when the bar opens
// beyond it). An order given on the last bar has no next open and stays unfilled.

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

/** The evaluation's output without its raw signals and logs, plus the bar times and the back-test report. */
export interface StudyResult extends Omit<PineOutput, 'kind' | 'signals' | 'logs' | 'alertsFired'> {
  kind: string;
  /** Alerts fired during the run; `alerts` keeps the first of them only. */
  alerts_fired: number;
  times: number[];
  trades: StrategyTrade[];
  summary: StrategySummary | null;
}

/** Money per unit of price move for one lot: contract size times the rate of the quote currency. */
export interface MoneyModel {
  contractSize: number;
  usdPerQuoteUnit: number;
}

const DEFAULT_MONEY: MoneyModel = { contractSize: 100000, usdPerQuoteUnit: 1 };

/** Refuses a run that is too large before any work is done. */
function checkSize(source: string, bars: readonly Bar[]): void {
  if (Buffer.byteLength(source, 'utf8') > MAX_SCRIPT_BYTES) throw new SimError(400, `The script is longer than ${MAX_SCRIPT_BYTES / 1024} KB`);
  if (bars.length > MAX_SCRIPT_BARS) throw new SimError(400, `A script runs over at most ${MAX_SCRIPT_BARS} bars`);
}

/** The evaluation with the back-test beside it, after the size checks. */
function evaluateWithBacktest(
  source: string,
  bars: readonly Bar[],
  inputValues: Record<string, unknown>,
  money: MoneyModel,
  context: PineContext,
  limits: PineLimits,
): { out: PineOutput; backtest: Backtest } {
  checkSize(source, bars);
  const backtest = new Backtest(bars, money, context.mintick ?? 0.00001);
  return { out: evaluatePine(source, bars, inputValues, context, backtest, limits), backtest };
}

export function runScript(
  source: string,
  bars: readonly Bar[],
  inputValues: Record<string, unknown>,
  money: MoneyModel = DEFAULT_MONEY,
  context: PineContext = {},
  limits: PineLimits = DEFAULT_LIMITS,
): StudyResult {
  const { out, backtest } = evaluateWithBacktest(source, bars, inputValues, money, context, limits);
  const report = out.kind === 'strategy' ? backtest.report() : null;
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
    alerts_fired: out.alertsFired,
    trades: report?.trades ?? [],
    summary: report?.summary ?? null,
    warnings: out.warnings,
  };
}

/** What a strategy run over bars gives an expert: never throws for a script's fault, which is in `error`. */
export interface StrategyRun {
  error: string | null;
  trades: StrategyTrade[];
  summary: StrategySummary | null;
  /** Every order the script gave, with the bar it was given on (filled at the next bar's open). */
  signals: PineSignal[];
  logs: PineOutput['logs'];
  warnings: string[];
}

/** Runs a strategy over bars under the same limits as a chart or editor run. */
export function runStrategy(
  source: string,
  bars: readonly Bar[],
  inputValues: Record<string, unknown>,
  money: MoneyModel = DEFAULT_MONEY,
  context: PineContext = {},
  limits: PineLimits = DEFAULT_LIMITS,
): StrategyRun {
  try {
    const { out, backtest } = evaluateWithBacktest(source, bars, inputValues, money, context, limits);
    if (out.kind !== 'strategy') return { error: 'The script is not a strategy', trades: [], summary: null, signals: [], logs: out.logs, warnings: out.warnings };
    const { trades, summary } = backtest.report();
    return { error: null, trades, summary, signals: out.signals, logs: out.logs, warnings: out.warnings };
  } catch (error) {
    if (error instanceof SimError) return { error: error.message, trades: [], summary: null, signals: [], logs: [], warnings: [] };
    throw error;
  }
}

interface OpenTrade {
  long: boolean;
  id: string;
  entryBar: number;
  entryPrice: number;
}

/** The back-test broker: orders of a bar wait for the next bar's open. */
export class Backtest implements PineBroker {
  readonly trades: StrategyTrade[] = [];
  private pending: PineSignal[] = [];
  private open: OpenTrade | null = null;
  /** Standing exits by exit id, in the order given; dropped when the position they guard closes. */
  private exits = new Map<string, PineSignal>();
  private bar = -1;

  constructor(
    private readonly bars: readonly Bar[],
    private readonly money: MoneyModel,
    private readonly mintick: number,
  ) {}

  order(signal: PineSignal): void {
    this.pending.push(signal);
  }

  startBar(i: number): void {
    this.bar = i;
    const orders = this.pending;
    this.pending = [];
    const at = this.bars[i].o;
    for (const s of orders) {
      if (s.kind === 'entry') {
        if (this.open && this.open.long === s.long) continue;
        if (this.open) this.close(i, at, s.id ? `reverse (${s.id})` : 'reverse');
        this.open = { long: s.long, id: s.id, entryBar: i, entryPrice: at };
      } else if (s.kind === 'close_all') {
        if (this.open) this.close(i, at, 'close all');
      } else if (s.kind === 'close') {
        if (this.open && this.open.id === s.id) this.close(i, at, `close (${s.id})`);
      }
    }
    // Exits given with an entry on the same bar guard the position that entry opened.
    for (const s of orders) if (s.kind === 'exit') this.exits.set(s.id, s);
    this.checkExits(i);
  }

  private checkExits(i: number): void {
    const t = this.open;
    if (!t) return;
    const b = this.bars[i];
    for (const s of this.exits.values()) {
      if (s.fromEntry && s.fromEntry !== t.id) continue;
      const dir = t.long ? 1 : -1;
      const stop = Number.isFinite(s.stop) ? s.stop! : Number.isFinite(s.lossTicks) ? t.entryPrice - dir * s.lossTicks! * this.mintick : Number.NaN;
      const limit = Number.isFinite(s.limit) ? s.limit! : Number.isFinite(s.profitTicks) ? t.entryPrice + dir * s.profitTicks! * this.mintick : Number.NaN;
      // The stop is checked first: within one bar the worse outcome is assumed.
      if (Number.isFinite(stop) && (t.long ? b.l <= stop : b.h >= stop)) {
        this.close(i, t.long ? Math.min(b.o, stop) : Math.max(b.o, stop), `stop (${s.id})`);
        return;
      }
      if (Number.isFinite(limit) && (t.long ? b.h >= limit : b.l <= limit)) {
        this.close(i, t.long ? Math.max(b.o, limit) : Math.min(b.o, limit), `limit (${s.id})`);
        return;
      }
    }
  }

  private value(t: OpenTrade, price: number): number {
    return roundMoney((price - t.entryPrice) * (t.long ? 1 : -1) * BACKTEST_LOTS * this.money.contractSize * this.money.usdPerQuoteUnit);
  }

  private close(i: number, price: number, reason: string): void {
    const t = this.open!;
    this.trades.push({
      side: t.long ? 'long' : 'short',
      lots: BACKTEST_LOTS,
      entry_time: this.bars[t.entryBar].time,
      entry_price: t.entryPrice,
      exit_time: this.bars[i].time,
      exit_price: price,
      reason,
      pnl: this.value(t, price),
    });
    this.open = null;
    this.exits.clear();
  }

  position(): PinePosition {
    const t = this.open;
    const bar = this.bars[this.bar];
    const wins = this.trades.filter((x) => x.pnl > 0).length;
    return {
      size: t ? (t.long ? BACKTEST_LOTS : -BACKTEST_LOTS) : 0,
      avgPrice: t ? t.entryPrice : Number.NaN,
      openProfit: t && bar ? this.value(t, bar.c) : 0,
      netProfit: roundMoney(this.trades.reduce((a, x) => a + x.pnl, 0)),
      closedTrades: this.trades.length,
      openTrades: t ? 1 : 0,
      winTrades: wins,
      lossTrades: this.trades.filter((x) => x.pnl < 0).length,
    };
  }

  report(): { trades: StrategyTrade[]; summary: StrategySummary } {
    return { trades: this.trades, summary: summarize(this.trades, this.open, this.bars.at(-1), (t, p) => this.value(t, p)) };
  }
}

function summarize(
  trades: readonly StrategyTrade[],
  open: OpenTrade | null,
  last: Bar | undefined,
  value: (t: OpenTrade, price: number) => number,
): StrategySummary {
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
  return {
    net_profit: roundMoney(equity),
    trades: trades.length,
    win_rate: trades.length ? Math.round((wins / trades.length) * 10000) / 100 : 0,
    profit_factor: grossLoss > 0 ? Math.round((grossProfit / grossLoss) * 100) / 100 : null,
    max_drawdown: roundMoney(drawdown),
    open_lots: open ? (open.long ? BACKTEST_LOTS : -BACKTEST_LOTS) : 0,
    open_pnl: open && last ? value(open, last.c) : 0,
  };
}

/** Back-tests a list of signals over bars, as a run does (tests and experts replaying signals use it). */
export function runBacktest(
  bars: readonly Bar[],
  signals: readonly PineSignal[],
  money: MoneyModel = DEFAULT_MONEY,
  mintick = 0.00001,
): { trades: StrategyTrade[]; summary: StrategySummary } {
  const backtest = new Backtest(bars, money, mintick);
  const byBar = [...signals].sort((a, b) => a.bar - b.bar);
  let k = 0;
  for (let i = 0; i < bars.length; i++) {
    backtest.startBar(i);
    while (k < byBar.length && byBar[k].bar === i) backtest.order(byBar[k++]);
  }
  return backtest.report();
}
