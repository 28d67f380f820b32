// Time texts of the chart: axis labels, the crosshair's full time, the period separators' keys and the
// countdown to bar close, which follows the trading server's clock as seen in tick times.
import { periodStart } from './constants';

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const two = (n: number) => (n < 10 ? '0' : '') + n;

const DAY_LABEL_TIMEFRAMES = new Set(['D1', 'W1', 'MN']);

// Axis labels repeat from one redraw to the next; the Date work is done once per time and kind of text.
const labelCache = new Map<string, string>();
const LABEL_CACHE_LIMIT = 2000;

/**
 * t in local time: full "5 Mar 09:30"; otherwise "5 Mar" on D1, W1 and MN and "09:30" on every other
 * timeframe.
 */
export function timeLabel(t: number, tf: string, full = false): string {
  const kind = full ? 'f' : DAY_LABEL_TIMEFRAMES.has(tf) ? 'd' : 't';
  const key = kind + t;
  const cached = labelCache.get(key);
  if (cached !== undefined) return cached;
  const d = new Date(t);
  if (Number.isNaN(d.getTime())) return '';
  const day = `${d.getDate()} ${MONTHS[d.getMonth()]}`;
  const clock = `${two(d.getHours())}:${two(d.getMinutes())}`;
  const text = kind === 'f' ? `${day} ${clock}` : kind === 'd' ? day : clock;
  if (labelCache.size >= LABEL_CACHE_LIMIT) labelCache.clear();
  labelCache.set(key, text);
  return text;
}

const WEEK_MS = 604_800_000;
// Epoch day 0 was a Thursday; three days on, weeks begin on Mondays 00:00 UTC.
const MONDAY_SHIFT_MS = 259_200_000;

/**
 * The period a time belongs to for the separators of a timeframe of the given seconds: the local day up to
 * H1, the week from Monday 00:00 UTC on H4, the local month on D1, the local year above it.
 */
export function separatorKey(t: number, seconds: number): number {
  if (seconds <= 14400 && seconds > 3600) return Math.floor((t + MONDAY_SHIFT_MS) / WEEK_MS);
  const d = new Date(t);
  if (seconds <= 3600) return d.getFullYear() * 10000 + d.getMonth() * 100 + d.getDate();
  if (seconds <= 86400) return d.getFullYear() * 100 + d.getMonth();
  return d.getFullYear();
}

/**
 * Time left in the current period of s seconds at the instant nowMs: between 1 and s seconds, never 0;
 * "3:07:09" with hours (no leading zero), else "02:05".
 */
export function countdownText(s: number, nowMs: number): string {
  const left = s - (Math.floor(nowMs / 1000) % s);
  const hours = Math.floor(left / 3600);
  const minutes = Math.floor((left % 3600) / 60);
  const seconds = left % 60;
  return hours > 0 ? `${hours}:${two(minutes)}:${two(seconds)}` : `${two(minutes)}:${two(seconds)}`;
}

/** Milliseconds from the period's start at nowMs to its end; for scheduling, not shown. */
export function msToPeriodEnd(s: number, nowMs: number): number {
  return periodStart(nowMs, s) + s * 1000 - nowMs;
}

/**
 * The trading server's clock as seen in tick times: an offset from the local clock. Delivery only ever makes
 * a tick look older, so the largest recent offset is the best estimate; a sample a second or more below it
 * means one of the clocks was set back, and is taken as it is.
 */
export interface ServerClock {
  offset: number | null;
}

const STEP_BACK_MS = 1000;

export function noteServerTime(clock: ServerClock, serverMs: number, localMs: number): void {
  if (!Number.isFinite(serverMs) || serverMs <= 0) return;
  const sample = serverMs - localMs;
  if (clock.offset === null || sample > clock.offset || sample < clock.offset - STEP_BACK_MS) clock.offset = sample;
}

export function serverNow(clock: ServerClock, localMs: number): number {
  return localMs + (clock.offset ?? 0);
}

/** One clock for the page: every chart talks to the same trading server. */
export const serverClock: ServerClock = { offset: null };
