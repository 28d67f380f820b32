import { INSTRUMENTS, roundPrice, type InstrumentSpec } from './instruments';
import type { Quote } from './market';
import { hash32, hashUnit, textHash } from './random';

// Candle history. Bars before the server started are not stored: they are derived on demand from a seeded
// fractal noise path anchored at the start price, so every page of every timeframe is the same whenever it is
// asked for and costs no memory. From the start on, bars are built from the live quotes (bids), per timeframe,
// so the newest bar always shows the live price.

export const TIMEFRAMES = ['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1', 'W1', 'MN'] as const;
export type Timeframe = (typeof TIMEFRAMES)[number];

/** Seconds per bar. MN is a fixed 30 days and W1 a fixed 7 days, both counted from 1970-01-01 00:00 UTC. */
export const TIMEFRAME_SECONDS: Readonly<Record<Timeframe, number>> = {
  M1: 60,
  M5: 300,
  M15: 900,
  M30: 1800,
  H1: 3600,
  H4: 14400,
  D1: 86400,
  W1: 604800,
  MN: 2592000,
};

export interface Bar {
  /** Start of the bar's period, epoch milliseconds. */
  time: number;
  o: number;
  h: number;
  l: number;
  c: number;
  v: number;
}

/** A page of bars: its live bars, oldest first, and how many derived bars before `derivedEnd` precede them. */
export interface CandlePage {
  live: Bar[];
  derivedEnd: number;
  derivedCount: number;
}

/** The seed, start and start price that a symbol's derived history is made from. */
export interface HistoryOrigin {
  seed: number;
  startMs: number;
  anchor: number;
}

export function isTimeframe(value: unknown): value is Timeframe {
  return typeof value === 'string' && (TIMEFRAMES as readonly string[]).includes(value);
}

/** Start of the period that holds `timeMs`: rounded down to a whole multiple of the bar length since 1970. */
export function periodStart(timeMs: number, tf: Timeframe): number {
  const ms = TIMEFRAME_SECONDS[tf] * 1000;
  return Math.floor(timeMs / ms) * ms;
}

/** Live bars kept per symbol and timeframe; older live bars are dropped (history before the start stays). */
export const LIVE_BARS_KEPT = 10000;
export const MAX_CANDLES_PER_PAGE = 5000;

const OCTAVES = 23; // noise periods from 1 minute to 2^22 minutes (about 8 years)
const HISTORY_VOL_SCALE = 1.35;
const MINUTES_PER_YEAR = 525600;

interface SeriesInfo {
  spec: InstrumentSpec;
  symbolHash: number;
  /** Noise value at the start time, so that the path passes through the start price there. */
  anchorNoise: number;
  anchorPrice: number;
  sigmaPerMinute: number;
}

export class CandleStore {
  private readonly live = new Map<string, Bar[]>();
  private readonly info = new Map<string, SeriesInfo>();
  /** Symbols without history: no derived bars, only the live bars built since their history was dropped. */
  private readonly withoutHistory = new Set<string>();
  private startMs = 0;
  private seed = 0;

  constructor(seed: number, startMs: number, startBids: ReadonlyMap<string, number>) {
    this.reset(seed, startMs, startBids);
  }

  /** Forgets every live bar and anchors the derived history at the given start prices. */
  reset(seed: number, startMs: number, startBids: ReadonlyMap<string, number>): void {
    this.seed = seed >>> 0;
    this.startMs = startMs;
    this.live.clear();
    this.info.clear();
    this.withoutHistory.clear();
    for (const spec of INSTRUMENTS) {
      const symbolHash = textHash(spec.symbol);
      const info: SeriesInfo = {
        spec,
        symbolHash,
        anchorNoise: 0,
        anchorPrice: startBids.get(spec.symbol) ?? spec.price,
        sigmaPerMinute: (spec.vol * HISTORY_VOL_SCALE) / Math.sqrt(MINUTES_PER_YEAR),
      };
      info.anchorNoise = this.noise(info, startMs / 60000);
      this.info.set(spec.symbol, info);
      for (const tf of TIMEFRAMES) this.live.set(key(spec.symbol, tf), [this.openingBar(info, tf)]);
    }
  }

