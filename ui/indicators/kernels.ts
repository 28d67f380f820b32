// The series arithmetic on typed arrays, NaN marking a missing entry. The indicators run on these so that a
// calculation over a long bar list allocates a handful of arrays and never a value per bar; a plot leaves as
// a list with null for a missing entry (`toSeries`).
//
// Windows of identical values give that value exactly: running sums leave residues of a few ulps once larger
// values have passed through them, and a flat stretch must still meet the "all equal" and "zero
// denominator" rules of the indicators (Stochastic 100, CCI 0, DeMarker 0.5, …) instead of dividing residues.
import { takeReplyColumns } from '../session/candles';
import type { Bar } from '../session/types';
import type { Series } from './types';

export type F64 = Float64Array;

/** Moving-average methods in the order of the parameters dialog's choices. */
export const MA_METHODS = ['SMA', 'EMA', 'SMMA', 'LWMA'] as const;

/** Price sources in the order of the parameters dialog's choices; any other text yields the close. */
export const PRICE_SOURCES = ['close', 'open', 'high', 'low', 'median', 'typical', 'weighted'] as const;

/** A period is a whole number of at least 1; anything else yields missing entries only. */
export function isPeriod(n: number): boolean {
  return Number.isInteger(n) && n >= 1;
}

// Scratch arrays of a calculation. Fresh large typed arrays are costly out of all proportion (their memory
// is mapped and zeroed anew), and a calculation's intermediates never outlive it: plots leave as lists. So
// inside `withScratch` arrays come from a pool that is reused by the next calculation; outside it (the public
// series functions) every array is new. Pooled arrays hold old data: every kernel writes each entry.
const pool: F64[] = [];
let poolTop = 0;
let scratchDepth = 0;

/** An array of len entries, each of which the caller must write. */
export function alloc(len: number): F64 {
  if (scratchDepth === 0) return new Float64Array(len);
  let buf = pool[poolTop];
  if (buf === undefined || buf.length < len) {
    buf = new Float64Array(len);
    pool[poolTop] = buf;
  }
  poolTop++;
  return buf.length === len ? buf : buf.subarray(0, len);
}

/** Runs fn with pooled scratch arrays, all of which are free again once it returns. */
export function withScratch<T>(fn: () => T): T {
  const mark = poolTop;
  scratchDepth++;
  try {
    return fn();
  } finally {
    scratchDepth--;
    poolTop = mark;
  }
}

export function nanArray(len: number): F64 {
  return alloc(len).fill(NaN);
}

/**
 * The list form of a typed series, moved k bars later on the way (negative: earlier), so that shifted plots
 * cost no extra array; a k that is not a whole number leaves every entry missing, as a shift does.
 */
export function toSeries(values: F64, k = 0): Series {
  const len = values.length;
  const out: Series = new Array<number | null>(len);
  if (!Number.isInteger(k)) return out.fill(null);
  // Entries that a shift moves in from beyond either end are missing; the rest are copied in one pass.
  const from = k > 0 ? Math.min(k, len) : 0;
  const to = k < 0 ? Math.max(len + k, 0) : len;
  for (let i = 0; i < from; i++) out[i] = null;
  for (let i = from; i < to; i++) {
    const v = values[i - k];
    out[i] = v === v ? v : null;
  }
  for (let i = to; i < len; i++) out[i] = null;
  return out;
}

/** The bars' fields as typed arrays, one per field. */
export interface BarColumns {
  t: F64;
  o: F64;
  h: F64;
  l: F64;
  c: F64;
  v: F64;
}

// Reading a field of a bar record costs a pointer chase per bar (doubles in records are boxed), several times
// the arithmetic of an indicator; so the fields are copied out once per bar list and shared by every
// indicator evaluated over it. The list counts as unchanged under the same test as the result cache: the same
// array with the same length, end times and last bar; with only the last bar's prices or volume changed, its row
// is written anew. Kept per list, for as long as the list lives: the charts on show tick in turn, each
// working out its indicators over its own list, and one shared entry would copy a whole list out on every tick.
interface ColumnsMemo {
  count: number;
  first: number;
  probe: number[];
  cols: BarColumns;
}
const columnsMemo = new WeakMap<readonly Bar[], ColumnsMemo>();

