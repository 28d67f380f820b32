import type { Expr } from './pineSyntax';
import { MAX_HLINES, MAX_LOGS, MAX_SCRIPT_BARS } from './pineLimits';
import type { Run, Value } from './pineRun';
import { PineError } from './pineSyntax';

// The functions of the dialect. Every call place of a ta.* function keeps its own state, which the helpers below
// keep per bar: a value written twice on one bar (a loop, or a function called twice) replaces the bar's value.

/** A window of the values that one call place saw, one per bar on which it ran, newest last. */
interface Track {
  vals: number[];
  lastBar: number;
}

interface Ema {
  bar: number;
  avg: number;
  count: number;
  sum: number;
  prev: [number, number, number];
}

function track(r: Run, st: Record<string, unknown>, key: string, v: number): number[] {
  const t = (st[key] ??= { vals: [], lastBar: -1 }) as Track;
  if (t.lastBar === r.bar) t.vals[t.vals.length - 1] = v;
  else {
    t.vals.push(v);
    t.lastBar = r.bar;
  }
  return t.vals;
}

/** The newest `len` values of a track, or null while fewer have been seen or one is na. */
function newest(r: Run, vals: number[], len: number): number[] | null {
  r.tick(len);
  if (vals.length < len) return null;
  const w = vals.slice(vals.length - len);
  return w.some((x) => x !== x) ? null : w;
}

/** An exponential average whose first value is the simple average of the first `len` present values. */
function ema(r: Run, st: Record<string, unknown>, key: string, v: number, len: number, alpha = 2 / (len + 1)): number {
  const s = (st[key] ??= { bar: -1, avg: Number.NaN, count: 0, sum: 0, prev: [Number.NaN, 0, 0] }) as Ema;
  if (s.bar === r.bar) [s.avg, s.count, s.sum] = s.prev;
  else {
    s.prev = [s.avg, s.count, s.sum];
    s.bar = r.bar;
  }
  if (v !== v) return Number.NaN;
  if (s.count >= len) {
    s.avg += alpha * (v - s.avg);
    return s.avg;
  }
  s.sum += v;
  s.count++;
  if (s.count < len) return Number.NaN;
  s.avg = s.sum / len;
  return s.avg;
}

function sma(r: Run, st: Record<string, unknown>, key: string, v: number, len: number): number {
  const w = newest(r, track(r, st, key, v), len);
  return w ? w.reduce((x, y) => x + y, 0) / len : Number.NaN;
}

function wma(r: Run, st: Record<string, unknown>, key: string, v: number, len: number): number {
  const w = newest(r, track(r, st, key, v), len);
  if (!w) return Number.NaN;
  let s = 0;
  for (let k = 0; k < len; k++) s += w[k] * (k + 1);
  return s / ((len * (len + 1)) / 2);
}

function stdev(r: Run, st: Record<string, unknown>, key: string, v: number, len: number): number {
  const w = newest(r, track(r, st, key, v), len);
  if (!w) return Number.NaN;
  const mean = w.reduce((x, y) => x + y, 0) / len;
  return Math.sqrt(w.reduce((x, y) => x + (y - mean) ** 2, 0) / len);
}

function extreme(r: Run, st: Record<string, unknown>, key: string, v: number, len: number, high: boolean): number {
  const vals = track(r, st, key, v);
  r.tick(len);
  if (vals.length < len) return Number.NaN;
  let m = Number.NaN;
  for (let k = vals.length - len; k < vals.length; k++) {
    const x = vals[k];
    if (x === x && (m !== m || (high ? x > m : x < m))) m = x;
  }
  return m;
}

/** The value `k` executions back of a track (NaN before the first). */
function back(vals: number[], k: number): number {
  return vals.length > k ? vals[vals.length - 1 - k] : Number.NaN;
}

const COLOR_FORM = /^#(?:[0-9A-Fa-f]{3,4}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$/;

/**
 * A value used as a colour: its text, or '' (the default colour) for na and texts that name no colour. A text
 * written like a colour but not one is refused: it would go to the terminal on every bar it colours.
 */
