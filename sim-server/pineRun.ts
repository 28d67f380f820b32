import type { Bar } from './candles';
import type { PineBroker, PineContext, PineInput, PineOutput, PinePlot, PinePosition, PineSignal } from './pine';
import { BUILTINS, calendarPart, colorText, styleName } from './pineBuiltins';
import { MAX_ALERTS, MAX_KEPT_TEXT, MAX_LENGTH, MAX_PLOTS, MAX_SCRIPT_BARS, MAX_SHAPES, MAX_TEXT, type PineLimits } from './pineLimits';
import { PineError, type Expr, type FunctionDef, type Program, type Stmt } from './pineSyntax';

// One run of a parsed script over bars: the walk of the statements on every bar, the variables with their
// history, the per-call-place states of functions, and what the run produces (plots, shapes, alerts, orders).

const COLORS: Readonly<Record<string, string>> = {
  aqua: '#00BCD4', black: '#363A45', blue: '#2962FF', fuchsia: '#E040FB', gray: '#787B86', green: '#4CAF50',
  lime: '#00E676', maroon: '#880E4F', navy: '#311B92', olive: '#808000', orange: '#FF9800', purple: '#9C27B0',
  red: '#FF5252', silver: '#B2B5BE', teal: '#00897B', white: '#FFFFFF', yellow: '#FFEB3B',
};

/** Drawing and data namespaces the server does not draw: their calls are skipped with a warning. */
const SKIPPED_PREFIXES = ['label.', 'line.', 'box.', 'table.', 'request.', 'linefill.', 'polyline.', 'chart.point.'];
const SKIPPED_CALLS = new Set(['bgcolor', 'barcolor', 'fill', 'plotarrow', 'plotcandle', 'plotbar']);
const isSkippedCall = (name: string): boolean => SKIPPED_PREFIXES.some((p) => name.startsWith(p)) || SKIPPED_CALLS.has(name);
/**
 * Constants of these namespaces are their own short names (shape.triangleup is "triangleup"); the style
 * constants are written with an underscore (plot.style_histogram is "style_histogram").
 */
const NAMED_CONSTANTS = /^(?:(?:shape|location|size|display|position|extend|xloc|yloc|format|scale|text|alert\.freq|barmerge|currency|order)\.|(?:plot|line|hline|label)\.style_)/;
const SOURCES = ['close', 'open', 'high', 'low', 'hl2', 'hlc3', 'ohlc4'];

/** A value on one bar. Numbers use NaN for na; tuples are arrays; null is na of any other type. */
export type Value = number | boolean | string | Value[] | null;

/** A variable: its value on each bar on which its declaration ran, newest last. */
interface Cell {
  hist: Value[];
  lastBar: number;
  cur: Value;
  started: boolean;
}

/** The states of one expansion of the script or of a function: per call place and per declaration. */
class Instance {
  cells = new Map<number, Cell>();
  states = new Map<number, Record<string, unknown>>();
  children = new Map<number, Instance>();
}

class Scope {
  vars = new Map<string, Cell>();
  constructor(readonly parent: Scope | null) {}

  find(name: string): Cell | undefined {
    return this.vars.get(name) ?? this.parent?.find(name);
  }
}

/** Cells of tuple declarations are keyed apart from those of single declarations. */
const TUPLE_CELLS = 1e9;
const BREAK = 1;
const CONTINUE = 2;

export class Run {
  readonly n: number;
  readonly out: PineOutput = {
    kind: 'indicator', title: 'Script', overlay: false, inputs: [], plots: [], hlines: [], shapes: [], alerts: [], alertsFired: 0, signals: [], warnings: [], logs: [],
  };
  bar = 0;
  line = 1;
  ops = 0;
  instances = 0;
  callDepth = 0;
  readonly started = performance.now();
  readonly root = new Instance();
  readonly globals = new Scope(null);
  readonly plots = new Map<number, PinePlot & { perBar: string[] }>();
  readonly inputs = new Map<number, PineInput>();
  readonly hlineSeen = new Set<number>();
  readonly warned = new Set<string>();
  /** Function order of the function being run, so it cannot call itself or a later function. */
  visibleBelow = Number.POSITIVE_INFINITY;

  constructor(
    readonly program: Program,
    readonly bars: readonly Bar[],
    readonly inputValues: Record<string, unknown>,
    readonly context: PineContext,
    readonly broker: PineBroker | null,
    readonly limits: PineLimits,
    readonly onLine: (line: number) => void,
  ) {
    this.n = bars.length;
  }