export function barColumns(bars: readonly Bar[]): BarColumns {
  const len = bars.length;
  const m = columnsMemo.get(bars) ?? replyMemo(bars);
  if (m && m.count === len && len > 0) {
    const b = bars[len - 1];
    const p = m.probe;
    if (bars[0].time === m.first && b.time === p[0]) {
      if (b.o === p[1] && b.h === p[2] && b.l === p[3] && b.c === p[4] && b.v === p[5]) return m.cols;
      // A tick changed the forming bar in place: only its row is new. Columns live only while an indicator
      // is worked out (results copy what they keep), so the row is written over.
      const last = len - 1;
      const cols = m.cols;
      cols.o[last] = b.o;
      cols.h[last] = b.h;
      cols.l[last] = b.l;
      cols.c[last] = b.c;
      cols.v[last] = b.v;
      m.probe = [b.time, b.o, b.h, b.l, b.c, b.v];
      return cols;
    }
  }
  const cols: BarColumns = {
    t: new Float64Array(len),
    o: new Float64Array(len),
    h: new Float64Array(len),
    l: new Float64Array(len),
    c: new Float64Array(len),
    v: new Float64Array(len),
  };
  for (let i = 0; i < len; i++) {
    const b = bars[i];
    cols.t[i] = b.time;
    cols.o[i] = b.o;
    cols.h[i] = b.h;
    cols.l[i] = b.l;
    cols.c[i] = b.c;
    cols.v[i] = b.v;
  }
  if (len > 0) {
    const b = bars[len - 1];
    columnsMemo.set(bars, { count: len, first: bars[0].time, probe: [b.time, b.o, b.h, b.l, b.c, b.v], cols });
  }
  return cols;
}

/**
 * A page of bars read from columns (a large reply) comes with them: they are the memo's columns as they were when
 * read, and the memo's own test then sees whether the list has changed since.
 */
function replyMemo(bars: readonly Bar[]): ColumnsMemo | undefined {
  const given = takeReplyColumns(bars);
  const len = given === undefined ? 0 : given.time.length;
  if (given === undefined || len === 0 || len !== bars.length) return undefined;
  const last = len - 1;
  const cols: BarColumns = { t: given.time, o: given.o, h: given.h, l: given.l, c: given.c, v: given.v };
  const probe = [cols.t[last], cols.o[last], cols.h[last], cols.l[last], cols.c[last], cols.v[last]];
  const m: ColumnsMemo = { count: len, first: cols.t[0], probe, cols };
  columnsMemo.set(bars, m);
  return m;
}

/**
 * The price series of a source over the bars. Shared column arrays may come back for the plain fields;
 * like every input here they are never written to.
 */
export function priceF(bars: readonly Bar[], source: string): F64 {
  const { o, h, l, c } = barColumns(bars);
  const len = bars.length;
  switch (source) {
    case 'open':
      return o;
    case 'high':
      return h;
    case 'low':
      return l;
    case 'median': {
      const out = alloc(len);
      for (let i = 0; i < len; i++) out[i] = (h[i] + l[i]) / 2;
      return out;
    }
    case 'typical': {
      const out = alloc(len);
      for (let i = 0; i < len; i++) out[i] = (h[i] + l[i] + c[i]) / 3;
      return out;
    }
    case 'weighted': {
      const out = alloc(len);
      for (let i = 0; i < len; i++) out[i] = (h[i] + l[i] + 2 * c[i]) / 4;
      return out;
    }
    default:
      return c;
  }
}

// How often the running sum of smaF is added up afresh: at every index that is a multiple of this. Rounding
// cannot build up over a long history, and the average at a bar depends on no bar before the last such index
// less a period, so that the newest value can be worked out over the list's tail alone (`smaTailStart`).
const SMA_RESYNC = 256;

/**
 * Simple average; a missing entry restarts the window. The sum runs on from window to window and is added up
 * afresh at every multiple of SMA_RESYNC.
 */
export function smaF(src: F64, n: number): F64 {
  const len = src.length;
  if (!isPeriod(n)) return nanArray(len);
  const out = alloc(len);
  let sum = 0;
  let run = 0;
  let same = 0; // length of the run of identical values ending at i
  let prev = NaN;
  for (let i = 0; i < len; i++) {
    const v = src[i];
    if (v !== v) {
      sum = 0;
      run = 0;
      same = 0;
      prev = NaN;
      out[i] = NaN;
      continue;
    }
    sum += v;
    same = v === prev ? same + 1 : 1;
    prev = v;
    if (run === n) {
      if (i % SMA_RESYNC === 0) {
        sum = 0;
        for (let k = i - n + 1; k <= i; k++) sum += src[k];
      } else {
        sum -= src[i - n];
      }
      out[i] = same >= n ? v : sum / n;
    } else {
      run++;
      out[i] = run < n ? NaN : same >= n ? v : sum / n;
    }
  }
  return out;
}

