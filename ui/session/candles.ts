import { isDealPrice, numberOf } from './figures';

// Candles as the server sends them, read without a second copy of the list: a reply of 50,000 records is
// checked and normalised inside the list the JSON reader made, and sorted only when the server's order is wrong.

/** One candle. A bar list is ordered by `time`, oldest first; loaded bars keep any further server fields. */
export interface Bar {
  /** Start of the bar's period, epoch milliseconds. */
  time: number;
  o: number;
  h: number;
  l: number;
  c: number;
  /** Server volume for loaded bars; for bars built from ticks, the number of tick updates seen. */
  v: number;
}

/** A `time` above this is epoch milliseconds; at or below it, seconds. */
const MILLISECONDS_FROM = 100_000_000_000;

/**
 * Whether the times of a reply are milliseconds. One reply has one unit, decided from its newest time: above
 * 10^11 it is milliseconds. A page of older bars (`before`, epoch ms) holds only times before `before`, so a
 * reply whose newest time would reach it when read as seconds is in milliseconds too: history from before
 * March 1973 is otherwise read as seconds and lands in the far future.
 */
function inMilliseconds(newest: number, before: number | undefined): boolean {
  if (newest > MILLISECONDS_FROM) return true;
  return before !== undefined && before > 0 && newest * 1000 >= before;
}

/**
 * The readable candles of a reply, times in epoch milliseconds, oldest first, in the reply's own list and
 * records. A record whose time is not a number from 0 up, or whose open, high, low or close is not a price above
 * zero (up to `PRICE_MAX`), is left out: it would break the price range and the indicators. High and low are
 * widened to hold open and close; an unreadable volume counts as 0. Records with equal times are all kept, in the
 * server's order; further server fields stay on the records.
 */
export function readCandles(list: unknown[], before?: number): Bar[] {
  let kept = 0;
  let newest = -Infinity;
  let ordered = true;
  let previous = -Infinity;
  // Whether a kept record was mended (high or low widened, volume replaced): the reply's columns no longer match.
  let mended = false;
  for (let i = 0; i < list.length; i++) {
    const raw = list[i];
    if (raw === null || typeof raw !== 'object') continue;
    const rec = raw as Record<string, unknown>;
    const t = numberOf(rec.time);
    if (!(t >= 0 && t < Infinity)) continue;
    const o = numberOf(rec.o);
    const h = numberOf(rec.h);
    const l = numberOf(rec.l);
    const c = numberOf(rec.c);
    if (!isDealPrice(o) || !isDealPrice(h) || !isDealPrice(l) || !isDealPrice(c)) continue;
    const v = numberOf(rec.v);
    rec.time = t;
    rec.o = o;
    rec.h = Math.max(h, o, c);
    rec.l = Math.min(l, o, c);
    rec.c = c;
    rec.v = v >= 0 && v < Infinity ? v : 0;
    if (rec.h !== h || rec.l !== l || rec.v !== v) mended = true;
    if (t > newest) newest = t;
    if (t < previous) ordered = false;
    previous = t;
    list[kept++] = rec;
  }
  const given = replyColumns.get(list);
  const seconds = !inMilliseconds(newest, before);
  if (given !== undefined && (mended || !ordered || kept !== list.length)) replyColumns.delete(list);
  else if (given !== undefined && seconds) for (let i = 0; i < kept; i++) given.time[i] *= 1000;
  list.length = kept;
  const bars = list as Bar[];
  if (seconds) for (let i = 0; i < kept; i++) bars[i].time *= 1000;
  // Stable: records with equal times keep their order.
  if (!ordered) bars.sort((a, b) => a.time - b.time);
  return bars;
}

// ---- large replies, read off the page's thread ----

/** A reply's candles as columns, in the reply's order; what the JSON reader made of each record, number for number. */
export interface CandleColumns {
  time: Float64Array;
  o: Float64Array;
  h: Float64Array;
  l: Float64Array;
  c: Float64Array;
  v: Float64Array;
}

/**
 * The candles of a reply text as columns, when every record is exactly `time`, `o`, `h`, `l`, `c` and `v`, all
 * numbers (the server's own writing); null for anything else (no JSON, no list, other members, texts), which
 * the page then reads itself. Runs inside the reader's worker from its own source text, so it uses nothing
 * from outside its body.
 */
export function candleColumnsOf(text: string): CandleColumns | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    // Not JSON: the page reads it itself and reports it.
    return null;
  }
  const list: unknown =
    typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed) && Object.prototype.hasOwnProperty.call(parsed, 'data')
      ? (parsed as { data: unknown }).data
      : parsed;
  if (!Array.isArray(list)) return null;
  const n = list.length;
  const cols: CandleColumns = {
    time: new Float64Array(n),
    o: new Float64Array(n),
    h: new Float64Array(n),
    l: new Float64Array(n),
    c: new Float64Array(n),
    v: new Float64Array(n),
  };
  for (let i = 0; i < n; i++) {
    const rec = list[i] as Record<string, unknown> | null;
    if (rec === null || typeof rec !== 'object' || Array.isArray(rec) || Object.keys(rec).length !== 6) return null;
    const { time, o, h, l, c, v } = rec;
    if (
      typeof time !== 'number' ||
      typeof o !== 'number' ||
      typeof h !== 'number' ||
      typeof l !== 'number' ||
      typeof c !== 'number' ||
      typeof v !== 'number'
    ) {
      return null;
    }
    cols.time[i] = time;
    cols.o[i] = o;
    cols.h[i] = h;
    cols.l[i] = l;
    cols.c[i] = c;
    cols.v[i] = v;
  }
  return cols;
}

// The columns a list of records was made from, kept with the list while `readCandles` leaves every record as it
// came (times in seconds scaled alike), for the indicators, which would otherwise copy the same columns out of
// the records again (see `takeReplyColumns`).
const replyColumns = new WeakMap<readonly unknown[], CandleColumns>();

/** The records of the columns, as the JSON reader would have made them, for `readCandles` to check. */
export function candleRecords(cols: CandleColumns): { time: number; o: number; h: number; l: number; c: number; v: number }[] {
  const { time, o, h, l, c, v } = cols;
  const n = time.length;
  const out = new Array<{ time: number; o: number; h: number; l: number; c: number; v: number }>(n);
  for (let i = 0; i < n; i++) out[i] = { time: time[i], o: o[i], h: h[i], l: l[i], c: c[i], v: v[i] };
  replyColumns.set(out, cols);
  return out;
}

/**
 * The columns the bars were read from, field for field as the bars were when read, handed over once (the taker
 * owns them and may write them); undefined when the bars were not read from columns or were changed in the
 * reading. The list's owner may since have changed its last bar or added bars: the taker checks.
 */
export function takeReplyColumns(bars: readonly Bar[]): CandleColumns | undefined {
  const given = replyColumns.get(bars);
  replyColumns.delete(bars);
  return given;
}
