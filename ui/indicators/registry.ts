// The built-in indicators: what the terminal computes itself from a chart's bars. The table order is the
// order of the Navigator's entries inside each group.
import type { Bar } from '../session/types';
import { FIELD_BUILDERS as F, makeLevel, makePlot, numParam, shortestNumber as num, strParam } from './fields';
import {
  alloc,
  barColumns,
  diffF,
  emaF,
  highestF,
  isPeriod,
  lowestF,
  movingAverageF,
  nanArray,
  priceF,
  smaF,
  smmaF,
  stdDevF,
  toSeries,
  PRICE_SOURCES,
  type F64,
} from './kernels';
import type { CalcOutput, IndicatorDefinition, Params, Plot, Series, Shape } from './types';

// The builders and readers of parameters and records, importable from the registry as well.
export { FIELD_BUILDERS, makeLevel, makePlot, numParam, strParam } from './fields';

/** Group names in the order of the Navigator's folders. */
export const INDICATOR_GROUPS = ['Trend', 'Oscillators', 'Volumes', 'Bill Williams'] as const;

/** A plot of a typed series, moved `shift` bars later on the way (see `shiftSeries`). */
function plot(title: string, values: F64, color: string, style?: string, colors?: string[], shift = 0): Plot {
  return makePlot(title, toSeries(values, shift), color, style, colors);
}

/** The merged parameter's source series ("price" field). */
function src(bars: readonly Bar[], p: Params, source = strParam(p, 'price')): F64 {
  return priceF(bars, source);
}

function ma(values: F64, p: Params, periodKey = 'period'): F64 {
  return movingAverageF(values, numParam(p, periodKey), strParam(p, 'method'));
}

function trueRange(bars: readonly Bar[], firstIsRange: boolean): F64 {
  const { h, l, c } = barColumns(bars);
  const len = bars.length;
  const out = alloc(len);
  if (len > 0) out[0] = firstIsRange ? h[0] - l[0] : NaN;
  for (let t = 1; t < len; t++) {
    const pc = c[t - 1];
    let tr = h[t] - l[t];
    const a = Math.abs(h[t] - pc);
    const b = Math.abs(l[t] - pc);
    if (a > tr) tr = a;
    if (b > tr) tr = b;
    out[t] = tr;
  }
  return out;
}

/** Middle of the highest high and lowest low of p bars, missing while the window is incomplete. */
function midRange(high: F64, low: F64, p: number): F64 {
  const hh = highestF(high, p);
  const ll = lowestF(low, p);
  const len = high.length;
  const out = alloc(len);
  for (let i = 0; i < len; i++) out[i] = (hh[i] + ll[i]) / 2;
  return out;
}

function parabolicSar(bars: readonly Bar[], step: number, max: number): F64 {
  const len = bars.length;
  const out = nanArray(len);
  if (len < 3) return out;
  const { h, l, c } = barColumns(bars);
  let long = c[1] >= c[0];
  let af = step;
  let ep = long ? h[0] : l[0];
  let sar = long ? l[0] : h[0];
  for (let t = 1; t < len; t++) {
    const back2 = t < 2 ? 0 : t - 2;
    sar = sar + af * (ep - sar);
    if (long) {
      if (l[t - 1] < sar) sar = l[t - 1];
      if (l[back2] < sar) sar = l[back2];
      if (l[t] < sar) {
        long = false;
        sar = ep;
        ep = l[t];
        af = step;
      } else if (h[t] > ep) {
        ep = h[t];
        af = Math.min(max, af + step);
      }
    } else {
      if (h[t - 1] > sar) sar = h[t - 1];
      if (h[back2] > sar) sar = h[back2];
      if (h[t] > sar) {
        long = true;
        sar = ep;
        ep = h[t];
        af = step;
      } else if (l[t] < ep) {
        ep = l[t];
        af = Math.min(max, af + step);
      }
    }
    out[t] = sar;
  }
  return out;
}

function adx(bars: readonly Bar[], p: number): { adx: F64; plus: F64; minus: F64 } {
  const len = bars.length;
  const { h, l } = barColumns(bars);
  const pdm = nanArray(len);
  const mdm = nanArray(len);
  for (let t = 1; t < len; t++) {
    const up = h[t] - h[t - 1];
    const down = l[t - 1] - l[t];
    pdm[t] = up > down && up > 0 ? up : 0;
    mdm[t] = down > up && down > 0 ? down : 0;
  }
  const sp = smmaF(pdm, p);
  const sm = smmaF(mdm, p);
  const st = smmaF(trueRange(bars, false), p);
  const plus = nanArray(len);
  const minus = nanArray(len);
  const dx = nanArray(len);
  for (let t = 0; t < len; t++) {
    const tr = st[t];
    if (tr !== tr || tr === 0) continue;
    const a = sp[t];
    const b = sm[t];
    if (a === a) plus[t] = (100 * a) / tr;
    if (b === b) minus[t] = (100 * b) / tr;
    const pd = plus[t];
    const md = minus[t];
    const sum = pd + md;
    if (sum === sum && sum !== 0) dx[t] = (100 * Math.abs(pd - md)) / sum;
  }
  return { adx: smmaF(dx, p), plus, minus };
}