  execute(): PineOutput {
    const decl = this.program.declaration;
    if (!decl) throw new PineError('the script must declare indicator(...) or strategy(...)', 1);
    this.setLine(decl.line);
    const a = this.args(decl, ['title', 'shorttitle', 'overlay']);
    this.out.kind = decl.name === 'strategy' ? 'strategy' : 'indicator';
    this.out.title = typeof a[0] === 'string' && a[0] !== '' ? a[0] : 'Script';
    this.out.overlay = a[2] === true;
    for (let i = 0; i < this.n; i++) {
      this.bar = i;
      this.broker?.startBar(i);
      this.globals.vars.clear();
      this.block(this.program.statements, this.globals, this.root);
    }
    const out = this.out;
    out.plots = [...this.plots.entries()].sort((x, y) => x[0] - y[0]).map(([, p]) => {
      const { perBar, ...plot } = p;
      if (perBar.some((c) => c !== plot.color)) plot.colors = perBar;
      return plot;
    });
    out.inputs = [...this.inputs.entries()].sort((x, y) => x[0] - y[0]).map(([, v]) => v);
    return out;
  }

  setLine(line: number): void {
    this.line = line;
    this.onLine(line);
  }

  /** Counts work; every 1024 operations the wall clock is read too. */
  tick(amount = 1): void {
    this.ops += amount;
    if (this.ops > this.limits.operations) {
      throw new PineError(`the script needs more than ${this.limits.operations} operations, the limit of one run`);
    }
    if ((this.ops & 1023) < amount || amount >= 1024) {
      if (performance.now() - this.started > this.limits.wallMs) {
        throw new PineError(`the script runs longer than ${this.limits.wallMs} ms, the limit of one run`);
      }
    }
  }

  warnOnce(name: string): void {
    const text = `Line ${this.line}: ${name} is not supported and was skipped`;
    if (!this.warned.has(text)) {
      this.warned.add(text);
      this.out.warnings.push(text);
    }
  }

  // ----- statements -----

  /** Runs statements in order; returns BREAK or CONTINUE when a loop statement ends them early, else 0. */
  block(stmts: Stmt[], scope: Scope, inst: Instance): number {
    for (const s of stmts) {
      const signal = this.statement(s, scope, inst);
      if (signal) return signal;
    }
    return 0;
  }

  /** The value of the last statement run, which is what a function body returns. */
  last: Value = Number.NaN;

  statement(s: Stmt, scope: Scope, inst: Instance): number {
    this.setLine(s.line);
    this.tick();
    switch (s.k) {
      case 'expr':
        this.last = this.eval(s.e, scope, inst);
        return 0;
      case 'decl': {
        const cell = this.cellOf(inst, s.id);
        if (s.keep) {
          if (!cell.started) {
            cell.cur = this.eval(s.e, scope, inst);
            cell.started = true;
          }
          this.write(cell, cell.cur);
        } else {
          this.write(cell, this.eval(s.e, scope, inst));
        }
        if (scope.vars.has(s.name)) throw new PineError(`'${s.name}' is already declared`);
        scope.vars.set(s.name, cell);
        this.last = cell.cur;
        return 0;
      }
      case 'tuple': {
        let value = this.eval(s.e, scope, inst);
        // A skipped call (request.security of several series) gives every name na, as it gives one name na.
        if (!Array.isArray(value) && s.e.k === 'call' && isSkippedCall(s.e.name)) value = s.names.map(() => Number.NaN);
        if (!Array.isArray(value) || value.length < s.names.length) throw new PineError('the right side does not give enough values');
        s.names.forEach((name, k) => {
          const cell = this.cellOf(inst, TUPLE_CELLS + s.id * 64 + k);
          this.write(cell, value[k]);
          scope.vars.set(name, cell);
        });
        this.last = value;
        return 0;
      }
      case 'assign': {
        const cell = scope.find(s.name);
        if (!cell) throw new PineError(`Undeclared identifier '${s.name}'`);
        const rhs = this.eval(s.e, scope, inst);
        const value = s.op === ':=' ? rhs : this.arith(s.op[0], cell.cur, rhs);
        this.write(cell, value);
        this.last = value;
        return 0;
      }
      case 'if': {
        const taken = this.truthy(this.eval(s.c, scope, inst));
        const branch = taken ? s.then : s.else;
        this.last = Number.NaN;
        return branch.length ? this.block(branch, new Scope(scope), inst) : 0;
      }
      case 'for': {
        const from = this.num(this.eval(s.from, scope, inst));
        const to = this.num(this.eval(s.to, scope, inst));
        let step = s.by ? Math.abs(this.num(this.eval(s.by, scope, inst))) : 1;
        if (!Number.isFinite(from) || !Number.isFinite(to)) return 0;
        if (!(step > 0)) throw new PineError('the loop step must be above 0');
        if (to < from) step = -step;
        const counter = this.cellOf(inst, s.id);
        let iterations = 0;
        for (let v = from; step > 0 ? v <= to : v >= to; v += step) {
          if (++iterations > this.limits.loopIterations) throw new PineError(`the loop runs more than ${this.limits.loopIterations} times on one bar`, s.line);
          const inner = new Scope(scope);
          this.write(counter, v);
          inner.vars.set(s.name, counter);
          const signal = this.block(s.body, inner, inst);
          if (signal === BREAK) break;
        }
        return 0;
      }
      case 'while': {
        let iterations = 0;
        for (;;) {
          this.setLine(s.line);
          if (!this.truthy(this.eval(s.c, scope, inst))) break;
          if (++iterations > this.limits.loopIterations) throw new PineError(`the loop runs more than ${this.limits.loopIterations} times on one bar`, s.line);
          const signal = this.block(s.body, new Scope(scope), inst);
          if (signal === BREAK) break;
        }
        return 0;
      }
      case 'break':
        return BREAK;
      case 'continue':
        return CONTINUE;
    }
  }

