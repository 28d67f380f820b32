// The candle data of one chart view: the first page with retries, paging back, the newest page merged in
// again after the view was hidden or the stream reconnected, and bars built from live ticks. No React and no
// DOM: the chart view owns one feed per mounted view, hands it the server call, and redraws when it reports a
// change. Every request carries the generation of the symbol and timeframe it was made for; a reply for an
// older generation, or after `dispose`, changes nothing.
import type { TickPoint, Bar } from '../session/types';
import { applyTickToBars, firstBarFromTick, mergeByTime, prependOlder, type TickOutcome } from './bars';

/** The candles of a page, oldest first, times in epoch ms (the endpoint table reads them so). */
export type FetchCandles = (symbol: string, tf: string, limit: number, before?: number) => Promise<Bar[]>;

export const PAGE_SIZE = 500;
/** Waits before the next try of a failed first page: doubling from 1 s up to 30 s. */
export const RETRY_FIRST_MS = 1000;
export const RETRY_MAX_MS = 30_000;

export type FeedChange = 'bars' | 'status';

export interface FeedOptions {
  fetchCandles: FetchCandles;
  /** Called after every change of the bars or of the status text. */
  onChange: (change: FeedChange) => void;
  /** The reason a request failed, as shown to the user. */
  errorText?: (error: unknown) => string;
}

function defaultErrorText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : String(error);
}

/** The data of one chart view; every field is read-only to its user. */
export interface ChartFeed {
  /** The loaded and built bars, oldest first. Ticks change the last bar in place and append to this list. */
  readonly bars: Bar[];
  /** Shown instead of the loading text while a first page keeps failing. */
  readonly status: string | null;
  /**
   * The first page has come: the bars are the server's, or none when it had none (a symbol without history
   * yet), and ticks build them from then on. False while it is awaited or keeps failing.
   */
  readonly ready: boolean;
  /** A page of older bars is under way. */
  readonly busy: boolean;
  /** The server has no older bars. */
  readonly done: boolean;
  /** Raised on every new symbol or timeframe and on disposal. */
  readonly gen: number;
  /** Starts afresh for a symbol and timeframe: no bars, paging reset, the first page requested. */
  load(symbol: string, tf: string): void;
  /** Stops every timer; replies still under way are dropped. */
  dispose(): void;
  /**
   * The server may have bars this view has not seen (the page was hidden, the stream was down): without bars
   * the first page is asked for again at once; with bars the newest page is fetched and merged in by time.
   */
  catchUp(): void;
  /**
   * One page of older bars, when the view shows bars near the oldest loaded one (`start`: index of the first
   * visible bar). Nothing while a page is under way, after the history ended, without bars, or at the place
   * where the last page failed until the view moves.
   */
  loadOlder(start: number): void;
  /** Folds the given ticks into the bars, oldest first; the outcome that matters most for the view. */
  applyTicks(points: readonly TickPoint[], tfMs: number, now: number): TickOutcome;
}

