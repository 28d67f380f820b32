// The Trend group of the built-in indicators, in the order of its Navigator entries.
import type { Bar } from '../session/types';
import { ma, maTailStart, plot, src, trueRange } from './calcParts';
import { FIELD_BUILDERS as F, numParam, shortestNumber as num, strParam } from './fields';
import { alloc, barColumns, highestF, lowestF, nanArray, priceF, smaF, smmaF, stdDevF, type F64 } from './kernels';
import type { IndicatorDefinition } from './types';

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

export const TREND_INDICATORS: readonly IndicatorDefinition[] = [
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
    causalPlots: (bars, p) => [{ values: ma(src(bars, p), p), shift: numParam(p, 'shift') }],
    causalFrom: (p, last) => maTailStart(p, last),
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
];
