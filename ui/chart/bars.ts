// The bar list of a chart: pages of older bars put in front, a fresh newest
// page merged in by time, and bars built from live ticks. Plain functions over plain lists; the chart view
// holds the list and redraws after a change.
import type { Bar } from '../session/types';
import { periodStart } from './constants';
import { isPrice } from './geometry';

/**
 * A page of older bars put in front of the loaded ones: only bars older than the earliest loaded bar count.
 * `done` when none remain (the server has run out of history). Always a new list when bars were added.
 */
export function prependOlder(bars: readonly Bar[], page: readonly Bar[]): { bars: Bar[]; done: boolean } {
  const first = bars.length > 0 ? bars[0].time : Infinity;
  const older = page.filter((b) => b.time < first);
  if (older.length === 0) return { bars: bars as Bar[], done: true };
  return { bars: older.concat(bars), done: false };
}

/**
 * The loaded bars with a freshly fetched newest page merged in by time: the server's bars replace the loaded
 * bars of the same period (they saw every tick), keeping the widest extremes of the newest shared bar, whose
 * later ticks the page may have missed; bars only the page has are inserted; loaded bars newer than the page
 * stay. When the page does not reach back to the loaded bars, what lies between is unknown and the page
 * replaces the list (`replaced`): paging then starts again from it.
 */
export function mergeByTime(bars: readonly Bar[], page: readonly Bar[]): { bars: Bar[]; replaced: boolean } {
  if (page.length === 0) return { bars: bars as Bar[], replaced: false };
  if (bars.length === 0 || page[0].time > bars[bars.length - 1].time) return { bars: page.slice(), replaced: true };
  const pageFirst = page[0].time;
  const pageLast = page[page.length - 1].time;
  const out: Bar[] = [];
  let i = 0;
  while (i < bars.length && bars[i].time < pageFirst) out.push(bars[i++]);
  const loaded = new Map<number, Bar>();
  for (; i < bars.length && bars[i].time <= pageLast; i++) loaded.set(bars[i].time, bars[i]);
  const kept = new Set<number>();
  for (const bar of page) {
    if (kept.has(bar.time)) continue;
    kept.add(bar.time);
    out.push(bar);
  }
  // Loaded bars inside the page's span that the page lacks (a quiet period on the server) stay in place.
  for (const [time, bar] of loaded) if (!kept.has(time)) out.push(bar);
  out.sort((a, b) => a.time - b.time);
  const lastShared = loaded.get(pageLast);
  if (lastShared) {
    // Every bar so far lies at or before the page's last time, so the page's newest bar is the last one.
    const fresh = out[out.length - 1];
    out[out.length - 1] = { ...fresh, h: Math.max(fresh.h, lastShared.h), l: Math.min(fresh.l, lastShared.l) };
  }
  for (; i < bars.length; i++) out.push(bars[i]);
  return { bars: out, replaced: false };
}

/** Start of the period a tick falls in; a `timestamp` of 0 or unreadable places it at `now`. */
function tickPeriod(timestamp: number, tfMs: number, now: number): number {
  const start = Number.isFinite(timestamp) && timestamp > 0 ? periodStart(timestamp, tfMs / 1000) : 0;
  return start > 0 ? start : periodStart(now, tfMs / 1000);
}

/**
 * The first bar of a chart whose server has no history: the tick's period, opened at its bid, counted once.
 * Null for a bid that is not a finite price above zero.
 */
export function firstBarFromTick(bid: number, timestamp: number, tfMs: number, now: number): Bar | null {
  if (!isPrice(bid)) return null;
  return { time: tickPeriod(timestamp, tfMs, now), o: bid, h: bid, l: bid, c: bid, v: 1 };
}

/** What one tick did to the bar list. */
export type TickOutcome = 'none' | 'updated' | 'opened' | 'waiting' | 'older';

/**
 * Folds one bid into the bars: the forming bar takes it as its close and extremes and counts it; a bid in a
 * later period opens a bar at the previous close, unless it equals that close (`waiting`: the bar opens with
 * the period's first differing bid); a bid from an earlier period changes nothing (`older`). A bid that is not
 * a finite price above zero changes nothing (`none`). `timestamp` 0 or unreadable places the tick at `now`.
 * The last bar is changed in place; a new bar is appended to the same list.
 */
export function applyTickToBars(bars: Bar[], bid: number, timestamp: number, tfMs: number, now: number): TickOutcome {
  if (bars.length === 0 || !isPrice(bid)) return 'none';
  const start = tickPeriod(timestamp, tfMs, now);
  const last = bars[bars.length - 1];
  if (start === last.time) {
    if (bid > last.h) last.h = bid;
    if (bid < last.l) last.l = bid;
    last.c = bid;
    last.v += 1;
    return 'updated';
  }
  if (start < last.time) return 'older';
  if (bid === last.c) return 'waiting';
  bars.push({ time: start, o: last.c, h: Math.max(last.c, bid), l: Math.min(last.c, bid), c: bid, v: 1 });
  return 'opened';
}