  cellOf(inst: Instance, id: number): Cell {
    let cell = inst.cells.get(id);
    if (!cell) {
      cell = { hist: [], lastBar: -1, cur: Number.NaN, started: false };
      inst.cells.set(id, cell);
    }
    return cell;
  }

  write(cell: Cell, value: Value): void {
    if (cell.lastBar === this.bar) cell.hist[cell.hist.length - 1] = value;
    else {
      cell.hist.push(value);
      cell.lastBar = this.bar;
    }
    cell.cur = value;
  }

  // ----- values -----

  num(v: Value): number {
    if (typeof v === 'number') return v;
    if (typeof v === 'boolean') return v ? 1 : 0;
    if (v === null) return Number.NaN;
    throw new PineError(typeof v === 'string' ? `a number was expected, not the text "${v.slice(0, 40)}"` : 'a number was expected, not a tuple');
  }

  truthy(v: Value): boolean {
    if (typeof v === 'boolean') return v;
    if (typeof v === 'number') return v === v && v !== 0;
    if (v === null) return false;
    throw new PineError('a condition was expected');
  }

  text(v: Value): string {
    if (typeof v === 'string') return v;
    if (typeof v === 'number') return Number.isNaN(v) ? 'NaN' : String(v);
    if (typeof v === 'boolean') return String(v);
    if (v === null) return '';
    return v.map((x) => this.text(x)).join(', ');
  }

  length(v: Value | undefined, what: string): number {
    const x = Math.round(this.num(v ?? Number.NaN));
    if (!(x >= 1 && x <= MAX_LENGTH)) throw new PineError(`${what} must be a whole number from 1 to ${MAX_LENGTH}`);
    return x;
  }

  arith(op: string, a: Value, b: Value): Value {
    if (op === '+' && (typeof a === 'string' || typeof b === 'string')) {
      const joined = this.text(a) + this.text(b);
      if (joined.length > MAX_TEXT) throw new PineError(`a text grows longer than ${MAX_TEXT} characters`);
      return joined;
    }
    const x = this.num(a);
    const y = this.num(b);
    switch (op) {
      case '+': return x + y;
      case '-': return x - y;
      case '*': return x * y;
      case '/': return y === 0 ? Number.NaN : x / y;
      case '%': return y === 0 ? Number.NaN : x % y;
      default: throw new PineError(`unknown operator '${op}'`);
    }
  }

  // ----- expressions -----

