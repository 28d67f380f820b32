import type { Bar } from './candles';
import { SimError } from './errors';

// A small evaluator for the script dialect: enough of it for indicators and simple strategies (declarations,
// inputs, assignments, if/else blocks, history references, the common ta.* and math.* functions, plot, hline,
// plotshape, alertcondition, strategy.entry and strategy.close). Everything is computed a whole series at a time.
// Drawings and request.security are skipped with a warning; anything else unknown is an error naming its line.

export interface PineInput {
  title: string;
  kind: string;
  value: unknown;
  options?: unknown[];
}

export interface PinePlot {
  title: string;
  values: (number | null)[];
  color: string;
  linewidth: number;
  style: string;
}

export interface PineSignal {
  bar: number;
  kind: 'entry' | 'close' | 'close_all';
  id: string;
  long: boolean;
}

export interface PineOutput {
  kind: 'indicator' | 'strategy';
  title: string;
  overlay: boolean;
  inputs: PineInput[];
  plots: PinePlot[];
  hlines: { price: number; title: string; color: string }[];
  shapes: Record<string, unknown>[];
  alerts: { time: number; title: string; message: string }[];
  signals: PineSignal[];
  warnings: string[];
}

/** A series of values, one per bar; NaN is "na". Booleans are 1 and 0. */
class Series {
  constructor(
    readonly values: Float64Array,
    readonly isBool = false,
  ) {}
}

type Value = number | string | boolean | null | Series | Value[] | { color: string };

const COLORS: Readonly<Record<string, string>> = {
  aqua: '#00BCD4', black: '#363A45', blue: '#2962FF', fuchsia: '#E040FB', gray: '#787B86', green: '#4CAF50',
  lime: '#00E676', maroon: '#880E4F', navy: '#311B92', olive: '#808000', orange: '#FF9800', purple: '#9C27B0',
  red: '#FF5252', silver: '#B2B5BE', teal: '#00897B', white: '#FFFFFF', yellow: '#FFEB3B',
};

const SKIPPED_NAMESPACES = ['label.', 'line.', 'box.', 'table.', 'request.', 'linefill.', 'polyline.'];
const IGNORED_CALLS = new Set(['bgcolor', 'barcolor', 'fill', 'plotchar', 'plotarrow', 'plotcandle', 'plotbar', 'alert', 'strategy.exit', 'strategy.cancel', 'strategy.cancel_all', 'strategy.order', 'log.info', 'log.warning', 'log.error', 'runtime.error']);

class PineError extends Error {}

// ---------------- tokens ----------------

type Token = { t: 'num'; v: number } | { t: 'str'; v: string } | { t: 'id'; v: string } | { t: 'op'; v: string };

const OPERATORS = ['=>', ':=', '==', '!=', '>=', '<=', '+=', '-=', '*=', '/=', '+', '-', '*', '/', '%', '>', '<', '=', '?', ':', ',', '(', ')', '[', ']'];

function tokenize(text: string): Token[] {
  const out: Token[] = [];
  let i = 0;
  while (i < text.length) {
    const ch = text[i];
    if (ch === ' ' || ch === '\t' || ch === '\r' || ch === '\n') {
      i++;
      continue;
    }
    if (ch === '/' && text[i + 1] === '/') break;
    if (/[0-9.]/.test(ch) && /[0-9]/.test(text[i + (ch === '.' ? 1 : 0)] ?? '')) {
      const m = /^(\d*\.?\d+(?:[eE][-+]?\d+)?|\d+\.)/.exec(text.slice(i));
      if (!m) throw new PineError(`unexpected '${ch}'`);
      out.push({ t: 'num', v: Number(m[1]) });
      i += m[1].length;
      continue;
    }
    if (ch === '"' || ch === "'") {
      let j = i + 1;
      let s = '';
      while (j < text.length && text[j] !== ch) {
        if (text[j] === '\\' && j + 1 < text.length) j++;
        s += text[j];
        j++;
      }
      if (j >= text.length) throw new PineError('unterminated text');
      out.push({ t: 'str', v: s });
      i = j + 1;
      continue;
    }
    if (/[A-Za-z_]/.test(ch)) {
      const m = /^[A-Za-z_][A-Za-z_0-9]*(?:\.[A-Za-z_][A-Za-z_0-9]*)*/.exec(text.slice(i));
      if (!m) throw new PineError(`unexpected '${ch}'`);
      out.push({ t: 'id', v: m[0] });
      i += m[0].length;
      continue;
    }
    if (ch === '#') {
      const m = /^#[0-9A-Fa-f]{6,8}/.exec(text.slice(i));
      if (m) {
        out.push({ t: 'str', v: m[0] });
        i += m[0].length;
        continue;
      }
    }
    const op = OPERATORS.find((o) => text.startsWith(o, i));
    if (!op) throw new PineError(`unexpected '${ch}'`);
    out.push({ t: 'op', v: op });
    i += op.length;
  }
  return out;
}

// ---------------- expressions ----------------

type Expr =
  | { k: 'num'; v: number }
  | { k: 'str'; v: string }
  | { k: 'id'; name: string }
  | { k: 'call'; name: string; args: Expr[]; named: Record<string, Expr> }
  | { k: 'index'; target: Expr; offset: Expr }
  | { k: 'unary'; op: string; arg: Expr }
  | { k: 'binary'; op: string; a: Expr; b: Expr }
  | { k: 'ternary'; c: Expr; a: Expr; b: Expr }
  | { k: 'tuple'; items: Expr[] };

const PRECEDENCE: Readonly<Record<string, number>> = {
  or: 1, and: 2, '==': 3, '!=': 3, '>': 4, '<': 4, '>=': 4, '<=': 4, '+': 5, '-': 5, '*': 6, '/': 6, '%': 6,
};

