import { CandleStore, type Bar, type CandlePage, type HistoryOrigin, type Timeframe } from './candles';
import { SimError } from './errors';
import type { PineContext, PineSignal } from './pine';
import type { PineLimits } from './pineLimits';
import { studyReply } from './scriptReply';
import { runScript, runStrategy, type MoneyModel } from './scriptRunner';

// A job as it crosses to a worker thread of the script pool and back: plain data only. The bars go as numbers in
// one buffer that moves without a copy; the derived history before the live bars is made in the worker, since
// deriving 5,000 bars costs about as long as a run (some 40 ms) and would otherwise stall the server's thread.
// That is why a page of the candles operation is a job too: its bars are made and its reply written there.

/** The bars of a job: its live bars packed six numbers per bar, and the derived bars to make before them. */
export interface JobBars {
  live: Float64Array<ArrayBuffer>;
  history: (HistoryOrigin & { symbol: string; tf: Timeframe; end: number; count: number }) | null;
}

export interface JobBase {
  source: string;
  inputs: Record<string, unknown>;
  money: MoneyModel;
  context: Omit<PineContext, 'onLine'>;
  limits: PineLimits;
  bars: JobBars;
}

/** A run for the run operation: its outcome is the reply's JSON text. */
export interface StudyJob extends JobBase {
  kind: 'study';
  maxReplyBytes: number;
}

/** An expert's evaluation at a bar close: its outcome is the orders of the newest bar. */
export interface ExpertJob extends JobBase {
  kind: 'expert';
}

/** A page of the candles operation: its outcome is the reply's JSON text. */
export interface CandleJob {
  kind: 'candles';
  bars: JobBars;
}

export type ScriptJob = StudyJob | ExpertJob | CandleJob;

/** What an expert acts on: the script's fault, or the orders it gave on the newest bar. */
export interface ExpertRun {
  error: string | null;
  signals: PineSignal[];
}

export type JobOutcome =
  | { ok: true; reply: Uint8Array<ArrayBuffer> }
  | { ok: true; expert: ExpertRun }
  | { ok: false; status: number; message: string };

const FIELDS = 6;

export function packBars(bars: readonly Bar[]): Float64Array<ArrayBuffer> {
  const out = new Float64Array(bars.length * FIELDS);
  bars.forEach((b, i) => out.set([b.time, b.o, b.h, b.l, b.c, b.v], i * FIELDS));
  return out;
}

export function unpackBars(data: Float64Array): Bar[] {
  const bars: Bar[] = [];
  for (let i = 0; i < data.length; i += FIELDS) {
    bars.push({ time: data[i], o: data[i + 1], h: data[i + 2], l: data[i + 3], c: data[i + 4], v: data[i + 5] });
  }
  return bars;
}

/** The bars of a page of a symbol's candles, as a job carries them. */
export function jobBars(symbol: string, tf: Timeframe, page: CandlePage, origin: HistoryOrigin | null): JobBars {
  const derived = origin && page.derivedCount > 0;
  return {
    live: packBars(page.live),
    history: derived ? { ...origin, symbol, tf, end: page.derivedEnd, count: page.derivedCount } : null,
  };
}

/** Stores that derive history, by origin; a reset of the server gives a new origin. */
const historyStores = new Map<string, CandleStore>();
/** Derived bars by origin, symbol, timeframe and end, the longest run asked so far; the newest few are kept. */
const derivedBars = new Map<string, Bar[]>();
const DERIVED_KEPT = 16;

function derived(h: NonNullable<JobBars['history']>): Bar[] {
  const origin = `${h.seed}|${h.startMs}|${h.anchor}|${h.symbol}`;
  const key = `${origin}|${h.tf}|${h.end}`;
  const cached = derivedBars.get(key);
  if (cached && cached.length >= h.count) {
    derivedBars.delete(key);
    derivedBars.set(key, cached);
    return cached.slice(cached.length - h.count);
  }
  let store = historyStores.get(origin);
  if (!store) {
    if (historyStores.size >= DERIVED_KEPT) historyStores.clear();
    store = new CandleStore(h.seed, h.startMs, new Map([[h.symbol, h.anchor]]));
    historyStores.set(origin, store);
  }
  const bars = store.derived(h.symbol, h.tf, h.end, h.count);
  derivedBars.delete(key);
  derivedBars.set(key, bars);
  if (derivedBars.size > DERIVED_KEPT) derivedBars.delete(derivedBars.keys().next().value!);
  return bars;
}

export function barsOf(job: ScriptJob): Bar[] {
  const live = unpackBars(job.bars.live);
  return job.bars.history ? [...derived(job.bars.history), ...live] : live;
}

/** Runs a job; `onLine` hears each line the run reaches. A script's fault is an outcome, never a throw. */
export function runJob(job: ScriptJob, onLine?: (line: number) => void): JobOutcome {
  try {
    const bars = barsOf(job);
    // The text the server writes for any other reply, `{"data": …}`.
    if (job.kind === 'candles') return { ok: true, reply: new TextEncoder().encode(JSON.stringify({ data: bars })) };
    const context: PineContext = { ...job.context, onLine };
    if (job.kind === 'study') {
      const result = runScript(job.source, bars, job.inputs, job.money, context, job.limits);
      return { ok: true, reply: studyReply(result, job.maxReplyBytes) };
    }
    // As a bot acts at a bar close: the orders of the bar that closed, filled at the next open, which is now.
    if (bars.length < 2) return { ok: true, expert: { error: null, signals: [] } };
    const run = runStrategy(job.source, bars, job.inputs, job.money, context, job.limits);
    return { ok: true, expert: { error: run.error, signals: run.signals.filter((s) => s.bar === bars.length - 1) } };
  } catch (error) {
    if (error instanceof SimError) return { ok: false, status: error.status, message: error.message };
    console.error('sim-server: script job failed', error);
    return { ok: false, status: 500, message: 'Internal server error' };
  }
}