export function colorText(v: Value | undefined): string {
  if (typeof v !== 'string' || !v.startsWith('#')) return '';
  if (!COLOR_FORM.test(v)) throw new PineError(`"${v.length > 12 ? `${v.slice(0, 12)}…` : v}" is not a colour (#RRGGBB or #RRGGBBAA)`);
  return v;
}

/** A colour in its long form: #RGB and #RGBA written out as #RRGGBB and #RRGGBBAA. */
function longColor(c: string): string {
  return c.length === 4 || c.length === 5 ? '#' + [...c.slice(1)].map((x) => x + x).join('') : c;
}

export function styleName(v: Value | undefined): string {
  const s = typeof v === 'string' ? v.replace(/^style_/, '') : 'line';
  if (s === 'histogram' || s === 'columns') return 'histogram';
  if (s === 'area' || s === 'areabr') return 'area';
  if (s === 'circles' || s === 'cross') return 'circles';
  return 'line';
}

export function calendarPart(name: string, time: number): number {
  const d = new Date(time);
  switch (name) {
    case 'year': return d.getUTCFullYear();
    case 'month': return d.getUTCMonth() + 1;
    case 'dayofmonth': return d.getUTCDate();
    case 'dayofweek': return d.getUTCDay() + 1;
    case 'hour': return d.getUTCHours();
    case 'minute': return d.getUTCMinutes();
    default: return d.getUTCSeconds();
  }
}

function hexByte(x: number): string {
  return Math.max(0, Math.min(255, Math.round(x))).toString(16).padStart(2, '0');
}

type Args = (Value | undefined)[];
type Call = Extract<Expr, { k: 'call' }>;

interface Builtin {
  params: readonly string[];
  run: (r: Run, a: Args, st: Record<string, unknown>, e: Call) => Value;
}

const src = (r: Run, a: Args, i = 0) => r.num(a[i] ?? Number.NaN);
const unaryMath = (f: (x: number) => number): Builtin => ({ params: ['number'], run: (r, a) => f(src(r, a)) });

