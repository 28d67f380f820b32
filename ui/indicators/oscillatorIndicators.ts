// The Oscillators group of the built-in indicators, in the order of its Navigator entries.
import type { Bar } from '../session/types';
import { levels, plot, src, trueRange } from './calcParts';
import { FIELD_BUILDERS as F, makePlot, numParam, shortestNumber as num, strParam } from './fields';
import {
  alloc,
  barColumns,
  diffF,
  emaF,
  highestF,
  isPeriod,
  lowestF,
  nanArray,
  PRICE_SOURCES,
  smaF,
  smmaF,
  type F64,
} from './kernels';
import type { IndicatorDefinition, Series } from './types';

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

export const OSCILLATOR_INDICATORS: readonly IndicatorDefinition[] = [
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
];