/**
 * The first index of a series from which smaF over the series' tail gives, at `last`, the value smaF gives over
 * the whole series; 0 when it needs the whole. A multiple of SMA_RESYNC, so that the tail adds its sum up
 * afresh where the whole does, at least a period before the last of those points, so that the window, the run
 * of present values and the run of equal values read there are the same.
 */
export function smaTailStart(n: number, last: number): number {
  if (!isPeriod(n)) return 0;
  const sync = Math.floor(last / SMA_RESYNC) * SMA_RESYNC;
  return Math.max(0, Math.floor((sync - n) / SMA_RESYNC) * SMA_RESYNC);
}

/**
 * Exponential average seeded with the plain mean of the first n present values; missing entries are skipped
 * and leave the average as it is.
 */
export function emaF(src: F64, n: number, factor: number = 2 / (n + 1)): F64 {
  const len = src.length;
  if (!isPeriod(n)) return nanArray(len);
  const out = alloc(len);
  let avg = NaN;
  let seeded = false;
  let seedSum = 0;
  let seedCount = 0;
  let seedFirst = NaN;
  let seedFlat = true;
  for (let i = 0; i < len; i++) {
    const v = src[i];
    if (v !== v || !seeded) out[i] = NaN;
    if (v !== v) continue;
    if (seeded) {
      avg = avg + factor * (v - avg);
      out[i] = avg;
      continue;
    }
    if (seedCount === 0) seedFirst = v;
    else if (v !== seedFirst) seedFlat = false;
    seedSum += v;
    seedCount++;
    if (seedCount === n) {
      avg = seedFlat ? seedFirst : seedSum / n;
      seeded = true;
      out[i] = avg;
    }
  }
  return out;
}

export function smmaF(src: F64, n: number): F64 {
  return emaF(src, n, 1 / n);
}

// How often the running weighted sum of lwma is added up afresh, so that rounding cannot build up over a
// long history; the cost is n additions per this many bars.
const LWMA_RESYNC = 256;

/** Linear weighted average: the newest value weighs n, the oldest 1; a missing entry in the window misses. */
export function lwmaF(src: F64, n: number): F64 {
  const len = src.length;
  const out = nanArray(len);
  if (!isPeriod(n)) return out;
  const wsum = (n * (n + 1)) / 2;
  let run = 0; // present entries in a row ending at i
  let same = 0;
  let plain = 0; // sum of the window's values
  let weighted = 0; // sum of value × weight over the window
  let sinceSync = 0;
  for (let i = 0; i < len; i++) {
    const v = src[i];
    if (v !== v) {
      run = 0;
      same = 0;
      continue;
    }
    run++;
    same = run > 1 && v === src[i - 1] ? same + 1 : 1;
    if (run < n) continue;
    if (run === n || sinceSync >= LWMA_RESYNC) {
      plain = 0;
      weighted = 0;
      for (let k = 0; k < n; k++) {
        const x = src[i - k];
        plain += x;
        weighted += x * (n - k);
      }
      sinceSync = 0;
      run = n;
    } else {
      // Every value of the old window loses one unit of weight, the leaving one drops to 0, v enters at n.
      weighted = weighted - plain + n * v;
      plain = plain + v - src[i - n];
      sinceSync++;
      run = n;
    }
    out[i] = same >= n ? v : weighted / wsum;
  }
  return out;
}

/** "EMA", "SMMA", "LWMA" as named; any other text, "SMA" among them, the simple average. */
export function movingAverageF(src: F64, n: number, method: string): F64 {
  switch (method) {
    case 'EMA':
      return emaF(src, n);
    case 'SMMA':
      return smmaF(src, n);
    case 'LWMA':
      return lwmaF(src, n);
    default:
      return smaF(src, n);
  }
}

/** `smaTailStart` for the simple average; the others carry every earlier value along: 0. */
export function movingAverageTailStart(n: number, method: string, last: number): number {
  return method === 'EMA' || method === 'SMMA' || method === 'LWMA' ? 0 : smaTailStart(n, last);
}