function rsi(values: F64, p: number): Series {
  const len = values.length;
  const gain = alloc(len);
  const loss = alloc(len);
  if (len > 0) gain[0] = loss[0] = NaN;
  for (let t = 1; t < len; t++) {
    const d = values[t] - values[t - 1];
    gain[t] = d > 0 ? d : 0;
    loss[t] = d < 0 ? -d : 0;
  }
  const ag = smmaF(gain, p);
  const al = smmaF(loss, p);
  const out: Series = new Array<number | null>(len);
  for (let t = 0; t < len; t++) {
    const g = ag[t];
    const l = al[t];
    out[t] = g !== g || l !== l ? null : l === 0 ? 100 : 100 - 100 / (1 + g / l);
  }
  return out;
}

function stochastic(bars: readonly Bar[], k: number, d: number, slow: number): { main: F64; signal: F64 } {
  const len = bars.length;
  const { h, l, c } = barColumns(bars);
  const hh = highestF(h, k);
  const ll = lowestF(l, k);
  const num = alloc(len);
  const den = alloc(len);
  for (let t = 0; t < len; t++) {
    num[t] = c[t] - ll[t];
    den[t] = hh[t] - ll[t];
  }
  const sn = smaF(num, slow);
  const sd = smaF(den, slow);
  const main = nanArray(len);
  for (let t = 0; t < len; t++) {
    const a = sn[t];
    const b = sd[t];
    if (a !== a || b !== b) continue;
    main[t] = b === 0 ? 100 : (100 * a) / b;
  }
  return { main, signal: smaF(main, d) };
}

/**
 * CCI in one pass over the bars. The source value of each bar is worked out as priceF does and kept only in
 * a ring that holds the window, so no full-length price list is written and read back. The simple average
 * runs as in smaF (the same sums in the same order, the same restart at a missing entry, the exact value of a
 * window of equal values). The mean deviation rescans the window around each bar's mean, which moves, so no
 * running sum can carry it; two neighbouring bars are rescanned together, so that each value is read once
 * for both. Each bar's sum still takes its terms in the order of a rescan of its own window (four partial
 * sums, then the rest), so an all-zero window sums to exactly 0 and every result is that of a plain rescan.
 */