export function createChartFeed(options: FeedOptions): ChartFeed {
  const errorText = options.errorText ?? defaultErrorText;
  let symbol = '';
  let tf = '';
  /** The visible start at which an older page last failed: tried again once the view has moved. */
  let failedAt: number | null = null;
  let retryDelay = RETRY_FIRST_MS;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let firstPageBusy = false;
  let newestBusy = false;
  /**
   * Ticks folded in while the newest page is under way. The server may have read the page before they came, and
   * the merge takes the page's close, so they are folded in again once it is merged.
   */
  let foldedMeanwhile: { point: TickPoint; tfMs: number; now: number }[] = [];
  /** After `dispose` nothing is asked of the server until the next `load`. */
  let disposed = false;

  const feed = {
    bars: [] as Bar[],
    status: null as string | null,
    ready: false,
    busy: false,
    done: false,
    gen: 0,
    load,
    dispose,
    catchUp,
    loadOlder,
    applyTicks,
  };

  function clearRetry(): void {
    if (retryTimer !== undefined) clearTimeout(retryTimer);
    retryTimer = undefined;
  }

  function load(nextSymbol: string, nextTf: string): void {
    feed.gen++;
    disposed = false;
    symbol = nextSymbol;
    tf = nextTf;
    feed.bars = [];
    feed.status = null;
    feed.ready = false;
    feed.busy = false;
    feed.done = false;
    failedAt = null;
    retryDelay = RETRY_FIRST_MS;
    clearRetry();
    newestBusy = false;
    foldedMeanwhile = [];
    requestFirstPage();
  }

  function dispose(): void {
    feed.gen++;
    disposed = true;
    clearRetry();
  }

  function requestFirstPage(): void {
    const gen = feed.gen;
    firstPageBusy = true;
    options.fetchCandles(symbol, tf, PAGE_SIZE).then(
      (reply) => {
        if (gen !== feed.gen) return;
        firstPageBusy = false;
        // Bars built from ticks after an earlier empty page stay, merged with what the server has now.
        feed.bars = feed.bars.length > 0 ? mergeByTime(feed.bars, reply).bars : reply;
        // An empty page: the server has no history here, so nothing older either; the bars come from ticks.
        feed.done = reply.length === 0;
        feed.ready = true;
        feed.status = null;
        retryDelay = RETRY_FIRST_MS;
        options.onChange('bars');
      },
      (error: unknown) => {
        if (gen !== feed.gen) return;
        firstPageBusy = false;
        feed.status = `Chart data could not be loaded: ${errorText(error)}`;
        scheduleRetry();
        options.onChange('status');
      },
    );
  }

  function scheduleRetry(): void {
    clearRetry();
    const delay = retryDelay;
    retryDelay = Math.min(RETRY_MAX_MS, retryDelay * 2);
    retryTimer = setTimeout(() => {
      retryTimer = undefined;
      if (feed.bars.length === 0 && !firstPageBusy) requestFirstPage();
    }, delay);
  }

  function catchUp(): void {
    if (disposed) return;
    if (feed.bars.length === 0) {
      if (firstPageBusy) return;
      clearRetry();
      requestFirstPage();
      return;
    }
    if (newestBusy) return;
    const gen = feed.gen;
    newestBusy = true;
    foldedMeanwhile = [];
    options.fetchCandles(symbol, tf, PAGE_SIZE).then(
      (reply) => {
        if (gen !== feed.gen) return;
        newestBusy = false;
        const replay = foldedMeanwhile;
        foldedMeanwhile = [];
        const merged = mergeByTime(feed.bars, reply);
        if (merged.bars === feed.bars) return;
        for (const { point, tfMs, now } of replay) applyTickToBars(merged.bars, point.b, point.t, tfMs, now);
        feed.bars = merged.bars;
        if (merged.replaced) {
          feed.done = false;
          failedAt = null;
        }
        options.onChange('bars');
      },
      () => {
        // The bars shown stay as they are; the next reconnection or return to the page tries again.
        if (gen !== feed.gen) return;
        newestBusy = false;
        foldedMeanwhile = [];
      },
    );
  }

  function loadOlder(start: number): void {
    if (disposed || feed.busy || feed.done || feed.bars.length === 0 || failedAt === start) return;
    feed.busy = true;
    failedAt = null;
    const gen = feed.gen;
    const before = feed.bars[0].time;
    options.fetchCandles(symbol, tf, PAGE_SIZE, before).then(
      (reply) => {
        if (gen !== feed.gen) return;
        feed.busy = false;
        const result = prependOlder(feed.bars, reply);
        if (result.done) feed.done = true;
        else feed.bars = result.bars;
        options.onChange('bars');
      },
      () => {
        if (gen !== feed.gen) return;
        feed.busy = false;
        failedAt = start;
      },
    );
  }

  function applyTicks(points: readonly TickPoint[], tfMs: number, now: number): TickOutcome {
    let outcome: TickOutcome = 'none';
    // Until the first page has come, the bars are the page's to give.
    if (!feed.ready) return outcome;
    for (const p of points) {
      const first = feed.bars.length === 0 ? firstBarFromTick(p.b, p.t, tfMs, now) : null;
      if (first) feed.bars.push(first);
      outcome = strongerOutcome(outcome, first ? 'opened' : applyTickToBars(feed.bars, p.b, p.t, tfMs, now));
    }
    if (newestBusy) for (const point of points) foldedMeanwhile.push({ point, tfMs, now });
    return outcome;
  }

  return feed;
}

// What the view must do after a batch of ticks follows from its strongest outcome.
const OUTCOME_RANK: Record<TickOutcome, number> = { none: 0, waiting: 1, older: 2, updated: 3, opened: 4 };

function strongerOutcome(a: TickOutcome, b: TickOutcome): TickOutcome {
  return OUTCOME_RANK[b] > OUTCOME_RANK[a] ? b : a;
}

/**
 * The points of a symbol's tick history after the one seen last (found by identity: points are never copied
 * from one history list to the next). When that point has fallen out of the list, the points after its time.
 */
export function pointsAfter(list: readonly TickPoint[] | undefined, seen: TickPoint | null): readonly TickPoint[] {
  if (!list || list.length === 0) return [];
  if (seen === null) return list;
  for (let i = list.length - 1; i >= 0; i--) if (list[i] === seen) return list.slice(i + 1);
  return list.filter((p) => p.t > seen.t);
}