// How often the running sums of stdDevF are added up afresh around a new reference value.
const STDDEV_RESYNC = 64;

/**
 * Population deviation of the window ending at i around the caller's mean at i. The window's sums run on
 * from bar to bar, taken around a recent reference value so that squaring prices far from zero loses no
 * digits: Σ(x − m)² = Σ(x − r)² − 2(m − r)Σ(x − r) + n(m − r)².
 */
export function stdDevF(src: F64, mean: F64, n: number): F64 {
  const len = src.length;
  if (!isPeriod(n)) return nanArray(len);
  const out = alloc(len);
  let run = 0;
  let same = 0;
  let ref = 0;
  let s1 = 0;
  let s2 = 0;
  let sinceSync = 0;
  for (let i = 0; i < len; i++) {
    const v = src[i];
    if (v !== v) {
      run = 0;
      same = 0;
      out[i] = NaN;
      continue;
    }
    run++;
    same = run > 1 && v === src[i - 1] ? same + 1 : 1;
    if (run < n) {
      out[i] = NaN;
      continue;
    }
    if (run === n || sinceSync >= STDDEV_RESYNC) {
      ref = v;
      s1 = 0;
      s2 = 0;
      for (let k = i - n + 1; k <= i; k++) {
        const d = src[k] - ref;
        s1 += d;
        s2 += d * d;
      }
      sinceSync = 0;
    } else {
      const dIn = v - ref;
      const dOut = src[i - n] - ref;
      s1 += dIn - dOut;
      s2 += dIn * dIn - dOut * dOut;
      sinceSync++;
    }
    run = n;
    const m = mean[i];
    if (m !== m) {
      out[i] = NaN;
      continue;
    }
    if (same >= n) {
      // n equal values: the deviation is exactly their distance from the mean (0 around their own average).
      out[i] = Math.abs(v - m);
      continue;
    }
    const dm = m - ref;
    const ss = s2 - 2 * dm * s1 + n * dm * dm;
    out[i] = ss > 0 ? Math.sqrt(ss / n) : 0;
  }
  return out;
}

/** Capacity of a ring that holds up to n + 1 indices: the next power of two (bounded by the series). */
function ringCapacity(n: number, len: number): number {
  let cap = 1;
  while (cap < n + 1 && cap < len + 1) cap <<= 1;
  return cap;
}

/**
 * Rolling maximum of the window ending at i, through a monotonic queue of indices (each entry is pushed and
 * dropped once). Missing entries are left out of the window; a window without a present entry misses.
 */
export function highestF(src: F64, n: number): F64 {
  const len = src.length;
  if (!isPeriod(n)) return nanArray(len);
  const out = alloc(len);
  const mask = ringCapacity(n, len) - 1;
  const queue = new Int32Array(mask + 1);
  let head = 0;
  let tail = 0;
  for (let i = 0; i < len; i++) {
    const v = src[i];
    if (v === v) {
      while (tail !== head && src[queue[(tail - 1) & mask]] <= v) tail--;
      queue[tail & mask] = i;
      tail++;
    }
    if (tail !== head && queue[head & mask] <= i - n) head++;
    out[i] = i >= n - 1 && tail !== head ? src[queue[head & mask]] : NaN;
  }
  return out;
}

/** Rolling minimum; the mirror of highestF. */
export function lowestF(src: F64, n: number): F64 {
  const len = src.length;
  if (!isPeriod(n)) return nanArray(len);
  const out = alloc(len);
  const mask = ringCapacity(n, len) - 1;
  const queue = new Int32Array(mask + 1);
  let head = 0;
  let tail = 0;
  for (let i = 0; i < len; i++) {
    const v = src[i];
    if (v === v) {
      while (tail !== head && src[queue[(tail - 1) & mask]] >= v) tail--;
      queue[tail & mask] = i;
      tail++;
    }
    if (tail !== head && queue[head & mask] <= i - n) head++;
    out[i] = i >= n - 1 && tail !== head ? src[queue[head & mask]] : NaN;
  }
  return out;
}

export function diffF(a: F64, b: F64): F64 {
  const len = a.length;
  const out = alloc(len);
  for (let i = 0; i < len; i++) out[i] = a[i] - b[i];
  return out;
}