function cci(bars: readonly Bar[], source: string, p: number): Series {
  const len = bars.length;
  const out: Series = new Array<number | null>(len);
  if (!isPeriod(p)) return out.fill(null);
  const { o, h, l, c } = barColumns(bars);
  const kind = priceKind(source);
  let size = 1;
  while (size < p + 1) size <<= 1;
  const mask = size - 1;
  // Each value is stored twice, size slots apart, so that the p + 1 values that two neighbouring windows
  // span read as one unbroken stretch ending at slot (t & mask) + size.
  const ring = new Float64Array(size * 2);
  const quads = p - (p % 4);
  let sum = 0;
  let run = 0;
  let same = 0;
  let prev = NaN;
  // A bar whose mean is known but whose deviation waits for the next bar, to be rescanned with it.
  let pending = -1;
  let pendingMean = 0;
  let pendingValue = 0;
  for (let t = 0; t < len; t++) {
    const v =
      kind === 0 ? c[t]
      : kind === 1 ? o[t]
      : kind === 2 ? h[t]
      : kind === 3 ? l[t]
      : kind === 4 ? (h[t] + l[t]) / 2
      : kind === 5 ? (h[t] + l[t] + c[t]) / 3
      : (h[t] + l[t] + 2 * c[t]) / 4;
    let mt = NaN;
    const at = t & mask;
    if (v !== v) {
      sum = 0;
      run = 0;
      same = 0;
      prev = NaN;
    } else {
      const leaving = ring[(t - p) & mask];
      ring[at] = v;
      ring[at + size] = v;
      sum += v;
      same = v === prev ? same + 1 : 1;
      prev = v;
      if (run === p) sum -= leaving;
      else run++;
      if (run === p) mt = same >= p ? v : sum / p;
    }
    if (mt !== mt) {
      if (pending >= 0) {
        const md = absDeviation(ring, ((pending & mask) + size) - p + 1, (pending & mask) + size, pendingMean) / p;
        out[pending] = md === 0 ? 0 : (pendingValue - pendingMean) / (0.015 * md);
        pending = -1;
      }
      out[t] = null;
      continue;
    }
    if (pending < 0) {
      pending = t;
      pendingMean = mt;
      pendingValue = v;
      continue;
    }
    // Bars t − 1 (mean m0) and t (mean m1): the window of t − 1 starts at `from`, that of t one slot later.
    const m0 = pendingMean;
    const m1 = mt;
    const from = at + size - p;
    let a0 = 0;
    let b0 = 0;
    let c0 = 0;
    let d0 = 0;
    let a1 = 0;
    let b1 = 0;
    let c1 = 0;
    let d1 = 0;
    if (quads > 0) {
      a0 += Math.abs(ring[from] - m0);
      b0 += Math.abs(ring[from + 1] - m0);
      c0 += Math.abs(ring[from + 2] - m0);
      d0 += Math.abs(ring[from + 3] - m0);
      a1 += Math.abs(ring[from + 1] - m1);
      b1 += Math.abs(ring[from + 2] - m1);
      c1 += Math.abs(ring[from + 3] - m1);
      for (let k = from + 4, end = from + quads; k < end; k += 4) {
        const x0 = ring[k];
        const x1 = ring[k + 1];
        const x2 = ring[k + 2];
        const x3 = ring[k + 3];
        a0 += Math.abs(x0 - m0);
        b0 += Math.abs(x1 - m0);
        c0 += Math.abs(x2 - m0);
        d0 += Math.abs(x3 - m0);
        d1 += Math.abs(x0 - m1);
        a1 += Math.abs(x1 - m1);
        b1 += Math.abs(x2 - m1);
        c1 += Math.abs(x3 - m1);
      }
      d1 += Math.abs(ring[from + quads] - m1);
    }
    for (let k = from + quads, end = from + p; k < end; k++) a0 += Math.abs(ring[k] - m0);
    for (let k = from + quads + 1, end = from + p; k <= end; k++) a1 += Math.abs(ring[k] - m1);
    const md0 = (a0 + b0 + (c0 + d0)) / p;
    const md1 = (a1 + b1 + (c1 + d1)) / p;
    out[pending] = md0 === 0 ? 0 : (pendingValue - m0) / (0.015 * md0);
    out[t] = md1 === 0 ? 0 : (v - m1) / (0.015 * md1);
    pending = -1;
  }
  if (pending >= 0) {
    const last = (pending & mask) + size;
    const md = absDeviation(ring, last - p + 1, last, pendingMean) / p;
    out[pending] = md === 0 ? 0 : (pendingValue - pendingMean) / (0.015 * md);
  }
  return out;
}

/**
 * The sum of |x[j] − m| over j = from … last, taken in the order of the paired rescan in `cci`: four partial
 * sums over the first whole groups of four, then the rest one by one.
 */
function absDeviation(x: F64, from: number, last: number, m: number): number {
  let a = 0;
  let b = 0;
  let c = 0;
  let d = 0;
  let j = from;
  for (const end = last - 3; j <= end; j += 4) {
    a += Math.abs(x[j] - m);
    b += Math.abs(x[j + 1] - m);
    c += Math.abs(x[j + 2] - m);
    d += Math.abs(x[j + 3] - m);
  }
  for (; j <= last; j++) a += Math.abs(x[j] - m);
  return a + b + (c + d);
}

/** A price source as the number under which `cci` computes it inline; any other text is the close (0). */
function priceKind(source: string): number {
  const k = PRICE_SOURCES.indexOf(source as (typeof PRICE_SOURCES)[number]);
  return k < 0 ? 0 : k;
}

function momentum(values: F64, p: number): Series {
  const len = values.length;
  const out: Series = new Array<number | null>(len).fill(null);
  if (!isPeriod(p)) return out;
  for (let t = p; t < len; t++) {
    const m = (values[t] / values[t - p]) * 100;
    // A base of 0 gives ±Infinity or NaN: missing, like a bar without a price (bad data).
    if (m - m === 0) out[t] = m;
  }
  return out;
}

function williams(bars: readonly Bar[], p: number): Series {
  const len = bars.length;
  const cols = barColumns(bars);
  const hh = highestF(cols.h, p);
  const ll = lowestF(cols.l, p);
  const c = cols.c;
  const out: Series = new Array<number | null>(len);
  for (let t = 0; t < len; t++) {
    const h = hh[t];
    const l = ll[t];
    const r = h !== h ? NaN : h === l ? -50 : (-100 * (h - c[t])) / (h - l);
    out[t] = r === r ? r : null; // a bar without a close or low (bad data) is a gap, not NaN
  }
  return out;
}