  eval(e: Expr, scope: Scope, inst: Instance): Value {
    this.tick();
    switch (e.k) {
      case 'num': return e.v;
      case 'str': return e.v;
      case 'id': return this.identifier(e.name, scope);
      case 'tuple': return e.items.map((x) => this.eval(x, scope, inst));
      case 'call': return this.call(e, scope, inst);
      case 'index': return this.history(e, scope, inst);
      case 'unary': {
        const v = this.eval(e.arg, scope, inst);
        if (e.op === 'not') return !this.truthy(v);
        return e.op === '-' ? -this.num(v) : this.num(v);
      }
      case 'binary': {
        if (e.op === 'and') return this.truthy(this.eval(e.a, scope, inst)) && this.truthy(this.eval(e.b, scope, inst));
        if (e.op === 'or') return this.truthy(this.eval(e.a, scope, inst)) || this.truthy(this.eval(e.b, scope, inst));
        const a = this.eval(e.a, scope, inst);
        const b = this.eval(e.b, scope, inst);
        switch (e.op) {
          case '==': return typeof a === 'string' || typeof b === 'string' ? a === b : this.num(a) === this.num(b);
          case '!=': return typeof a === 'string' || typeof b === 'string' ? a !== b : this.num(a) !== this.num(b);
          case '>': return this.num(a) > this.num(b);
          case '<': return this.num(a) < this.num(b);
          case '>=': return this.num(a) >= this.num(b);
          case '<=': return this.num(a) <= this.num(b);
          default: return this.arith(e.op, a, b);
        }
      }
      case 'ternary':
        return this.truthy(this.eval(e.c, scope, inst)) ? this.eval(e.a, scope, inst) : this.eval(e.b, scope, inst);
    }
  }

  /** A bar field k bars back (NaN before the first bar). */
  field(name: string, k: number): number {
    const b = this.bars[this.bar - k];
    if (!b) return Number.NaN;
    switch (name) {
      case 'open': return b.o;
      case 'high': return b.h;
      case 'low': return b.l;
      case 'close': return b.c;
      case 'volume': return b.v;
      case 'hl2': return (b.h + b.l) / 2;
      case 'hlc3': return (b.h + b.l + b.c) / 3;
      case 'ohlc4': return (b.o + b.h + b.l + b.c) / 4;
      case 'time': return b.time;
      case 'bar_index': return this.bar - k;
      default: return Number.NaN;
    }
  }

  identifier(name: string, scope: Scope): Value {
    const cell = scope.find(name);
    if (cell) return cell.cur;
    const bar = this.bars[this.bar];
    switch (name) {
      case 'open': case 'high': case 'low': case 'close': case 'volume': case 'hl2': case 'hlc3': case 'ohlc4': case 'time': case 'bar_index':
        return this.field(name, 0);
      case 'time_close': return bar ? bar.time + (this.bars[1] && this.bars[0] ? this.bars[1].time - this.bars[0].time : 0) : Number.NaN;
      case 'last_bar_index': return this.n - 1;
      case 'na': return Number.NaN;
      case 'true': return true;
      case 'false': return false;
      case 'year': case 'month': case 'dayofmonth': case 'dayofweek': case 'hour': case 'minute': case 'second':
        return bar ? calendarPart(name, bar.time) : Number.NaN;
      case 'barstate.isfirst': return this.bar === 0;
      case 'barstate.islast': return this.bar === this.n - 1;
      case 'barstate.isconfirmed': case 'barstate.ishistory': return true;
      case 'barstate.isrealtime': case 'barstate.isnew': return false;
      case 'syminfo.ticker': case 'syminfo.tickerid': return this.context.symbol ?? '';
      case 'syminfo.mintick': return this.context.mintick ?? 0.00001;
      case 'timeframe.period': return this.context.tf ?? '';
      case 'strategy.long': return 'long';
      case 'strategy.short': return 'short';
      case 'math.pi': return Math.PI;
      case 'math.e': return Math.E;
      case 'math.phi': return (1 + Math.sqrt(5)) / 2;
      case 'ta.tr': return this.trueRange(0);
      default: break;
    }
    if (name.startsWith('strategy.')) {
      const p = this.position();
      const map: Record<string, number> = {
        'strategy.position_size': p.size, 'strategy.position_avg_price': p.avgPrice, 'strategy.openprofit': p.openProfit,
        'strategy.netprofit': p.netProfit, 'strategy.closedtrades': p.closedTrades, 'strategy.opentrades': p.openTrades,
        'strategy.wintrades': p.winTrades, 'strategy.losstrades': p.lossTrades,
      };
      if (Object.hasOwn(map, name)) return map[name];
    }
    if (name.startsWith('color.') && Object.hasOwn(COLORS, name.slice(6))) return COLORS[name.slice(6)];
    if (NAMED_CONSTANTS.test(name)) return name.slice(name.lastIndexOf('.') + 1);
    throw new PineError(`Undeclared identifier '${name}'`);
  }