/** The functions of the dialect, each with its parameter names in order. */
export const BUILTINS: Readonly<Record<string, Builtin>> = {
  // ----- outputs -----
  plot: { params: ['series', 'title', 'color', 'linewidth', 'style'], run: (r, a, _s, e) => (r.plot(e, a), Number.NaN) },
  plotshape: { params: ['series', 'title', 'style', 'location', 'color', 'text'], run: (r, a, _s, e) => (r.shape(e, a), Number.NaN) },
  plotchar: { params: ['series', 'title', 'char', 'location', 'color', 'text'], run: (r, a, _s, e) => (r.shape(e, [a[0], a[1], 'circle', a[3], a[4], a[5] ?? a[2]]), Number.NaN) },
  hline: {
    params: ['price', 'title', 'color', 'linestyle', 'linewidth'],
    run: (r, a, st) => {
      if (!st.done) {
        st.done = true;
        if (r.out.hlines.length >= MAX_HLINES) throw new PineError(`the script has more than ${MAX_HLINES} levels`);
        r.out.hlines.push({ price: r.num(a[0] ?? Number.NaN), title: a[1] !== undefined ? r.text(a[1]) : '', color: colorText(a[2]) || '#787B86' });
      }
      return Number.NaN;
    },
  },
  alertcondition: {
    params: ['condition', 'title', 'message'],
    run: (r, a) => {
      if (r.truthy(a[0] ?? false)) r.alert(a[1] !== undefined ? r.text(a[1]) : 'Alert', a[2] !== undefined ? r.text(a[2]) : a[1] !== undefined ? r.text(a[1]) : 'Alert');
      return Number.NaN;
    },
  },
  alert: { params: ['message', 'freq'], run: (r, a) => (r.alert('alert', r.text(a[0] ?? '')), Number.NaN) },
  'log.info': { params: ['message'], run: (r, a) => log(r, 'info', a) },
  'log.warning': { params: ['message'], run: (r, a) => log(r, 'warning', a) },
  'log.error': { params: ['message'], run: (r, a) => log(r, 'error', a) },
  'runtime.error': { params: ['message'], run: (r, a) => { throw new PineError(r.text(a[0] ?? 'runtime error')); } },
  // ----- strategy orders -----
  'strategy.entry': {
    params: ['id', 'direction', 'qty', 'limit', 'stop', 'oca_name', 'oca_type', 'comment', 'alert_message', 'when'],
    run: (r, a, _s, e) => {
      if (a[9] !== undefined && !r.truthy(a[9])) return Number.NaN;
      const direction = a[1] === undefined ? '' : r.text(a[1]);
      if (direction !== 'long' && direction !== 'short') throw new PineError('strategy.entry needs strategy.long or strategy.short');
      r.order(e.name, { kind: 'entry', id: r.text(a[0] ?? ''), long: direction === 'long' });
      return Number.NaN;
    },
  },
  'strategy.order': {
    params: ['id', 'direction', 'qty', 'limit', 'stop', 'oca_name', 'oca_type', 'comment', 'alert_message', 'when'],
    run: (r, a, s, e) => BUILTINS['strategy.entry'].run(r, a, s, e),
  },
  'strategy.close': {
    params: ['id', 'comment', 'qty', 'qty_percent', 'alert_message', 'immediately', 'when'],
    run: (r, a, _s, e) => {
      if (a[6] !== undefined && !r.truthy(a[6])) return Number.NaN;
      r.order(e.name, { kind: 'close', id: r.text(a[0] ?? ''), long: true });
      return Number.NaN;
    },
  },
  'strategy.close_all': {
    params: ['comment', 'alert_message', 'immediately', 'when'],
    run: (r, a, _s, e) => {
      if (a[3] !== undefined && !r.truthy(a[3])) return Number.NaN;
      r.order(e.name, { kind: 'close_all', id: '', long: true });
      return Number.NaN;
    },
  },
  'strategy.exit': {
    params: ['id', 'from_entry', 'qty', 'qty_percent', 'profit', 'limit', 'loss', 'stop', 'when'],
    run: (r, a, _s, e) => {
      if (a[8] !== undefined && !r.truthy(a[8])) return Number.NaN;
      const level = (v: Value | undefined) => (v === undefined ? Number.NaN : r.num(v));
      r.order(e.name, {
        kind: 'exit', id: r.text(a[0] ?? ''), long: true, fromEntry: a[1] === undefined ? '' : r.text(a[1]),
        profitTicks: level(a[4]), limit: level(a[5]), lossTicks: level(a[6]), stop: level(a[7]),
      });
      return Number.NaN;
    },
  },
  'strategy.cancel': { params: ['id'], run: () => Number.NaN },
  'strategy.cancel_all': { params: [], run: () => Number.NaN },
  // ----- general -----
  na: { params: ['x'], run: (_r, a) => a[0] === null || a[0] === undefined || (typeof a[0] === 'number' && Number.isNaN(a[0])) },
  nz: {
    params: ['source', 'replacement'],
    run: (_r, a) => {
      const v = a[0] ?? Number.NaN;
      if (typeof v === 'number' && Number.isNaN(v)) return a[1] === undefined ? 0 : a[1];
      return v === null ? (a[1] ?? 0) : v;
    },
  },
  fixnan: {
    params: ['source'],
    run: (r, a, st) => {
      const v = src(r, a);
      if (v === v) st.last = v;
      return typeof st.last === 'number' ? st.last : Number.NaN;
    },
  },
  'str.tostring': {
    params: ['value', 'format'],
    run: (r, a) => {
      const v = a[0] ?? Number.NaN;
      if (typeof v === 'number' && typeof a[1] === 'string' && /^#(\.#*|\.0*)?$/.test(a[1])) return v.toFixed(Math.max(0, a[1].length - 2));
      return r.text(v);
    },
  },
  'str.length': { params: ['string'], run: (r, a) => r.text(a[0] ?? '').length },
  'color.new': {
    params: ['color', 'transp'],
    run: (r, a) => {
      const c = longColor(colorText(a[0])).slice(0, 7);
      const t = a[1] === undefined ? 0 : r.num(a[1]);
      return c && t > 0 ? c + hexByte(255 * (1 - Math.min(100, t) / 100)) : c;
    },
  },
  'color.rgb': {
    params: ['red', 'green', 'blue', 'transp'],
    run: (r, a) => {
      const t = a[3] === undefined ? 0 : r.num(a[3]);
      return '#' + [0, 1, 2].map((i) => hexByte(r.num(a[i] ?? 0))).join('') + (t > 0 ? hexByte(255 * (1 - Math.min(100, t) / 100)) : '');
    },
  },
  // ----- math -----
  'math.abs': unaryMath(Math.abs),
  'math.sqrt': unaryMath(Math.sqrt),
  'math.log': unaryMath(Math.log),
  'math.log10': unaryMath(Math.log10),
  'math.exp': unaryMath(Math.exp),
  'math.floor': unaryMath(Math.floor),
  'math.ceil': unaryMath(Math.ceil),
  'math.sign': unaryMath(Math.sign),
  'math.sin': unaryMath(Math.sin),
  'math.cos': unaryMath(Math.cos),
  'math.tan': unaryMath(Math.tan),
  'math.asin': unaryMath(Math.asin),
  'math.acos': unaryMath(Math.acos),
  'math.atan': unaryMath(Math.atan),
  'math.todegrees': unaryMath((x) => (x * 180) / Math.PI),
  'math.toradians': unaryMath((x) => (x * Math.PI) / 180),
  'math.round': {
    params: ['number', 'precision'],
    run: (r, a) => {
      const x = src(r, a);
      if (a[1] === undefined) return Math.round(x);
      const f = 10 ** Math.max(0, Math.min(12, Math.round(r.num(a[1]))));
      return Math.round(x * f) / f;
    },
  },
  'math.pow': { params: ['base', 'exponent'], run: (r, a) => src(r, a) ** src(r, a, 1) },
  'math.max': { params: [], run: (r, a) => variadic(r, a, (x, y) => (x > y ? x : y)) },
  'math.min': { params: [], run: (r, a) => variadic(r, a, (x, y) => (x < y ? x : y)) },
  'math.avg': { params: [], run: (r, a) => variadic(r, a, (x, y) => x + y) / a.length },
  'math.sum': { params: ['source', 'length'], run: (r, a, st) => { const l = r.length(a[1], 'math.sum length'); const m = sma(r, st, 's', src(r, a), l); return m * l; } },
  // ----- technical analysis; each call place keeps its own state -----
  'ta.sma': { params: ['source', 'length'], run: (r, a, st) => sma(r, st, 's', src(r, a), r.length(a[1], 'ta.sma length')) },
  'ta.ema': { params: ['source', 'length'], run: (r, a, st) => ema(r, st, 'e', src(r, a), r.length(a[1], 'ta.ema length')) },
  'ta.rma': { params: ['source', 'length'], run: (r, a, st) => { const l = r.length(a[1], 'ta.rma length'); return ema(r, st, 'e', src(r, a), l, 1 / l); } },
  'ta.wma': { params: ['source', 'length'], run: (r, a, st) => wma(r, st, 'w', src(r, a), r.length(a[1], 'ta.wma length')) },
  'ta.stdev': { params: ['source', 'length'], run: (r, a, st) => stdev(r, st, 's', src(r, a), r.length(a[1], 'ta.stdev length')) },
  'ta.variance': { params: ['source', 'length'], run: (r, a, st) => stdev(r, st, 's', src(r, a), r.length(a[1], 'ta.variance length')) ** 2 },
  'ta.highest': { params: ['source', 'length'], run: (r, a, st, e) => highLow(r, a, st, e, true) },
  'ta.lowest': { params: ['source', 'length'], run: (r, a, st, e) => highLow(r, a, st, e, false) },
  'ta.sum': { params: ['source', 'length'], run: (r, a, st, e) => BUILTINS['math.sum'].run(r, a, st, e) },
  'ta.cum': {
    params: ['source'],
    run: (r, a, st) => {
      const v = src(r, a);
      if (st.bar !== r.bar) st.base = (st.total as number | undefined) ?? 0;
      st.bar = r.bar;
      st.total = (st.base as number) + (v === v ? v : 0);
      return st.total as number;
    },
  },
  'ta.change': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = a[1] === undefined ? 1 : r.length(a[1], 'ta.change length');
      const vals = track(r, st, 'c', src(r, a));
      return back(vals, 0) - back(vals, l);
    },
  },
  'ta.mom': { params: ['source', 'length'], run: (r, a, st) => { const l = r.length(a[1], 'ta.mom length'); const vals = track(r, st, 'c', src(r, a)); return back(vals, 0) - back(vals, l); } },
  'ta.roc': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.roc length');
      const vals = track(r, st, 'c', src(r, a));
      const old = back(vals, l);
      return old === 0 ? Number.NaN : (100 * (back(vals, 0) - old)) / old;
    },
  },
  'ta.rising': { params: ['source', 'length'], run: (r, a, st) => trend(r, a, st, true) },
  'ta.falling': { params: ['source', 'length'], run: (r, a, st) => trend(r, a, st, false) },
  'ta.tr': { params: ['handle_na'], run: (r, a) => (r.bar === 0 && a[0] !== true ? Number.NaN : r.trueRange(0)) },
  'ta.atr': { params: ['length'], run: (r, a, st) => { const l = r.length(a[0], 'ta.atr length'); return ema(r, st, 'e', r.trueRange(0), l, 1 / l); } },
  'ta.rsi': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.rsi length');
      const vals = track(r, st, 'c', src(r, a));
      const d = back(vals, 0) - back(vals, 1);
      const gain = ema(r, st, 'g', d === d ? Math.max(d, 0) : Number.NaN, l, 1 / l);
      const loss = ema(r, st, 'l', d === d ? Math.max(-d, 0) : Number.NaN, l, 1 / l);
      if (gain !== gain || loss !== loss) return Number.NaN;
      return loss === 0 ? 100 : 100 - 100 / (1 + gain / loss);
    },
  },
  'ta.macd': {
    params: ['source', 'fastlen', 'slowlen', 'siglen'],
    run: (r, a, st) => {
      const v = src(r, a);
      const fast = ema(r, st, 'f', v, r.length(a[1], 'ta.macd fast length'));
      const slow = ema(r, st, 's', v, r.length(a[2], 'ta.macd slow length'));
      const macd = fast - slow;
      const signal = ema(r, st, 'g', macd, r.length(a[3], 'ta.macd signal length'));
      return [macd, signal, macd - signal];
    },
  },
  'ta.bb': {
    params: ['series', 'length', 'mult'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.bb length');
      const v = src(r, a);
      const basis = sma(r, st, 'm', v, l);
      const dev = r.num(a[2] ?? 2) * stdev(r, st, 'd', v, l);
      return [basis, basis + dev, basis - dev];
    },
  },
  'ta.stoch': {
    params: ['source', 'high', 'low', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[3], 'ta.stoch length');
      const hi = extreme(r, st, 'h', src(r, a, 1), l, true);
      const lo = extreme(r, st, 'l', src(r, a, 2), l, false);
      return hi === lo ? Number.NaN : (100 * (src(r, a) - lo)) / (hi - lo);
    },
  },
  'ta.cci': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.cci length');
      const w = newest(r, track(r, st, 'c', src(r, a)), l);
      if (!w) return Number.NaN;
      const mean = w.reduce((x, y) => x + y, 0) / l;
      const dev = w.reduce((x, y) => x + Math.abs(y - mean), 0) / l;
      return dev === 0 ? 0 : (w[l - 1] - mean) / (0.015 * dev);
    },
  },
  'ta.hma': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.hma length');
      const v = src(r, a);
      const half = wma(r, st, 'h', v, Math.max(1, Math.floor(l / 2)));
      const full = wma(r, st, 'f', v, l);
      return wma(r, st, 'o', 2 * half - full, Math.max(1, Math.floor(Math.sqrt(l))));
    },
  },
  'ta.vwma': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.vwma length');
      const vol = r.field('volume', 0);
      return sma(r, st, 'p', src(r, a) * vol, l) / sma(r, st, 'v', vol, l);
    },
  },
  'ta.vwap': {
    params: ['source'],
    run: (r, a, st) => {
      // Anchored at the start of each UTC day.
      const time = r.field('time', 0);
      const day = Math.floor(time / 86400000);
      if (st.bar !== r.bar) {
        st.bar = r.bar;
        if (st.day !== day) {
          st.day = day;
          st.basePv = 0;
          st.baseVol = 0;
        } else {
          st.basePv = st.pv;
          st.baseVol = st.vol;
        }
      }
      const vol = r.field('volume', 0);
      st.pv = (st.basePv as number) + src(r, a) * vol;
      st.vol = (st.baseVol as number) + vol;
      return (st.vol as number) > 0 ? (st.pv as number) / (st.vol as number) : Number.NaN;
    },
  },
  'ta.crossover': { params: ['source1', 'source2'], run: (r, a, st) => cross(r, a, st, true, false) },
  'ta.crossunder': { params: ['source1', 'source2'], run: (r, a, st) => cross(r, a, st, false, true) },
  'ta.cross': { params: ['source1', 'source2'], run: (r, a, st) => cross(r, a, st, true, true) },
  'ta.barssince': {
    params: ['condition'],
    run: (r, a, st) => {
      const vals = track(r, st, 'c', r.truthy(a[0] ?? false) ? 1 : 0);
      r.tick(Math.min(vals.length, 64));
      for (let k = vals.length - 1; k >= 0; k--) if (vals[k] === 1) return vals.length - 1 - k;
      return Number.NaN;
    },
  },
  'ta.valuewhen': {
    params: ['condition', 'source', 'occurrence'],
    run: (r, a, st) => {
      const hits = (st.hits ??= []) as [number, number][];
      if (hits.length && hits[hits.length - 1][0] === r.bar) hits.pop();
      if (r.truthy(a[0] ?? false)) hits.push([r.bar, src(r, a, 1)]);
      if (hits.length > MAX_SCRIPT_BARS) hits.shift();
      const k = a[2] === undefined ? 0 : Math.round(r.num(a[2]));
      return hits.length > k && k >= 0 ? hits[hits.length - 1 - k][1] : Number.NaN;
    },
  },
  'ta.pivothigh': { params: ['source', 'leftbars', 'rightbars'], run: (r, a, st, e) => pivot(r, a, st, e, true) },
  'ta.pivotlow': { params: ['source', 'leftbars', 'rightbars'], run: (r, a, st, e) => pivot(r, a, st, e, false) },
  'ta.supertrend': {
    params: ['factor', 'atrPeriod'],
    run: (r, a, st) => {
      const factor = r.num(a[0] ?? Number.NaN);
      const l = r.length(a[1], 'ta.supertrend length');
      const atr = ema(r, st, 'a', r.trueRange(0), l, 1 / l);
      if (st.bar !== r.bar) {
        st.bar = r.bar;
        st.base = [st.upper ?? Number.NaN, st.lower ?? Number.NaN, st.trend ?? 1];
      }
      const [pu, pl, pt] = st.base as [number, number, number];
      if (atr !== atr) return [Number.NaN, Number.NaN];
      const mid = (r.field('high', 0) + r.field('low', 0)) / 2;
      const prevClose = r.bar > 0 ? r.field('close', 1) : r.field('close', 0);
      const close = r.field('close', 0);
      const upper = pu !== pu || mid + factor * atr < pu || prevClose > pu ? mid + factor * atr : pu;
      const lower = pl !== pl || mid - factor * atr > pl || prevClose < pl ? mid - factor * atr : pl;
      let t = pt;
      if (t === 1 && close < lower) t = -1;
      else if (t === -1 && close > upper) t = 1;
      st.upper = upper;
      st.lower = lower;
      st.trend = t;
      return [t === 1 ? lower : upper, -t];
    },
  },
  'ta.dmi': {
    params: ['diLength', 'adxSmoothing'],
    run: (r, a, st) => {
      const l = r.length(a[0], 'ta.dmi length');
      const smooth = r.length(a[1], 'ta.dmi smoothing');
      const up = r.bar > 0 ? r.field('high', 0) - r.field('high', 1) : 0;
      const down = r.bar > 0 ? r.field('low', 1) - r.field('low', 0) : 0;
      const tr = ema(r, st, 't', r.trueRange(0), l, 1 / l);
      const plus = (100 * ema(r, st, 'p', up > down && up > 0 ? up : 0, l, 1 / l)) / tr;
      const minus = (100 * ema(r, st, 'm', down > up && down > 0 ? down : 0, l, 1 / l)) / tr;
      const dx = plus + minus === 0 ? 0 : (100 * Math.abs(plus - minus)) / (plus + minus);
      return [plus, minus, ema(r, st, 'x', dx, smooth, 1 / smooth)];
    },
  },
};