/**
 * DeMarker in one pass. The two simple averages of the upward and downward moves run as in smaF (the same sums
 * in the same order, the exact value of a window of equal moves); a move that leaves the window is worked out
 * again from the bars, by the same expression, instead of being kept in a list.
 */
function deMarker(bars: readonly Bar[], p: number): Series {
  const len = bars.length;
  const out: Series = new Array<number | null>(len);
  if (!isPeriod(p)) return out.fill(null);
  const { h, l } = barColumns(bars);
  if (len > 0) out[0] = null;
  let upSum = 0;
  let downSum = 0;
  let run = 0;
  let upSame = 0;
  let downSame = 0;
  let prevUp = NaN;
  let prevDown = NaN;
  for (let t = 1; t < len; t++) {
    const du = h[t] - h[t - 1];
    const dd = l[t - 1] - l[t];
    const up = du > 0 ? du : 0;
    const down = dd > 0 ? dd : 0;
    upSum += up;
    downSum += down;
    upSame = up === prevUp ? upSame + 1 : 1;
    downSame = down === prevDown ? downSame + 1 : 1;
    prevUp = up;
    prevDown = down;
    if (run === p) {
      const r = t - p;
      const lu = h[r] - h[r - 1];
      const ld = l[r - 1] - l[r];
      upSum -= lu > 0 ? lu : 0;
      downSum -= ld > 0 ? ld : 0;
    } else if (++run < p) {
      out[t] = null;
      continue;
    }
    const a = upSame >= p ? up : upSum / p;
    const b = downSame >= p ? down : downSum / p;
    const sum = a + b;
    out[t] = sum === 0 ? 0.5 : a / sum;
  }
  return out;
}

function onBalanceVolume(bars: readonly Bar[]): F64 {
  const len = bars.length;
  const { c, v } = barColumns(bars);
  const out = alloc(len);
  let obv = 0;
  if (len > 0) out[0] = 0;
  for (let t = 1; t < len; t++) {
    if (c[t] > c[t - 1]) obv += v[t];
    else if (c[t] < c[t - 1]) obv -= v[t];
    out[t] = obv;
  }
  return out;
}

/**
 * Money flow over the last p bars, kept as running sums. A bar's side comes from its typical price against
 * the previous one, not from the sign of its flow, which a negative price (seen on oil) would turn over. The
 * number of non-zero flows on each side is counted too, so that a side whose flows have all left the window
 * is exactly 0 rather than a residue.
 */
function moneyFlow(bars: readonly Bar[], p: number): Series {
  const len = bars.length;
  const out: Series = new Array<number | null>(len).fill(null);
  if (!isPeriod(p)) return out;
  const tp = priceF(bars, 'typical');
  const v = barColumns(bars).v;
  const flow = alloc(len);
  const side = alloc(len); // 1 rising typical price, −1 falling, 0 neither (or a flow of 0)
  if (len > 0) flow[0] = side[0] = 0;
  for (let j = 1; j < len; j++) {
    const f = tp[j] * v[j];
    flow[j] = f;
    side[j] = f === 0 || f !== f ? 0 : tp[j] > tp[j - 1] ? 1 : tp[j] < tp[j - 1] ? -1 : 0;
  }
  let pos = 0;
  let neg = 0;
  let posCount = 0;
  let negCount = 0;
  for (let t = 1; t < len; t++) {
    const s = side[t];
    if (s > 0) {
      pos += flow[t];
      posCount++;
    } else if (s < 0) {
      neg += flow[t];
      negCount++;
    }
    const r = t - p;
    if (r >= 1) {
      const g = side[r];
      if (g > 0) {
        pos -= flow[r];
        posCount--;
      } else if (g < 0) {
        neg -= flow[r];
        negCount--;
      }
    }
    if (t >= p) {
      const n = negCount === 0 ? 0 : neg;
      out[t] = n === 0 ? 100 : 100 - 100 / (1 + (posCount === 0 ? 0 : pos) / n);
    }
  }
  return out;
}