  position(): PinePosition {
    if (this.out.kind !== 'strategy') throw new PineError('strategy.* values can only be used in a strategy');
    return this.broker?.position() ?? { size: 0, avgPrice: Number.NaN, openProfit: 0, netProfit: 0, closedTrades: 0, openTrades: 0, winTrades: 0, lossTrades: 0 };
  }

  history(e: Extract<Expr, { k: 'index' }>, scope: Scope, inst: Instance): Value {
    const k = Math.round(this.num(this.eval(e.offset, scope, inst)));
    if (!(k >= 0 && k <= MAX_SCRIPT_BARS)) throw new PineError(`the history reference [${k}] is out of range`);
    const target = e.target;
    if (target.k === 'id') {
      const cell = scope.find(target.name);
      if (cell) {
        const idx = cell.hist.length - 1 - k + (cell.lastBar === this.bar ? 0 : 1);
        return k === 0 ? cell.cur : idx >= 0 && idx < cell.hist.length ? cell.hist[idx] : Number.NaN;
      }
      if (SOURCES.includes(target.name) || target.name === 'volume' || target.name === 'time' || target.name === 'bar_index') return this.field(target.name, k);
    }
    // Any other expression: its value is kept per bar at this place.
    const value = this.eval(target, scope, inst);
    const st = this.state(inst, e.id);
    const cell = (st.cell ??= { hist: [], lastBar: -1, cur: Number.NaN, started: true }) as Cell;
    this.write(cell, value);
    const idx = cell.hist.length - 1 - k;
    return idx >= 0 ? cell.hist[idx] : Number.NaN;
  }

  state(inst: Instance, id: number): Record<string, unknown> {
    let st = inst.states.get(id);
    if (!st) {
      st = {};
      inst.states.set(id, st);
    }
    return st;
  }

  /** Positional and named arguments in the order of `names`; absent ones are undefined. */
  args(e: Extract<Expr, { k: 'call' }>, names: readonly string[], scope: Scope = this.globals, inst: Instance = this.root): (Value | undefined)[] {
    for (const key of Object.keys(e.named)) {
      if (!names.includes(key) && !IGNORED_NAMED.has(key)) throw new PineError(`${e.name}: unknown argument '${key}'`);
    }
    if (VARIADIC.has(e.name)) {
      if (e.args.length === 0) throw new PineError(`${e.name}: an argument is missing`);
      return e.args.map((x) => this.eval(x, scope, inst));
    }
    if (e.args.length > names.length) throw new PineError(`${e.name}: too many arguments`);
    return names.map((key, i) => {
      const x = e.named[key] ?? e.args[i];
      return x === undefined ? undefined : this.eval(x, scope, inst);
    });
  }

  call(e: Extract<Expr, { k: 'call' }>, scope: Scope, inst: Instance): Value {
    const line = this.line;
    const fn = this.program.functions.get(e.name);
    if (fn) {
      // As in the dialect, a function sees only the functions defined before it: no recursion.
      if (fn.order >= this.visibleBelow) throw new PineError(`the function '${fn.name}' cannot call itself or a function defined after it`);
      return this.callUser(fn, e, scope, inst);
    }
    const name = e.name;
    if (isSkippedCall(name)) {
      this.warnOnce(name);
      return Number.NaN;
    }
    const handler = BUILTINS[name];
    if (handler) {
      const a = this.args(e, handler.params, scope, inst);
      this.setLine(line);
      const value = handler.run(this, a, this.state(inst, e.id), e);
      return value;
    }
    if (name === 'input' || name.startsWith('input.')) return this.input(e, scope, inst);
    throw new PineError(`Could not find function or function reference '${name}'`);
  }