function log(r: Run, level: string, a: Args): Value {
  if (r.out.logs.length < MAX_LOGS) r.out.logs.push({ time: r.field('time', 0), level, message: r.text(a[0] ?? '') });
  return Number.NaN;
}

function variadic(r: Run, a: Args, f: (x: number, y: number) => number): number {
  return a.map((x) => r.num(x ?? Number.NaN)).reduce((x, y) => (x !== x || y !== y ? Number.NaN : f(x, y)));
}

function highLow(r: Run, a: Args, st: Record<string, unknown>, e: Call, high: boolean): number {
  // The one-argument form is the length over the high (or low).
  const single = e.args.length === 1 && e.named.source === undefined;
  const v = single ? r.field(high ? 'high' : 'low', 0) : src(r, a);
  const l = r.length(single ? a[0] : a[1], `${e.name} length`);
  return extreme(r, st, 'x', v, l, high);
}

function trend(r: Run, a: Args, st: Record<string, unknown>, rising: boolean): boolean {
  const l = r.length(a[1], rising ? 'ta.rising length' : 'ta.falling length');
  const vals = track(r, st, 'c', src(r, a));
  r.tick(l);
  if (vals.length <= l) return false;
  const now = vals[vals.length - 1];
  for (let k = 1; k <= l; k++) {
    const x = vals[vals.length - 1 - k];
    if (!(rising ? now > x : now < x)) return false;
  }
  return true;
}