function fractals(bars: readonly Bar[], color: string): Shape[] {
  const { t: times, h, l } = barColumns(bars);
  const shapes: Shape[] = [];
  for (let r = 2; r < bars.length - 2; r++) {
    const hr = h[r];
    const lr = l[r];
    const isUp = hr > h[r - 2] && hr > h[r - 1] && hr > h[r + 1] && hr > h[r + 2];
    const isDown = lr < l[r - 2] && lr < l[r - 1] && lr < l[r + 1] && lr < l[r + 2];
    if (!isUp && !isDown) continue;
    const time = times[r];
    if (isUp) {
      shapes.push({ bar: r, time, title: 'Up', style: 'triangledown', location: 'abovebar', color, text: '', high: hr, low: lr });
    }
    if (isDown) {
      shapes.push({ bar: r, time, title: 'Down', style: 'triangleup', location: 'belowbar', color, text: '', high: hr, low: lr });
    }
  }
  return shapes;
}

/**
 * The Awesome Oscillator, sma(median, 5) − sma(median, 34), or with `accelerated` the Accelerator, the AO less
 * its own 5-bar simple average, as a histogram whose columns take the `down` colour where the value fell from
 * a present previous value. One pass over the bars writes the plot's lists directly. Each average follows
 * smaF step by step (the same sums in the same order, the same restart at a missing entry, the exact value of
 * a window of equal values), so the numbers are those of the separate series operations.
 */
function awesomePlot(bars: readonly Bar[], accelerated: boolean, title: string, up: string, down: string): Plot {
  const len = bars.length;
  const { h, l } = barColumns(bars);
  const med = alloc(len);
  const ao = accelerated ? alloc(len) : med;
  const values = new Array<number | null>(len);
  const colors = new Array<string>(len);
  // The two averages of the median share their run of present values (capped at 34) and of equal values.
  let run = 0;
  let same = 0;
  let prevMed = NaN;
  let sum5 = 0;
  let sum34 = 0;
  // The Accelerator's average of the AO.
  let aoRun = 0;
  let aoSame = 0;
  let prevAo = NaN;
  let aoSum = 0;
  let last = NaN;
  for (let i = 0; i < len; i++) {
    const m = (h[i] + l[i]) / 2;
    med[i] = m;
    let x = NaN;
    if (m !== m) {
      run = 0;
      same = 0;
      prevMed = NaN;
      sum5 = 0;
      sum34 = 0;
    } else {
      sum5 += m;
      sum34 += m;
      same = m === prevMed ? same + 1 : 1;
      prevMed = m;
      if (run >= 5) sum5 -= med[i - 5];
      if (run >= 34) sum34 -= med[i - 34];
      else run++;
      if (run >= 34) x = (same >= 5 ? m : sum5 / 5) - (same >= 34 ? m : sum34 / 34);
    }
    if (accelerated) {
      ao[i] = x;
      if (x !== x) {
        aoRun = 0;
        aoSame = 0;
        prevAo = NaN;
        aoSum = 0;
      } else {
        aoSum += x;
        aoSame = x === prevAo ? aoSame + 1 : 1;
        prevAo = x;
        if (aoRun === 5) aoSum -= ao[i - 5];
        else aoRun++;
        x = aoRun < 5 ? NaN : x - (aoSame >= 5 ? x : aoSum / 5);
      }
    }
    values[i] = x === x ? x : null;
    colors[i] = x < last ? down : up; // false whenever either is missing (NaN)
    last = x;
  }
  return makePlot(title, values, up, 'histogram', colors);
}

const levels = (...prices: number[]) => prices.map((p) => makeLevel(p));

const UP_DOWN_FIELDS = [F.color('#26a69a', 'color', 'Up'), F.color('#ef5350', 'color2', 'Down')];