  callUser(fn: FunctionDef, e: Extract<Expr, { k: 'call' }>, scope: Scope, inst: Instance): Value {
    if (e.args.length > fn.params.length) throw new PineError(`${fn.name}: too many arguments`);
    const values = fn.params.map((p, i) => {
      const x = e.named[p.name] ?? e.args[i] ?? p.def;
      if (!x) throw new PineError(`${fn.name}: the argument '${p.name}' is missing`);
      return this.eval(x, scope, inst);
    });
    if (this.callDepth >= this.limits.callDepth) throw new PineError(`function calls are nested more than ${this.limits.callDepth} deep`);
    let child = inst.children.get(e.id);
    if (!child) {
      if (++this.instances > this.limits.instances) {
        throw new PineError(`the script expands to more than ${this.limits.instances} function calls, the limit of one run`);
      }
      child = new Instance();
      inst.children.set(e.id, child);
    }
    const local = new Scope(this.globals);
    fn.params.forEach((p, i) => {
      const cell = this.cellOf(child, -1 - i);
      this.write(cell, values[i]);
      local.vars.set(p.name, cell);
    });
    const line = this.line;
    const saved = this.visibleBelow;
    this.visibleBelow = fn.order;
    this.callDepth++;
    this.last = Number.NaN;
    try {
      this.block(fn.body, local, child);
    } finally {
      this.callDepth--;
      this.visibleBelow = saved;
    }
    this.setLine(line);
    return this.last;
  }

  input(e: Extract<Expr, { k: 'call' }>, scope: Scope, inst: Instance): Value {
    let kind = e.name === 'input' ? plainInputKind(e) : e.name.slice(6);
    if (!['int', 'float', 'bool', 'string', 'source', 'color', 'timeframe', 'symbol', 'session', 'price', 'text_area'].includes(kind)) {
      throw new PineError(`Could not find function or function reference '${e.name}'`);
    }
    const st = this.state(inst, e.id);
    if (st.done) {
      return kind === 'source' ? this.field(String(st.value), 0) : (st.value as Value);
    }
    const a = this.args(e, INPUT_PARAMS, scope, inst);
    const [defValue, titleValue] = a;
    const optionsValue = a[INPUT_PARAMS.indexOf('options')];
    const title = titleValue !== undefined ? this.text(titleValue) : `Input ${this.inputs.size + 1}`;
    const given = Object.hasOwn(this.inputValues, title) ? this.inputValues[title] : undefined;
    const record: PineInput = { title, kind: kind === 'text_area' ? 'string' : kind, value: null };
    const options = Array.isArray(optionsValue) ? optionsValue.filter((o) => !Array.isArray(o)) : undefined;
    if (options?.length) record.options = options;
    let value: Value;
    if (kind === 'source') {
      const defName = e.args[0]?.k === 'id' ? e.args[0].name : e.named.defval?.k === 'id' ? e.named.defval.name : 'close';
      const chosen = typeof given === 'string' && SOURCES.includes(given) ? given : SOURCES.includes(defName) ? defName : 'close';
      record.value = chosen;
      st.value = chosen;
      st.done = true;
      this.inputs.set(e.id, record);
      return this.field(chosen, 0);
    }
    if (defValue === undefined) throw new PineError(`${e.name}: the default value is missing`);
    // A plain input takes the kind of its default: input(true) is a check box, input("a") a text.
    if (e.name === 'input' && typeof defValue === 'boolean') kind = record.kind = 'bool';
    else if (e.name === 'input' && typeof defValue === 'string') kind = record.kind = 'string';
    value = defValue;
    if (given !== undefined && given !== null && given !== '') {
      if (kind === 'bool') value = given === true || given === 'true';
      else if (kind === 'int' || kind === 'float') {
        const x = typeof given === 'number' ? given : Number(String(given).replace(',', '.'));
        if (Number.isFinite(x)) value = kind === 'int' ? Math.round(x) : x;
      } else if (typeof given === 'string' || typeof given === 'number') value = String(given);
      if (options?.length && !options.some((o) => o === value || String(o) === String(value))) value = defValue;
      else if (options?.length) value = options.find((o) => o === value || String(o) === String(value)) ?? defValue;
    }
    if (Array.isArray(value)) throw new PineError(`${e.name}: the default value must be a single value`);
    record.value = typeof value === 'number' && Number.isNaN(value) ? null : value;
    st.value = value;
    st.done = true;
    this.inputs.set(e.id, record);
    return value;
  }

  // ----- outputs -----