  /** Folds a live quote into the current bar of every timeframe of its symbol. */
  addQuote(quote: Quote): void {
    const bid = quote.bid;
    if (!(bid > 0)) return;
    for (const tf of TIMEFRAMES) {
      const series = this.live.get(key(quote.symbol, tf));
      if (!series) return;
      const start = periodStart(quote.timestamp, tf);
      const last = series[series.length - 1];
      if (last && last.time === start) {
        if (bid > last.h) last.h = bid;
        if (bid < last.l) last.l = bid;
        last.c = bid;
        last.v += 1;
      } else if (!last || start > last.time) {
        // As the terminal builds its bars, so the two agree after a reload: a new bar opens at the previous
        // close, and only with the first quote of the period whose bid differs from that close.
        if (last && bid === last.c) continue;
        const open = last ? last.c : bid;
        series.push({ time: start, o: open, h: Math.max(open, bid), l: Math.min(open, bid), c: bid, v: 1 });
        if (series.length > LIVE_BARS_KEPT + 500) series.splice(0, series.length - LIVE_BARS_KEPT);
      }
      // A quote older than the current bar (clock step back) changes nothing.
    }
  }

  /**
   * Drops a symbol's history, as for a symbol newly listed: every timeframe serves an empty page until quotes
   * build its first bar (opened at the bid), and never anything older than that. False for an unknown symbol.
   */
  dropHistory(symbol: string): boolean {
    if (!this.info.has(symbol)) return false;
    this.withoutHistory.add(symbol);
    for (const tf of TIMEFRAMES) this.live.set(key(symbol, tf), []);
    return true;
  }

  /**
   * Up to `limit` bars older than `before` (epoch ms; all bars up to now when absent), oldest first.
   * The result is a new list of new records.
   */
  candles(symbol: string, tf: Timeframe, limit: number, before?: number): Bar[] {
    const page = this.page(symbol, tf, limit, before);
    return page ? [...this.derived(symbol, tf, page.derivedEnd, page.derivedCount), ...page.live] : [];
  }

  /**
   * The same bars as `candles`, split into the live bars (copied) and the number of derived bars before them,
   * which a store made from `origin` derives alike: a script run derives those away from the server's thread.
   */
  page(symbol: string, tf: Timeframe, limit: number, before?: number): CandlePage | null {
    const series = this.live.get(key(symbol, tf));
    if (!this.info.has(symbol) || !series) return null;
    const end = before ?? Number.POSITIVE_INFINITY;
    const newestFirst: Bar[] = [];
    for (let i = lastIndexBefore(series, end); i >= 0 && newestFirst.length < limit; i--) {
      newestFirst.push({ ...series[i] });
    }
    // Derived history ends where the first live bar (the one that held the start) begins. Once the oldest live
    // bars were dropped it is not served at all: pages would otherwise jump across the missing stretch.
    const firstLive = periodStart(this.startMs, tf);
    const derivedEnds = this.withoutHistory.has(symbol) || (series.length > 0 && series[0].time > firstLive);
    const derivedCount = derivedEnds ? 0 : limit - newestFirst.length;
    return { live: newestFirst.reverse(), derivedEnd: Math.min(end, firstLive), derivedCount };
  }

  /** Up to `count` derived bars that end before `end` (epoch ms), oldest first. */
  derived(symbol: string, tf: Timeframe, end: number, count: number): Bar[] {
    const info = this.info.get(symbol);
    if (!info) return [];
    const ms = TIMEFRAME_SECONDS[tf] * 1000;
    const newestFirst: Bar[] = [];
    for (let t = Math.floor((end - 1) / ms) * ms; t >= 0 && newestFirst.length < count; t -= ms) {
      newestFirst.push(this.derivedBar(info, tf, t, t + ms));
    }
    return newestFirst.reverse();
  }