class Parser {
  pos = 0;
  constructor(readonly tokens: Token[]) {}

  peek(): Token | undefined {
    return this.tokens[this.pos];
  }

  isOp(v: string): boolean {
    const t = this.peek();
    return t !== undefined && t.t === 'op' && t.v === v;
  }

  expectOp(v: string): void {
    if (!this.isOp(v)) throw new PineError(`expected '${v}'${this.peek() ? ` before '${tokenText(this.peek()!)}'` : ' at the end of the line'}`);
    this.pos++;
  }

  atEnd(): boolean {
    return this.pos >= this.tokens.length;
  }

  expression(): Expr {
    const condition = this.binary(0);
    if (this.isOp('?')) {
      this.pos++;
      const a = this.expression();
      this.expectOp(':');
      const b = this.expression();
      return { k: 'ternary', c: condition, a, b };
    }
    return condition;
  }

  binary(minPrecedence: number): Expr {
    let left = this.unary();
    for (;;) {
      const t = this.peek();
      if (!t) return left;
      const op = t.t === 'op' || (t.t === 'id' && (t.v === 'and' || t.v === 'or')) ? t.v : null;
      const precedence = op ? PRECEDENCE[op] : undefined;
      if (!op || precedence === undefined || precedence < minPrecedence) return left;
      this.pos++;
      const right = this.binary(precedence + 1);
      left = { k: 'binary', op, a: left, b: right };
    }
  }

  unary(): Expr {
    const t = this.peek();
    if (t && ((t.t === 'op' && (t.v === '-' || t.v === '+')) || (t.t === 'id' && t.v === 'not'))) {
      this.pos++;
      return { k: 'unary', op: t.v, arg: this.unary() };
    }
    return this.postfix(this.primary());
  }

  postfix(expr: Expr): Expr {
    let e = expr;
    while (this.isOp('[')) {
      this.pos++;
      const offset = this.expression();
      this.expectOp(']');
      e = { k: 'index', target: e, offset };
    }
    return e;
  }

  primary(): Expr {
    const t = this.peek();
    if (!t) throw new PineError('unexpected end of line');
    this.pos++;
    if (t.t === 'num') return { k: 'num', v: t.v };
    if (t.t === 'str') return { k: 'str', v: t.v };
    if (t.t === 'id') {
      if (this.isOp('(')) {
        this.pos++;
        const args: Expr[] = [];
        const named: Record<string, Expr> = {};
        while (!this.isOp(')')) {
          const a = this.peek();
          const b = this.tokens[this.pos + 1];
          if (a?.t === 'id' && b?.t === 'op' && b.v === '=') {
            this.pos += 2;
            named[a.v] = this.expression();
          } else {
            args.push(this.expression());
          }
          if (this.isOp(',')) this.pos++;
          else if (!this.isOp(')')) throw new PineError(`expected ',' or ')'${this.peek() ? ` before '${tokenText(this.peek()!)}'` : ''}`);
        }
        this.pos++;
        return { k: 'call', name: t.v, args, named };
      }
      return { k: 'id', name: t.v };
    }
    if (t.v === '(') {
      const e = this.expression();
      this.expectOp(')');
      return e;
    }
    if (t.v === '[') {
      const items: Expr[] = [];
      while (!this.isOp(']')) {
        items.push(this.expression());
        if (this.isOp(',')) this.pos++;
        else if (!this.isOp(']')) throw new PineError("expected ',' or ']'");
      }
      this.pos++;
      return { k: 'tuple', items };
    }
    throw new PineError(`unexpected '${t.v}'`);
  }
}

function tokenText(t: Token): string {
  return t.t === 'str' ? `"${t.v}"` : String(t.v);
}

// ---------------- statements ----------------

interface Line {
  no: number;
  indent: number;
  text: string;
}

/** Physical lines joined while brackets are open, with comments and blank lines dropped. */
function logicalLines(source: string): Line[] {
  const raw = source.replace(/\r\n?/g, '\n').split('\n');
  const out: Line[] = [];
  for (let i = 0; i < raw.length; i++) {
    const stripped = stripComment(raw[i]);
    if (stripped.trim() === '') continue;
    const indent = /^[ \t]*/.exec(stripped)?.[0].replace(/\t/g, '    ').length ?? 0;
    let text = stripped.trim();
    const no = i + 1;
    while (depth(text) > 0 && i + 1 < raw.length) {
      i++;
      text += ' ' + stripComment(raw[i]).trim();
    }
    out.push({ no, indent, text });
  }
  return out;
}

function stripComment(line: string): string {
  let quote = '';
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (quote) {
      if (ch === quote) quote = '';
    } else if (ch === '"' || ch === "'") quote = ch;
    else if (ch === '/' && line[i + 1] === '/') return line.slice(0, i);
  }
  return line;
}

function depth(text: string): number {
  let d = 0;
  let quote = '';
  for (const ch of text) {
    if (quote) {
      if (ch === quote) quote = '';
    } else if (ch === '"' || ch === "'") quote = ch;
    else if (ch === '(' || ch === '[') d++;
    else if (ch === ')' || ch === ']') d--;
  }
  return d;
}

// ---------------- evaluation ----------------

export interface PineContext {
  symbol?: string;
  tf?: string;
}