  plot(e: Extract<Expr, { k: 'call' }>, a: (Value | undefined)[], perBarColor = true): void {
    let p = this.plots.get(e.id);
    const color = colorText(a[2]);
    if (!p) {
      if (this.plots.size >= MAX_PLOTS) throw new PineError(`the script has more than ${MAX_PLOTS} plots`);
      p = {
        title: a[1] !== undefined ? this.text(a[1]) : `Plot ${this.plots.size + 1}`,
        values: new Array<number | null>(this.n).fill(null),
        color,
        linewidth: Math.max(1, Math.min(4, Math.round(this.num(a[3] ?? 1)) || 1)),
        style: styleName(a[4]),
        perBar: new Array<string>(this.n).fill(color),
      };
      this.plots.set(e.id, p);
    }
    const v = this.num(a[0] ?? Number.NaN);
    p.values[this.bar] = Number.isFinite(v) ? v : null;
    if (perBarColor) p.perBar[this.bar] = color || p.color;
  }

  shape(e: Extract<Expr, { k: 'call' }>, a: (Value | undefined)[]): void {
    void e;
    if (!this.truthy(a[0] ?? false) || this.out.shapes.length >= MAX_SHAPES) return;
    const b = this.bars[this.bar];
    const text = (v: Value | undefined, fallback: string) => (v === undefined ? fallback : this.kept(this.text(v), 'a shape text'));
    this.out.shapes.push({
      bar: this.bar, time: b.time, title: text(a[1], ''), style: text(a[2], 'circle'),
      location: text(a[3], 'abovebar'), color: colorText(a[4]), text: text(a[5], ''), high: b.h, low: b.l,
    });
  }

  alert(title: string, message: string): void {
    this.out.alertsFired++;
    if (this.out.alerts.length < MAX_ALERTS) {
      this.out.alerts.push({ time: this.bars[this.bar].time, title: this.kept(title, 'an alert title'), message: this.kept(message, 'an alert message') });
    }
  }

  /** A text that the result keeps for a bar: a long one would be repeated on many bars of the reply. */
  kept(text: string, what: string): string {
    if (text.length > MAX_KEPT_TEXT) throw new PineError(`${what} is longer than ${MAX_KEPT_TEXT} characters, the limit of a text kept for a bar`);
    return text;
  }

  order(name: string, signal: Omit<PineSignal, 'bar'>): void {
    if (this.out.kind !== 'strategy') throw new PineError(`${name} can only be used in a strategy`);
    const s: PineSignal = { bar: this.bar, ...signal };
    this.out.signals.push(s);
    this.broker?.order(s);
  }

  trueRange(k: number): number {
    const b = this.bars[this.bar - k];
    const prev = this.bars[this.bar - k - 1];
    if (!b) return Number.NaN;
    if (!prev) return b.h - b.l;
    return Math.max(b.h - b.l, Math.abs(b.h - prev.c), Math.abs(b.l - prev.c));
  }
}

const IGNORED_NAMED = new Set(['display', 'editable', 'show_last', 'offset', 'trackprice', 'histbase', 'join', 'force_overlay', 'precision', 'format', 'max_bars_back', 'timeframe', 'timeframe_gaps', 'explicit_plot_zorder', 'max_lines_count', 'max_labels_count', 'max_boxes_count', 'initial_capital', 'default_qty_type', 'default_qty_value', 'currency', 'pyramiding', 'commission_type', 'commission_value', 'calc_on_every_tick', 'process_orders_on_close', 'linestyle', 'size', 'textcolor', 'comment', 'alert_message', 'qty', 'qty_percent', 'oca_name', 'oca_type', 'disable_alert', 'immediately', 'scale', 'behind_chart', 'dynamic_requests', 'fill_orders_on_standard_ohlc', 'margin_long', 'margin_short', 'slippage', 'close_entries_rule', 'backtest_fill_limits_assumption', 'use_bar_magnifier', 'risk_free_rate', 'calc_bars_count', 'overlay', 'shorttitle', 'freq', 'trail_points', 'trail_offset', 'trail_price', 'comment_profit', 'comment_loss', 'comment_trailing']);
const INPUT_PARAMS = ['defval', 'title', 'minval', 'maxval', 'step', 'tooltip', 'inline', 'group', 'confirm', 'options', 'display'];
const VARIADIC = new Set(['math.max', 'math.min', 'math.avg']);

/**
 * The kind of a plain input() before its default is evaluated: a price source named as its default makes a
 * source input, which follows the bars; evaluated once, it would hold the first bar's price for every bar.
 */
function plainInputKind(e: Extract<Expr, { k: 'call' }>): string {
  const def = e.args[0] ?? e.named.defval;
  return def?.k === 'id' && SOURCES.includes(def.name) ? 'source' : 'float';
}