function cross(r: Run, a: Args, st: Record<string, unknown>, over: boolean, under: boolean): boolean {
  const x = track(r, st, 'a', src(r, a));
  const y = track(r, st, 'b', src(r, a, 1));
  if (x.length < 2) return false;
  const [x1, x0, y1, y0] = [x[x.length - 1], x[x.length - 2], y[y.length - 1], y[y.length - 2]];
  return (over && x1 > y1 && x0 <= y0) || (under && x1 < y1 && x0 >= y0);
}

function pivot(r: Run, a: Args, st: Record<string, unknown>, e: Call, high: boolean): number {
  const full = e.args.length >= 3 || e.named.source !== undefined;
  const v = full ? src(r, a) : r.field(high ? 'high' : 'low', 0);
  const left = r.length(full ? a[1] : a[0], `${e.name} left bars`);
  const right = r.length(full ? a[2] : a[1], `${e.name} right bars`);
  const vals = track(r, st, 'p', v);
  r.tick(left + right);
  if (vals.length < left + right + 1) return Number.NaN;
  const c = vals.length - 1 - right;
  const centre = vals[c];
  if (centre !== centre) return Number.NaN;
  for (let k = c - left; k <= c + right; k++) {
    if (k !== c && !(high ? vals[k] < centre : vals[k] > centre)) return Number.NaN;
  }
  return centre;
}