export const INDICATORS: readonly IndicatorDefinition[] = [
  {
    id: 'ma',
    name: 'Moving Average',
    group: 'Trend',
    overlay: true,
    fields: [F.period(20), F.shift(), F.method('SMA'), F.price('close'), F.color('#f5a623')],
    title: (p) => `MA(${num(p.period)})`,
    calc: (bars, p) => ({
      plots: [plot('MA', ma(src(bars, p), p), strParam(p, 'color'), 'line', undefined, numParam(p, 'shift'))],
    }),
  },
  {
    id: 'bands',
    name: 'Bollinger Bands',
    group: 'Trend',
    overlay: true,
    fields: [
      F.period(20),
      { k: 'dev', label: 'Deviations', kind: 'float', def: 2, step: 0.1 },
      F.shift(),
      F.price('close'),
      F.color('#26a69a'),
    ],
    title: (p) => `Bands(${num(p.period)},${num(p.dev)})`,
    calc: (bars, p) => {
      const n = numParam(p, 'period');
      const dev = numParam(p, 'dev');
      const k = numParam(p, 'shift');
      const color = strParam(p, 'color');
      const s = src(bars, p);
      const mid = smaF(s, n);
      const sd = stdDevF(s, mid, n);
      const upper = alloc(s.length);
      const lower = alloc(s.length);
      for (let i = 0; i < s.length; i++) {
        upper[i] = mid[i] + dev * sd[i];
        lower[i] = mid[i] - dev * sd[i];
      }
      return {
        plots: [
          plot('Middle', mid, color, 'line', undefined, k),
          plot('Upper', upper, color, 'line', undefined, k),
          plot('Lower', lower, color, 'line', undefined, k),
        ],
      };
    },
  },
  {
    id: 'envelopes',
    name: 'Envelopes',
    group: 'Trend',
    overlay: true,
    fields: [
      F.period(14),
      { k: 'dev', label: 'Deviation %', kind: 'float', def: 0.1, step: 0.01 },
      F.shift(),
      F.method('SMA'),
      F.price('close'),
      F.color('#2962FF', 'color', 'Upper'),
      F.color('#ef5350', 'color2', 'Lower'),
    ],
    title: (p) => `Env(${num(p.period)},${num(p.dev)}%)`,
    calc: (bars, p) => {
      const base = ma(src(bars, p), p);
      const k = numParam(p, 'shift');
      const r = numParam(p, 'dev') / 100;
      const upper = alloc(base.length);
      const lower = alloc(base.length);
      for (let i = 0; i < base.length; i++) {
        upper[i] = base[i] * (1 + r);
        lower[i] = base[i] * (1 - r);
      }
      return {
        plots: [
          plot('Upper', upper, strParam(p, 'color'), 'line', undefined, k),
          plot('Lower', lower, strParam(p, 'color2'), 'line', undefined, k),
        ],
      };
    },
  },
  {
    id: 'sar',
    name: 'Parabolic SAR',
    group: 'Trend',
    overlay: true,
    fields: [
      { k: 'step', label: 'Step', kind: 'float', def: 0.02, step: 0.01 },
      { k: 'max', label: 'Maximum', kind: 'float', def: 0.2, step: 0.01 },
      F.color('#e0e0e0'),
    ],
    title: (p) => `SAR(${num(p.step)},${num(p.max)})`,
    calc: (bars, p) => ({
      plots: [
        plot('SAR', parabolicSar(bars, numParam(p, 'step'), numParam(p, 'max')), strParam(p, 'color'), 'circles'),
      ],
    }),
  },
  {
    id: 'ichimoku',
    name: 'Ichimoku Kinko Hyo',
    group: 'Trend',
    overlay: true,
    fields: [
      { k: 'tenkan', label: 'Tenkan-sen', kind: 'int', def: 9, min: 1 },
      { k: 'kijun', label: 'Kijun-sen', kind: 'int', def: 26, min: 1 },
      { k: 'senkou', label: 'Senkou Span B', kind: 'int', def: 52, min: 1 },
    ],
    title: (p) => `Ichimoku(${num(p.tenkan)},${num(p.kijun)},${num(p.senkou)})`,
    calc: (bars, p) => {
      const kijun = numParam(p, 'kijun');
      const high = priceF(bars, 'high');
      const low = priceF(bars, 'low');
      const tenkanLine = midRange(high, low, numParam(p, 'tenkan'));
      const kijunLine = midRange(high, low, kijun);
      const spanA = alloc(bars.length);
      for (let i = 0; i < bars.length; i++) spanA[i] = (tenkanLine[i] + kijunLine[i]) / 2;
      return {
        plots: [
          plot('Tenkan-sen', tenkanLine, '#ef5350'),
          plot('Kijun-sen', kijunLine, '#2962FF'),
          plot('Senkou Span A', spanA, '#f4a460', 'line', undefined, kijun),
          plot('Senkou Span B', midRange(high, low, numParam(p, 'senkou')), '#d8bfd8', 'line', undefined, kijun),
          plot('Chikou Span', priceF(bars, 'close'), '#00e676', 'line', undefined, -kijun),
        ],
      };
    },
  },
  {
    id: 'stddev',
    name: 'Standard Deviation',
    group: 'Trend',
    overlay: false,
    fields: [F.period(20), F.method('SMA'), F.price('close'), F.color('#2962FF')],
    title: (p) => `StdDev(${num(p.period)})`,
    calc: (bars, p) => {
      const s = src(bars, p);
      return { plots: [plot('StdDev', stdDevF(s, ma(s, p), numParam(p, 'period')), strParam(p, 'color'))] };
    },
  },
  {
    id: 'adx',
    name: 'Average Directional Movement Index',
    group: 'Trend',
    overlay: false,
    fields: [
      F.period(14),
      F.color('#26a69a', 'color', 'ADX'),
      F.color('#2962FF', 'color2', '+DI'),
      F.color('#ef5350', 'color3', '-DI'),
    ],
    title: (p) => `ADX(${num(p.period)})`,
    calc: (bars, p) => {
      const r = adx(bars, numParam(p, 'period'));
      return {
        plots: [
          plot('ADX', r.adx, strParam(p, 'color')),
          plot('+DI', r.plus, strParam(p, 'color2')),
          plot('-DI', r.minus, strParam(p, 'color3')),
        ],
      };
    },
  },
  {
    id: 'rsi',
    name: 'Relative Strength Index',
    group: 'Oscillators',
    overlay: false,
    fields: [F.period(14), F.price('close'), F.color('#2962FF')],
    title: (p) => `RSI(${num(p.period)})`,
    calc: (bars, p) => ({
      plots: [makePlot('RSI', rsi(src(bars, p), numParam(p, 'period')), strParam(p, 'color'))],
      hlines: levels(70, 30),
    }),
  },
  {
    id: 'macd',
    name: 'MACD',
    group: 'Oscillators',
    overlay: false,
    fields: [
      { k: 'fast', label: 'Fast EMA', kind: 'int', def: 12, min: 1 },
      { k: 'slow', label: 'Slow EMA', kind: 'int', def: 26, min: 1 },
      { k: 'signal', label: 'MACD SMA', kind: 'int', def: 9, min: 1 },
      F.price('close'),
      F.color('#9e9e9e', 'color', 'Main'),
      F.color('#ef5350', 'color2', 'Signal'),
    ],
    title: (p) => `MACD(${num(p.fast)},${num(p.slow)},${num(p.signal)})`,
    calc: (bars, p) => {
      const s = src(bars, p);
      const main = diffF(emaF(s, numParam(p, 'fast')), emaF(s, numParam(p, 'slow')));
      return {
        plots: [
          plot('Main', main, strParam(p, 'color'), 'histogram'),
          plot('Signal', smaF(main, numParam(p, 'signal')), strParam(p, 'color2')),
        ],
      };
    },
  },
  {
    id: 'stoch',
    name: 'Stochastic Oscillator',
    group: 'Oscillators',
    overlay: false,
    fields: [
      { k: 'k', label: '%K period', kind: 'int', def: 5, min: 1 },
      { k: 'd', label: '%D period', kind: 'int', def: 3, min: 1 },
      { k: 'slow', label: 'Slowing', kind: 'int', def: 3, min: 1 },
      F.color('#26a69a', 'color', 'Main'),
      F.color('#ef5350', 'color2', 'Signal'),
    ],
    title: (p) => `Stoch(${num(p.k)},${num(p.d)},${num(p.slow)})`,
    calc: (bars, p) => {
      const r = stochastic(bars, numParam(p, 'k'), numParam(p, 'd'), numParam(p, 'slow'));
      return {
        plots: [plot('Main', r.main, strParam(p, 'color')), plot('Signal', r.signal, strParam(p, 'color2'))],
        hlines: levels(80, 20),
      };
    },
  },
  {
    id: 'cci',
    name: 'Commodity Channel Index',
    group: 'Oscillators',
    overlay: false,
    fields: [F.period(14), F.price('typical'), F.color('#26a69a')],
    title: (p) => `CCI(${num(p.period)})`,
    calc: (bars, p) => ({
      plots: [makePlot('CCI', cci(bars, strParam(p, 'price'), numParam(p, 'period')), strParam(p, 'color'))],
      hlines: levels(100, -100),
    }),
  },
  {
    id: 'atr',
    name: 'Average True Range',
    group: 'Oscillators',
    overlay: false,
    fields: [F.period(14), F.color('#2962FF')],
    title: (p) => `ATR(${num(p.period)})`,
    calc: (bars, p) => ({
      plots: [plot('ATR', smaF(trueRange(bars, true), numParam(p, 'period')), strParam(p, 'color'))],
    }),
  },
  {
    id: 'momentum',
    name: 'Momentum',
    group: 'Oscillators',
    overlay: false,
    fields: [F.period(14), F.price('close'), F.color('#2962FF')],
    title: (p) => `Momentum(${num(p.period)})`,
    calc: (bars, p) => ({
      plots: [makePlot('Momentum', momentum(src(bars, p), numParam(p, 'period')), strParam(p, 'color'))],
      hlines: levels(100),
    }),
  },
  {
    id: 'wpr',
    name: "Williams' Percent Range",
    group: 'Oscillators',
    overlay: false,
    fields: [F.period(14), F.color('#26a69a')],
    title: (p) => `WPR(${num(p.period)})`,
    calc: (bars, p) => ({
      plots: [makePlot('%R', williams(bars, numParam(p, 'period')), strParam(p, 'color'))],
      hlines: levels(-20, -80),
    }),
  },
  {
    id: 'demarker',
    name: 'DeMarker',
    group: 'Oscillators',
    overlay: false,
    fields: [F.period(14), F.color('#26a69a')],
    title: (p) => `DeM(${num(p.period)})`,
    calc: (bars, p) => ({
      plots: [makePlot('DeMarker', deMarker(bars, numParam(p, 'period')), strParam(p, 'color'))],
      hlines: levels(0.7, 0.3),
    }),
  },
  {
    id: 'volumes',
    name: 'Volumes',
    group: 'Volumes',
    overlay: false,
    fields: UP_DOWN_FIELDS,
    title: () => 'Volumes',
    calc: (bars, p) => {
      const up = strParam(p, 'color');
      const down = strParam(p, 'color2');
      const len = bars.length;
      const vol = barColumns(bars).v;
      const values = new Array<number | null>(len);
      const colors = new Array<string>(len);
      for (let t = 0; t < len; t++) {
        const v = vol[t];
        values[t] = v === v ? v : null;
        colors[t] = t > 0 && v < vol[t - 1] ? down : up;
      }
      return { plots: [makePlot('Volume', values, up, 'histogram', colors)] };
    },
  },
  {
    id: 'obv',
    name: 'On Balance Volume',
    group: 'Volumes',
    overlay: false,
    fields: [F.color('#2962FF')],
    title: () => 'OBV',
    calc: (bars, p) => ({ plots: [plot('OBV', onBalanceVolume(bars), strParam(p, 'color'))] }),
  },
  {
    id: 'mfi',
    name: 'Money Flow Index',
    group: 'Volumes',
    overlay: false,
    fields: [F.period(14), F.color('#2962FF')],
    title: (p) => `MFI(${num(p.period)})`,
    calc: (bars, p) => ({
      plots: [makePlot('MFI', moneyFlow(bars, numParam(p, 'period')), strParam(p, 'color'))],
      hlines: levels(80, 20),
    }),
  },
  {
    id: 'alligator',
    name: 'Alligator',
    group: 'Bill Williams',
    overlay: true,
    fields: [
      { k: 'jaw', label: 'Jaws period', kind: 'int', def: 13, min: 1 },
      { k: 'jawS', label: 'Jaws shift', kind: 'int', def: 8 },
      { k: 'teeth', label: 'Teeth period', kind: 'int', def: 8, min: 1 },
      { k: 'teethS', label: 'Teeth shift', kind: 'int', def: 5 },
      { k: 'lips', label: 'Lips period', kind: 'int', def: 5, min: 1 },
      { k: 'lipsS', label: 'Lips shift', kind: 'int', def: 3 },
      F.method('SMMA'),
      F.price('median'),
    ],
    title: (p) => `Alligator(${num(p.jaw)},${num(p.teeth)},${num(p.lips)})`,
    calc: (bars, p) => {
      const s = src(bars, p);
      const line = (title: string, color: string, period: string, shift: string) =>
        plot(title, ma(s, p, period), color, 'line', undefined, numParam(p, shift));
      return {
        plots: [
          line('Jaws', '#2962FF', 'jaw', 'jawS'),
          line('Teeth', '#ef5350', 'teeth', 'teethS'),
          line('Lips', '#00e676', 'lips', 'lipsS'),
        ],
      };
    },
  },
  {
    id: 'fractals',
    name: 'Fractals',
    group: 'Bill Williams',
    overlay: true,
    fields: [F.color('#e0e0e0')],
    title: () => 'Fractals',
    calc: (bars, p): CalcOutput => ({ plots: [], shapes: fractals(bars, strParam(p, 'color')) }),
  },
  {
    id: 'ao',
    name: 'Awesome Oscillator',
    group: 'Bill Williams',
    overlay: false,
    fields: UP_DOWN_FIELDS,
    title: () => 'AO',
    calc: (bars, p) => ({ plots: [awesomePlot(bars, false, 'AO', strParam(p, 'color'), strParam(p, 'color2'))] }),
  },
  {
    id: 'ac',
    name: 'Accelerator Oscillator',
    group: 'Bill Williams',
    overlay: false,
    fields: UP_DOWN_FIELDS,
    title: () => 'AC',
    calc: (bars, p) => ({ plots: [awesomePlot(bars, true, 'AC', strParam(p, 'color'), strParam(p, 'color2'))] }),
  },
];

const BY_ID = new Map(INDICATORS.map((d) => [d.id, d]));

export function findIndicator(id: string): IndicatorDefinition | undefined {
  return BY_ID.get(id);
}