  /** What the derived history of a symbol rests on: a store made from it derives the same bars. */
  origin(symbol: string): HistoryOrigin | null {
    const info = this.info.get(symbol);
    return info ? { seed: this.seed, startMs: this.startMs, anchor: info.anchorPrice } : null;
  }

  /** The derived (noise) price of a symbol at a time; exposed for tests. */
  pathPrice(symbol: string, timeMs: number): number {
    const info = this.info.get(symbol);
    return info ? this.path(info, timeMs) : Number.NaN;
  }

  private path(info: SeriesInfo, timeMs: number): number {
    const x = this.noise(info, timeMs / 60000) - info.anchorNoise;
    return info.anchorPrice * Math.exp(info.sigmaPerMinute * 0.9 * x);
  }

  /** Fractal value noise in minutes: octave k has period 2^k minutes and weight sqrt(2^k), like a random walk. */
  private noise(info: SeriesInfo, minutes: number): number {
    let sum = 0;
    for (let k = 0; k < OCTAVES; k++) {
      const period = 2 ** k;
      const u = minutes / period;
      const j = Math.floor(u);
      const f = u - j;
      const s = f * f * (3 - 2 * f);
      const a = hashUnit(this.seed, info.symbolHash, k, j) * 2 - 1;
      const b = hashUnit(this.seed, info.symbolHash, k, j + 1) * 2 - 1;
      sum += Math.sqrt(period) * (a + (b - a) * s);
    }
    return sum;
  }

  /** A bar of the derived history covering [from, to). */
  private derivedBar(info: SeriesInfo, tf: Timeframe, from: number, to: number): Bar {
    const { digits } = info.spec;
    const o = this.path(info, from);
    const c = this.path(info, to);
    const m = this.path(info, (from + to) / 2);
    const tfIndex = TIMEFRAMES.indexOf(tf);
    const bucket = Math.floor(from / 60000);
    const wick = o * info.sigmaPerMinute * Math.sqrt((to - from) / 60000) * 0.6;
    const point = 10 ** -digits;
    const h = Math.max(o, c, m) + wick * hashUnit(this.seed, info.symbolHash, 100 + tfIndex, bucket);
    const l = Math.max(point, Math.min(o, c, m) - wick * hashUnit(this.seed, info.symbolHash, 200 + tfIndex, bucket));
    const volumeBase = info.spec.ticksPerSec * ((to - from) / 1000) * 0.25;
    const v = Math.max(1, Math.round(volumeBase * (0.4 + 1.2 * (hash32(this.seed, info.symbolHash, 300 + tfIndex, bucket) / 4294967296))));
    const bar = {
      time: from,
      o: roundPrice(o, digits),
      h: roundPrice(h, digits),
      l: roundPrice(l, digits),
      c: roundPrice(c, digits),
      v,
    };
    bar.h = Math.max(bar.h, bar.o, bar.c);
    bar.l = Math.min(bar.l, bar.o, bar.c);
    return bar;
  }

  /** The bar that holds the start time: derived up to the start, then continued by live quotes. */
  private openingBar(info: SeriesInfo, tf: Timeframe): Bar {
    const from = periodStart(this.startMs, tf);
    const derived = this.derivedBar(info, tf, from, Math.max(from + 1, this.startMs));
    const c = roundPrice(info.anchorPrice, info.spec.digits);
    return { ...derived, c, h: Math.max(derived.h, c), l: Math.min(derived.l, c) };
  }
}

function key(symbol: string, tf: Timeframe): string {
  return symbol + '|' + tf;
}

/** Index of the last bar whose time is before `end`, or -1. */
function lastIndexBefore(series: Bar[], end: number): number {
  let lo = 0;
  let hi = series.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (series[mid].time < end) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}