export function evaluatePine(
  source: string,
  bars: readonly Bar[],
  inputValues: Record<string, unknown>,
  context: PineContext = {},
): PineOutput {
  const n = bars.length;
  const out: PineOutput = {
    kind: 'indicator', title: 'Script', overlay: false, inputs: [], plots: [], hlines: [], shapes: [], alerts: [], signals: [], warnings: [],
  };
  const vars = new Map<string, Value>();
  const functions = new Map<string, { params: string[]; body: Expr }>();
  const col = (f: (b: Bar, i: number) => number) => new Series(Float64Array.from(bars, f));
  const builtins: Record<string, () => Value> = {
    open: () => col((b) => b.o),
    high: () => col((b) => b.h),
    low: () => col((b) => b.l),
    close: () => col((b) => b.c),
    volume: () => col((b) => b.v),
    hl2: () => col((b) => (b.h + b.l) / 2),
    hlc3: () => col((b) => (b.h + b.l + b.c) / 3),
    ohlc4: () => col((b) => (b.o + b.h + b.l + b.c) / 4),
    time: () => col((b) => b.time),
    bar_index: () => col((_b, i) => i),
    na: () => null,
    true: () => true,
    false: () => false,
    'strategy.long': () => 'long',
    'strategy.short': () => 'short',
    'barstate.islast': () => col((_b, i) => (i === n - 1 ? 1 : 0)),
    'barstate.isfirst': () => col((_b, i) => (i === 0 ? 1 : 0)),
    'syminfo.ticker': () => context.symbol ?? '',
    'syminfo.tickerid': () => context.symbol ?? '',
    'timeframe.period': () => context.tf ?? '',
  };
  let declared = false;
  let currentLine = 0;

  const fail = (message: string): never => {
    throw new SimError(400, `Line ${currentLine}: ${message}`);
  };

  const lookup = (name: string): Value => {
    if (vars.has(name)) return vars.get(name) as Value;
    const builtin = builtins[name];
    if (builtin) return builtin();
    if (name.startsWith('color.') && COLORS[name.slice(6)]) return { color: COLORS[name.slice(6)] };
    if (/^(shape|location|size|plot\.style|line\.style|hline\.style|display|position|extend|xloc|yloc|format|scale|text)\./.test(name)) return name.slice(name.lastIndexOf('.') + 1);
    return fail(`Undeclared identifier '${name}'`);
  };

  const toSeries = (v: Value): Series => {
    if (v instanceof Series) return v;
    if (v === null) return new Series(new Float64Array(n).fill(Number.NaN));
    if (typeof v === 'number') return new Series(new Float64Array(n).fill(v));
    if (typeof v === 'boolean') return new Series(new Float64Array(n).fill(v ? 1 : 0), true);
    return fail('a number or series was expected');
  };
  const num = (v: Value): number => {
    if (typeof v === 'number') return v;
    if (typeof v === 'boolean') return v ? 1 : 0;
    if (v instanceof Series) return v.values[n - 1];
    return fail('a number was expected');
  };
  const int = (v: Value, what: string): number => {
    const x = Math.round(num(v));
    if (!(x >= 1 && x <= 5000)) fail(`${what} must be a whole number from 1 to 5000`);
    return x;
  };
  const text = (v: Value, fallback = ''): string => (typeof v === 'string' ? v : v === null || v === undefined ? fallback : String(num(v)));
  const colorOf = (v: Value | undefined): string => {
    if (v && typeof v === 'object' && 'color' in v) return v.color;
    if (typeof v === 'string' && v.startsWith('#')) return v.slice(0, 7);
    return '';
  };
  const map = (a: Value, f: (x: number, i: number) => number, isBool = false) => {
    const s = toSeries(a).values;
    const r = new Float64Array(n);
    for (let i = 0; i < n; i++) r[i] = f(s[i], i);
    return new Series(r, isBool);
  };
  const zip = (a: Value, b: Value, f: (x: number, y: number) => number, isBool = false) => {
    if (!(a instanceof Series) && !(b instanceof Series) && typeof a !== 'object' && typeof b !== 'object') {
      const r = f(num(a), num(b));
      return isBool ? r === 1 : r;
    }
    const x = toSeries(a).values;
    const y = toSeries(b).values;
    const r = new Float64Array(n);
    for (let i = 0; i < n; i++) r[i] = f(x[i], y[i]);
    return new Series(r, isBool);
  };
  const truthy = (x: number) => !Number.isNaN(x) && x !== 0;

  const ta = {
    sma(src: Float64Array, len: number) {
      const r = new Float64Array(n).fill(Number.NaN);
      let sum = 0;
      let valid = 0;
      for (let i = 0; i < n; i++) {
        const x = src[i];
        if (!Number.isNaN(x)) {
          sum += x;
          valid++;
        }
        if (i >= len && !Number.isNaN(src[i - len])) {
          sum -= src[i - len];
          valid--;
        }
        if (i >= len - 1 && valid === len) r[i] = sum / len;
      }
      return r;
    },
    ema(src: Float64Array, len: number, alpha = 2 / (len + 1)) {
      const r = new Float64Array(n).fill(Number.NaN);
      let prev = Number.NaN;
      let seed = 0;
      let count = 0;
      for (let i = 0; i < n; i++) {
        const x = src[i];
        if (Number.isNaN(x)) continue;
        if (Number.isNaN(prev)) {
          seed += x;
          count++;
          if (count === len) {
            prev = seed / len;
            r[i] = prev;
          }
          continue;
        }
        prev = alpha * x + (1 - alpha) * prev;
        r[i] = prev;
      }
      return r;
    },
    wma(src: Float64Array, len: number) {
      const r = new Float64Array(n).fill(Number.NaN);
      const denominator = (len * (len + 1)) / 2;
      for (let i = len - 1; i < n; i++) {
        let s = 0;
        for (let k = 0; k < len; k++) s += src[i - k] * (len - k);
        r[i] = s / denominator;
      }
      return r;
    },
    stdev(src: Float64Array, len: number) {
      const mean = ta.sma(src, len);
      const r = new Float64Array(n).fill(Number.NaN);
      for (let i = len - 1; i < n; i++) {
        let s = 0;
        for (let k = 0; k < len; k++) s += (src[i - k] - mean[i]) ** 2;
        r[i] = Math.sqrt(s / len);
      }
      return r;
    },
    extreme(src: Float64Array, len: number, pick: (a: number, b: number) => number) {
      const r = new Float64Array(n).fill(Number.NaN);
      for (let i = len - 1; i < n; i++) {
        let m = src[i];
        for (let k = 1; k < len; k++) m = pick(m, src[i - k]);
        r[i] = m;
      }
      return r;
    },
    trueRange() {
      return Float64Array.from(bars, (b, i) =>
        i === 0 ? b.h - b.l : Math.max(b.h - b.l, Math.abs(b.h - bars[i - 1].c), Math.abs(b.l - bars[i - 1].c)),
      );
    },
    rsi(src: Float64Array, len: number) {
      const gain = new Float64Array(n).fill(Number.NaN);
      const loss = new Float64Array(n).fill(Number.NaN);
      for (let i = 1; i < n; i++) {
        const d = src[i] - src[i - 1];
        gain[i] = Math.max(d, 0);
        loss[i] = Math.max(-d, 0);
      }
      const ag = ta.ema(gain, len, 1 / len);
      const al = ta.ema(loss, len, 1 / len);
      return Float64Array.from(ag, (g, i) => (Number.isNaN(g) || Number.isNaN(al[i]) ? Number.NaN : al[i] === 0 ? 100 : 100 - 100 / (1 + g / al[i])));
    },
  };

  const call = (e: Extract<Expr, { k: 'call' }>): Value => {
    const name = e.name;
    const arg = (i: number, key?: string): Value | undefined => {
      if (key && e.named[key] !== undefined) return evaluate(e.named[key]);
      return e.args[i] !== undefined ? evaluate(e.args[i]) : undefined;
    };
    const need = (i: number, key?: string): Value => {
      const v = arg(i, key);
      if (v === undefined) fail(`${name}: argument ${i + 1} is missing`);
      return v as Value;
    };
    const src = (i: number) => toSeries(need(i, i === 0 ? 'source' : undefined)).values;
    const len = (i: number) => int(need(i, 'length'), `${name} length`);
    const user = functions.get(name);
    if (user) {
      const saved = new Map<string, Value | undefined>();
      user.params.forEach((p, i) => {
        saved.set(p, vars.get(p));
        vars.set(p, need(i));
      });
      try {
        return evaluate(user.body);
      } finally {
        for (const [p, v] of saved) {
          if (v === undefined) vars.delete(p);
          else vars.set(p, v);
        }
      }
    }
    switch (name) {
      case 'ta.sma': return new Series(ta.sma(src(0), len(1)));
      case 'ta.ema': return new Series(ta.ema(src(0), len(1)));
      case 'ta.rma': { const l = len(1); return new Series(ta.ema(src(0), l, 1 / l)); }
      case 'ta.wma': return new Series(ta.wma(src(0), len(1)));
      case 'ta.stdev': return new Series(ta.stdev(src(0), len(1)));
      case 'ta.rsi': return new Series(ta.rsi(src(0), len(1)));
      case 'ta.highest': return e.args.length === 1 ? new Series(ta.extreme(Float64Array.from(bars, (b) => b.h), len(0), Math.max)) : new Series(ta.extreme(src(0), len(1), Math.max));
      case 'ta.lowest': return e.args.length === 1 ? new Series(ta.extreme(Float64Array.from(bars, (b) => b.l), len(0), Math.min)) : new Series(ta.extreme(src(0), len(1), Math.min));
      case 'ta.tr': return new Series(ta.trueRange());
      case 'ta.atr': { const l = len(0); return new Series(ta.ema(ta.trueRange(), l, 1 / l)); }
      case 'ta.change': { const s = src(0); const k = e.args[1] ? int(need(1), 'ta.change length') : 1; return map(new Series(s), (x, i) => (i >= k ? x - s[i - k] : Number.NaN)); }
      case 'ta.mom': { const s = src(0); const k = len(1); return map(new Series(s), (x, i) => (i >= k ? x - s[i - k] : Number.NaN)); }
      case 'ta.crossover':
      case 'ta.crossunder':
      case 'ta.cross': {
        const a = toSeries(need(0)).values;
        const b = toSeries(need(1)).values;
        const over = name !== 'ta.crossunder';
        const under = name !== 'ta.crossover';
        return map(new Series(a), (_x, i) => (i > 0 && ((over && a[i] > b[i] && a[i - 1] <= b[i - 1]) || (under && a[i] < b[i] && a[i - 1] >= b[i - 1])) ? 1 : 0), true);
      }
      case 'ta.macd': {
        const s = src(0);
        const fast = ta.ema(s, len(1));
        const slow = ta.ema(s, int(need(2), 'slow length'));
        const macd = Float64Array.from(fast, (f, i) => f - slow[i]);
        const signal = ta.ema(macd, int(need(3), 'signal length'));
        return [new Series(macd), new Series(signal), new Series(Float64Array.from(macd, (m, i) => m - signal[i]))];
      }
      case 'ta.bb': {
        const s = src(0);
        const l = len(1);
        const mult = num(need(2));
        const basis = ta.sma(s, l);
        const dev = ta.stdev(s, l);
        return [new Series(basis), new Series(Float64Array.from(basis, (b, i) => b + mult * dev[i])), new Series(Float64Array.from(basis, (b, i) => b - mult * dev[i]))];
      }
      case 'ta.stoch': {
        const s = src(0);
        const hi = ta.extreme(toSeries(need(1)).values, len(3), Math.max);
        const lo = ta.extreme(toSeries(need(2)).values, len(3), Math.min);
        return new Series(Float64Array.from(s, (x, i) => (hi[i] === lo[i] ? Number.NaN : (100 * (x - lo[i])) / (hi[i] - lo[i]))));
      }
      case 'ta.hma': {
        const s = src(0);
        const l = len(1);
        const half = ta.wma(s, Math.max(1, Math.round(l / 2)));
        const full = ta.wma(s, l);
        return new Series(ta.wma(Float64Array.from(half, (h, i) => 2 * h - full[i]), Math.max(1, Math.round(Math.sqrt(l)))));
      }
      case 'ta.vwma': {
        const s = src(0);
        const l = len(1);
        const vol = Float64Array.from(bars, (b) => b.v);
        const pv = ta.sma(Float64Array.from(s, (x, i) => x * vol[i]), l);
        const v = ta.sma(vol, l);
        return new Series(Float64Array.from(pv, (x, i) => x / v[i]));
      }
      case 'ta.sum': { const l = len(1); const avg = ta.sma(src(0), l); return new Series(Float64Array.from(avg, (x) => x * l)); }
      case 'ta.cum': { const s = src(0); let sum = 0; return new Series(Float64Array.from(s, (x) => (sum += Number.isNaN(x) ? 0 : x))); }
      case 'ta.cci': {
        const s = src(0);
        const l = len(1);
        const mean = ta.sma(s, l);
        const r = new Float64Array(n).fill(Number.NaN);
        for (let i = l - 1; i < n; i++) {
          let dev = 0;
          for (let k = 0; k < l; k++) dev += Math.abs(s[i - k] - mean[i]);
          dev /= l;
          r[i] = dev === 0 ? 0 : (s[i] - mean[i]) / (0.015 * dev);
        }
        return new Series(r);
      }
      case 'ta.vwap': {
        // Anchored at the start of each UTC day.
        let pv = 0;
        let vol = 0;
        let day = -1;
        return new Series(Float64Array.from(bars, (b) => {
          const d = Math.floor(b.time / 86400000);
          if (d !== day) {
            day = d;
            pv = 0;
            vol = 0;
          }
          pv += ((b.h + b.l + b.c) / 3) * b.v;
          vol += b.v;
          return vol > 0 ? pv / vol : Number.NaN;
        }));
      }
      case 'ta.supertrend': {
        const factor = num(need(0));
        const l = int(need(1), 'ta.supertrend length');
        const atr = ta.ema(ta.trueRange(), l, 1 / l);
        const line = new Float64Array(n).fill(Number.NaN);
        const dir = new Float64Array(n).fill(Number.NaN);
        let upper = Number.NaN;
        let lower = Number.NaN;
        let trend = 1;
        for (let i = 0; i < n; i++) {
          if (Number.isNaN(atr[i])) continue;
          const mid = (bars[i].h + bars[i].l) / 2;
          const up = mid + factor * atr[i];
          const dn = mid - factor * atr[i];
          const prevClose = i > 0 ? bars[i - 1].c : bars[i].c;
          upper = Number.isNaN(upper) || up < upper || prevClose > upper ? up : upper;
          lower = Number.isNaN(lower) || dn > lower || prevClose < lower ? dn : lower;
          if (trend === 1 && bars[i].c < lower) trend = -1;
          else if (trend === -1 && bars[i].c > upper) trend = 1;
          line[i] = trend === 1 ? lower : upper;
          dir[i] = -trend; // -1 while rising, as the dialect reports it
        }
        return [new Series(line), new Series(dir)];
      }
      case 'ta.dmi': {
        const l = len(0);
        const smooth = int(need(1), 'ta.dmi smoothing');
        const plus = new Float64Array(n).fill(0);
        const minus = new Float64Array(n).fill(0);
        for (let i = 1; i < n; i++) {
          const upMove = bars[i].h - bars[i - 1].h;
          const downMove = bars[i - 1].l - bars[i].l;
          plus[i] = upMove > downMove && upMove > 0 ? upMove : 0;
          minus[i] = downMove > upMove && downMove > 0 ? downMove : 0;
        }
        const tr = ta.ema(ta.trueRange(), l, 1 / l);
        const pdi = Float64Array.from(ta.ema(plus, l, 1 / l), (x, i) => (100 * x) / tr[i]);
        const mdi = Float64Array.from(ta.ema(minus, l, 1 / l), (x, i) => (100 * x) / tr[i]);
        const dx = Float64Array.from(pdi, (p, i) => (p + mdi[i] === 0 ? 0 : (100 * Math.abs(p - mdi[i])) / (p + mdi[i])));
        return [new Series(pdi), new Series(mdi), new Series(ta.ema(dx, smooth, 1 / smooth))];
      }
      case 'ta.pivothigh':
      case 'ta.pivotlow': {
        const high = name === 'ta.pivothigh';
        const series = e.args.length >= 3 ? src(0) : Float64Array.from(bars, (b) => (high ? b.h : b.l));
        const left = int(need(e.args.length >= 3 ? 1 : 0), 'left bars');
        const right = int(need(e.args.length >= 3 ? 2 : 1), 'right bars');
        const r = new Float64Array(n).fill(Number.NaN);
        for (let i = left + right; i < n; i++) {
          const c = i - right;
          let pivot = true;
          for (let k = c - left; k <= c + right && pivot; k++) {
            if (k !== c && (high ? series[k] >= series[c] : series[k] <= series[c])) pivot = false;
          }
          if (pivot) r[i] = series[c];
        }
        return new Series(r);
      }
      case 'math.avg': {
        const values = e.args.map((_a, i) => need(i));
        return zip(values.reduce((a, b) => zip(a, b, (x, y) => x + y)), values.length, (x, y) => x / y);
      }
      case 'nz': { const fallback = e.args[1] ? num(need(1)) : 0; return map(need(0), (x) => (Number.isNaN(x) ? fallback : x)); }
      case 'na': return map(need(0), (x) => (Number.isNaN(x) ? 1 : 0), true);
      case 'math.abs': return map(need(0), Math.abs);
      case 'math.sqrt': return map(need(0), Math.sqrt);
      case 'math.log': return map(need(0), Math.log);
      case 'math.exp': return map(need(0), Math.exp);
      case 'math.round': return map(need(0), Math.round);
      case 'math.floor': return map(need(0), Math.floor);
      case 'math.ceil': return map(need(0), Math.ceil);
      case 'math.sign': return map(need(0), Math.sign);
      case 'math.pow': return zip(need(0), need(1), Math.pow);
      case 'math.max': return e.args.map((_a, i) => need(i)).reduce((a, b) => zip(a, b, Math.max));
      case 'math.min': return e.args.map((_a, i) => need(i)).reduce((a, b) => zip(a, b, Math.min));
      case 'color.new': return { color: colorOf(need(0)) };
      case 'color.rgb': return { color: '#' + [0, 1, 2].map((i) => Math.max(0, Math.min(255, Math.round(num(need(i))))).toString(16).padStart(2, '0')).join('') };
      case 'str.tostring': return text(need(0));
      default:
        break;
    }
    if (name === 'input' || name.startsWith('input.')) return input(e);
    return fail(`Could not find function or function reference '${name}'`);
  };

  const input = (e: Extract<Expr, { k: 'call' }>): Value => {
    const kind = e.name === 'input' ? 'float' : e.name.slice(6);
    const defExpr = e.named.defval ?? e.args[0];
    if (!defExpr) return fail(`${e.name}: the default value is missing`);
    const titleExpr = e.named.title ?? e.args[1];
    const title = titleExpr ? text(evaluate(titleExpr)) : `Input ${out.inputs.length + 1}`;
    const options = e.named.options ? evaluate(e.named.options) : undefined;
    if (kind === 'source') {
      const sourceName = defExpr.k === 'id' ? defExpr.name : 'close';
      const chosen = typeof inputValues[title] === 'string' ? String(inputValues[title]) : sourceName;
      out.inputs.push({ title, kind, value: chosen });
      return ['close', 'open', 'high', 'low', 'hl2', 'hlc3', 'ohlc4'].includes(chosen) ? lookup(chosen) : lookup(sourceName);
    }
    const def = evaluate(defExpr);
    const given = inputValues[title];
    let value: Value = def;
    if (given !== undefined && given !== null && given !== '') {
      if (kind === 'bool') value = given === true || given === 'true';
      else if (kind === 'int' || kind === 'float') {
        const x = typeof given === 'number' ? given : Number(given);
        if (Number.isFinite(x)) value = kind === 'int' ? Math.round(x) : x;
      } else value = String(given);
    }
    const record: PineInput = { title, kind: kind === 'integer' ? 'int' : kind, value: value instanceof Series ? null : value };
    if (Array.isArray(options)) record.options = options.map((o) => (o instanceof Series ? null : o));
    out.inputs.push(record);
    return value;
  };

  const evaluate = (e: Expr): Value => {
    switch (e.k) {
      case 'num': return e.v;
      case 'str': return e.v;
      case 'id': return lookup(e.name);
      case 'tuple': return e.items.map(evaluate);
      case 'call': return call(e);
      case 'index': {
        const k = Math.round(num(evaluate(e.offset)));
        if (!(k >= 0 && k < 5000)) return fail('history reference out of range');
        const s = toSeries(evaluate(e.target));
        return map(s, (_x, i) => (i >= k ? s.values[i - k] : Number.NaN), s.isBool);
      }
      case 'unary': {
        const v = evaluate(e.arg);
        if (e.op === 'not') return typeof v === 'boolean' ? !v : map(v, (x) => (truthy(x) ? 0 : 1), true);
        return e.op === '-' ? (typeof v === 'number' ? -v : map(v, (x) => -x)) : v;
      }
      case 'binary': {
        const a = evaluate(e.a);
        const b = evaluate(e.b);
        switch (e.op) {
          case '+':
            if (typeof a === 'string' || typeof b === 'string') return text(a) + text(b);
            return zip(a, b, (x, y) => x + y);
          case '-': return zip(a, b, (x, y) => x - y);
          case '*': return zip(a, b, (x, y) => x * y);
          case '/': return zip(a, b, (x, y) => (y === 0 ? Number.NaN : x / y));
          case '%': return zip(a, b, (x, y) => x % y);
          case '>': return zip(a, b, (x, y) => (x > y ? 1 : 0), true);
          case '<': return zip(a, b, (x, y) => (x < y ? 1 : 0), true);
          case '>=': return zip(a, b, (x, y) => (x >= y ? 1 : 0), true);
          case '<=': return zip(a, b, (x, y) => (x <= y ? 1 : 0), true);
          case '==': return typeof a === 'string' || typeof b === 'string' ? a === b : zip(a, b, (x, y) => (x === y ? 1 : 0), true);
          case '!=': return typeof a === 'string' || typeof b === 'string' ? a !== b : zip(a, b, (x, y) => (x !== y ? 1 : 0), true);
          case 'and': return zip(a, b, (x, y) => (truthy(x) && truthy(y) ? 1 : 0), true);
          case 'or': return zip(a, b, (x, y) => (truthy(x) || truthy(y) ? 1 : 0), true);
          default: return fail(`unknown operator '${e.op}'`);
        }
      }
      case 'ternary': {
        const c = evaluate(e.c);
        if (typeof c === 'boolean') return c ? evaluate(e.a) : evaluate(e.b);
        const cs = toSeries(c).values;
        const a = toSeries(evaluate(e.a)).values;
        const b = toSeries(evaluate(e.b)).values;
        return new Series(Float64Array.from(cs, (x, i) => (truthy(x) ? a[i] : b[i])));
      }
    }
  };

  const maskOf = (v: Value, parent: Float64Array | null): Float64Array => {
    const s = toSeries(v).values;
    return Float64Array.from(s, (x, i) => (truthy(x) && (!parent || parent[i] === 1) ? 1 : 0));
  };

  /** A statement that is only a call: outputs, strategy orders, or ignored drawing calls. */
  const statementCall = (e: Extract<Expr, { k: 'call' }>, mask: Float64Array | null, line: number) => {
    const name = e.name;
    const arg = (i: number, key?: string): Value | undefined => {
      if (key && e.named[key] !== undefined) return evaluate(e.named[key]);
      return e.args[i] !== undefined ? evaluate(e.args[i]) : undefined;
    };
    if (name === 'indicator' || name === 'strategy' || name === 'study') {
      declared = true;
      out.kind = name === 'strategy' ? 'strategy' : 'indicator';
      out.title = text(arg(0, 'title') ?? 'Script', 'Script');
      const overlay = arg(-1, 'overlay');
      out.overlay = overlay === true;
      return;
    }
    if (SKIPPED_NAMESPACES.some((p) => name.startsWith(p))) {
      out.warnings.push(`Line ${line}: ${name} is not supported and was skipped`);
      return;
    }
    if (IGNORED_CALLS.has(name)) return;
    switch (name) {
      case 'plot': {
        const series = toSeries(arg(0, 'series') ?? null).values;
        out.plots.push({
          title: text(arg(1, 'title') ?? `Plot ${out.plots.length + 1}`),
          values: Array.from(series, (x, i) => (Number.isFinite(x) && (!mask || mask[i] === 1) ? x : null)),
          color: colorOf(arg(2, 'color')),
          linewidth: Math.max(1, Math.min(4, Math.round(num(arg(3, 'linewidth') ?? 1)))),
          style: styleName(arg(4, 'style')),
        });
        return;
      }
      case 'hline': {
        out.hlines.push({ price: num(arg(0, 'price') ?? 0), title: text(arg(1, 'title') ?? ''), color: colorOf(arg(2, 'color')) || '#808080' });
        return;
      }
      case 'plotshape': {
        const cond = maskOf(arg(0, 'series') ?? false, mask);
        const title = text(arg(1, 'title') ?? '');
        const location = text(arg(-1, 'location') ?? 'abovebar');
        const style = text(arg(-1, 'style') ?? 'circle');
        const color = colorOf(arg(-1, 'color'));
        const label = text(arg(-1, 'text') ?? '');
        cond.forEach((x, i) => {
          if (x === 1 && out.shapes.length < 2000) {
            out.shapes.push({ bar: i, time: bars[i].time, title, style, location, color, text: label, high: bars[i].h, low: bars[i].l });
          }
        });
        return;
      }
      case 'alertcondition': {
        const cond = maskOf(arg(0, 'condition') ?? false, mask);
        const title = text(arg(1, 'title') ?? 'Alert');
        const message = text(arg(2, 'message') ?? title);
        cond.forEach((x, i) => {
          if (x === 1 && out.alerts.length < 1000) out.alerts.push({ time: bars[i].time, title, message });
        });
        return;
      }
      case 'strategy.entry':
      case 'strategy.close':
      case 'strategy.close_all': {
        if (out.kind !== 'strategy') fail(`${name} can only be used in a strategy`);
        const when = arg(-1, 'when');
        const active = maskOf(when === undefined ? true : when, mask);
        const id = name === 'strategy.close_all' ? '' : text(arg(0, 'id') ?? '');
        const direction = name === 'strategy.entry' ? text(arg(1, 'direction') ?? '') : 'long';
        if (name === 'strategy.entry' && direction !== 'long' && direction !== 'short') fail('strategy.entry needs strategy.long or strategy.short');
        const kind = name === 'strategy.entry' ? 'entry' : name === 'strategy.close' ? 'close' : 'close_all';
        active.forEach((x, i) => {
          if (x === 1) out.signals.push({ bar: i, kind, id, long: direction === 'long' });
        });
        return;
      }
      default:
        // A function called for its value only: evaluate it so that unknown names still fail.
        evaluate(e);
    }
  };

  const run = (lines: Line[], start: number, end: number, mask: Float64Array | null, blockIndent: number) => {
    let i = start;
    while (i < end) {
      const line = lines[i];
      currentLine = line.no;
      if (line.indent < blockIndent) return;
      let tokens: Token[];
      try {
        tokens = tokenize(line.text);
      } catch (error) {
        return fail(error instanceof PineError ? `Syntax error: ${error.message}` : 'Syntax error');
      }
      // The body of an if/else/for/while is every following line indented deeper than it.
      let bodyEnd = i + 1;
      while (bodyEnd < end && lines[bodyEnd].indent > line.indent) bodyEnd++;
      const first = tokens[0];
      try {
        if (first?.t === 'id' && (first.v === 'if')) {
          const p = new Parser(tokens.slice(1));
          const cond = p.expression();
          if (!p.atEnd()) fail(`Syntax error at '${tokenText(p.peek()!)}'`);
          const condMask = maskOf(evaluate(cond), mask);
          run(lines, i + 1, bodyEnd, condMask, lines[i + 1]?.indent ?? line.indent + 1);
          // An else (or else if) on the same indentation continues with the bars the condition left out.
          let next = bodyEnd;
          let taken = condMask;
          while (next < end && lines[next].indent === line.indent && /^else\b/.test(lines[next].text)) {
            currentLine = lines[next].no;
            let elseEnd = next + 1;
            while (elseEnd < end && lines[elseEnd].indent > line.indent) elseEnd++;
            const rest = lines[next].text.replace(/^else\b\s*/, '');
            const remaining = Float64Array.from(taken, (x, k) => (x === 1 || (mask && mask[k] !== 1) ? 0 : 1));
            if (/^if\b/.test(rest)) {
              const p2 = new Parser(tokenize(rest).slice(1));
              const branch = maskOf(evaluate(p2.expression()), remaining);
              run(lines, next + 1, elseEnd, branch, lines[next + 1]?.indent ?? line.indent + 1);
              taken = Float64Array.from(taken, (x, k) => (x === 1 || branch[k] === 1 ? 1 : 0));
            } else {
              run(lines, next + 1, elseEnd, remaining, lines[next + 1]?.indent ?? line.indent + 1);
            }
            next = elseEnd;
          }
          i = next;
          continue;
        }
        if (first?.t === 'id' && (first.v === 'for' || first.v === 'while' || first.v === 'switch' || first.v === 'type' || first.v === 'method' || first.v === 'import' || first.v === 'export')) {
          out.warnings.push(`Line ${line.no}: '${first.v}' blocks are not supported and were skipped`);
          i = bodyEnd;
          continue;
        }
        statement(tokens, mask, line.no, bodyEnd > i + 1);
      } catch (error) {
        if (error instanceof PineError) fail(`Syntax error: ${error.message}`);
        throw error;
      }
      i = bodyEnd > i + 1 ? bodyEnd : i + 1;
    }
  };

  const statement = (tokens: Token[], mask: Float64Array | null, lineNo: number, hasBody: boolean) => {
    let toks = tokens;
    if (toks[0]?.t === 'id' && (toks[0].v === 'var' || toks[0].v === 'varip')) toks = toks.slice(1);
    if (toks[0]?.t === 'id' && /^(float|int|bool|string|color|series|simple|const)$/.test(toks[0].v) && toks[1]?.t === 'id') toks = toks.slice(1);
    // Function definition: name(params) => expression
    const arrow = toks.findIndex((t) => t.t === 'op' && t.v === '=>');
    if (arrow > 0 && toks[0].t === 'id' && toks[1]?.t === 'op' && toks[1].v === '(') {
      const params = toks.slice(2, arrow - 1).filter((t) => t.t === 'id').map((t) => String(t.v));
      if (hasBody || arrow === toks.length - 1) {
        out.warnings.push(`Line ${lineNo}: multi-line functions are not supported and were skipped`);
        return;
      }
      const p = new Parser(toks.slice(arrow + 1));
      functions.set(String(toks[0].v), { params, body: p.expression() });
      return;
    }
    // Tuple assignment: [a, b] = expression
    if (toks[0]?.t === 'op' && toks[0].v === '[') {
      const close = toks.findIndex((t) => t.t === 'op' && t.v === ']');
      if (close > 0 && toks[close + 1]?.t === 'op' && toks[close + 1].v === '=') {
        const names = toks.slice(1, close).filter((t) => t.t === 'id').map((t) => String(t.v));
        const p = new Parser(toks.slice(close + 2));
        const value = evaluate(p.expression());
        if (!Array.isArray(value) || value.length < names.length) fail('the right side does not give enough values');
        names.forEach((name, k) => vars.set(name, (value as Value[])[k]));
        return;
      }
    }
    // Assignment: name = expression, name := expression, name += expression ...
    if (toks[0]?.t === 'id' && toks[1]?.t === 'op' && ['=', ':=', '+=', '-=', '*=', '/='].includes(toks[1].v)) {
      const name = String(toks[0].v);
      const op = toks[1].v;
      const p = new Parser(toks.slice(2));
      const rhs = p.expression();
      if (!p.atEnd()) fail(`Syntax error at '${tokenText(p.peek()!)}'`);
      let value = evaluate(rhs);
      if (op.length === 2 && op !== ':=') {
        if (!vars.has(name)) fail(`Undeclared identifier '${name}'`);
        const old = vars.get(name) as Value;
        value = zip(old, value, { '+=': (x: number, y: number) => x + y, '-=': (x: number, y: number) => x - y, '*=': (x: number, y: number) => x * y, '/=': (x: number, y: number) => x / y }[op]!);
      }
      if (op !== '=' && !vars.has(name)) fail(`Undeclared identifier '${name}'`);
      if (mask && op !== '=' && vars.has(name)) {
        // A reassignment inside a block changes only the bars where the block runs.
        const old = toSeries(vars.get(name) as Value).values;
        const fresh = toSeries(value).values;
        value = new Series(Float64Array.from(old, (x, i) => (mask[i] === 1 ? fresh[i] : x)), toSeries(value).isBool);
      }
      vars.set(name, value);
      return;
    }
    const p = new Parser(toks);
    const expr = p.expression();
    if (!p.atEnd()) fail(`Syntax error at '${tokenText(p.peek()!)}'`);
    if (expr.k === 'call') statementCall(expr, mask, lineNo);
    else evaluate(expr);
  };

  const lines = logicalLines(source);
  if (lines.length === 0) throw new SimError(400, 'Line 1: the script is empty');
  try {
    run(lines, 0, lines.length, null, 0);
  } catch (error) {
    // A function that calls itself without end exhausts the stack: a script error, not a server failure.
    if (error instanceof RangeError) throw new SimError(400, `Line ${currentLine}: the script recurses too deeply`);
    throw error;
  }
  if (!declared) throw new SimError(400, 'Line 1: the script must declare indicator(...) or strategy(...)');
  out.signals.sort((a, b) => a.bar - b.bar);
  return out;
}

function styleName(v: Value | undefined): string {
  const s = typeof v === 'string' ? v.replace(/^style_/, '') : 'line';
  if (s === 'histogram' || s === 'columns') return 'histogram';
  if (s === 'circles' || s === 'cross') return 'circles';
  return 'line';
}
