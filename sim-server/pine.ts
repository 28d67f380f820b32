import type { Shape } from '../ui/indicators/types';
import type { Bar } from './candles';
import { SimError } from './errors';

// The script interpreter. A script is parsed once into statements, then run bar by bar, oldest bar first, the way
// the dialect defines it: every bar executes the script from the top; variables keep their history per bar, `var`
// variables keep their value across bars, and every call of a ta.* function or of a user function keeps its own
// state (a function called from two places keeps two states). Nothing of the script is ever turned into code:
// the statements are walked by this module.
//
// A run is bounded where its work happens: operations (every expression, statement and window step counts),
// wall time, iterations of one loop on one bar, the nesting and the number of function instances, expression
// and block nesting in the parser. Going over any limit ends the run with a 400 "Line n: ..." refusal, so one
// script can never hold the server's single thread for long.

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
  colors?: string[];
}

/** A marker, in the form the terminal's result renderer reads. */
export type PineShape = Shape;

export interface PineSignal {
  bar: number;
  kind: 'entry' | 'close' | 'close_all' | 'exit';
  id: string;
  long: boolean;
  /** For exits: the entry the exit belongs to ('' for any) and its price levels (NaN when not given). */
  fromEntry?: string;
  stop?: number;
  limit?: number;
  /** For exits given in ticks: distances from the entry price, in ticks (NaN when not given). */
  profitTicks?: number;
  lossTicks?: number;
}

export interface PineOutput {
  kind: 'indicator' | 'strategy';
  title: string;
  overlay: boolean;
  inputs: PineInput[];
  plots: PinePlot[];
  hlines: { price: number; title: string; color: string }[];
  shapes: PineShape[];
  alerts: { time: number; title: string; message: string }[];
  signals: PineSignal[];
  warnings: string[];
  /** Lines written by log.info, log.warning and log.error, oldest first. */
  logs: { time: number; level: string; message: string }[];
}

/** What a strategy sees of its back-test while it runs, and where its orders go. */
export interface PineBroker {
  /** Called before the script runs on bar `i`: orders of the bar before are filled at this bar's open. */
  startBar(i: number): void;
  order(signal: PineSignal): void;
  /** Signed lots of the open position (above 0 long, below 0 short), its price and the closed-trade figures. */
  position(): PinePosition;
}

export interface PinePosition {
  size: number;
  avgPrice: number;
  openProfit: number;
  netProfit: number;
  closedTrades: number;
  openTrades: number;
  winTrades: number;
  lossTrades: number;
}

export interface PineContext {
  symbol?: string;
  tf?: string;
  /** The symbol's smallest price step (10^-digits); ticks of strategy.exit are counted in it. */
  mintick?: number;
}

/** The limits of one run. Tests may pass smaller ones. */
export interface PineLimits {
  /** Expressions, statements and window steps together. */
  operations: number;
  wallMs: number;
  /** Iterations of one for or while loop on one bar. */
  loopIterations: number;
  /** User function calls nested inside each other. */
  callDepth: number;
  /** Distinct function call states (each call place of each expanded function has one). */
  instances: number;
}

export const MAX_SCRIPT_BYTES = 64 * 1024;
export const MAX_SCRIPT_BARS = 5000;
export const DEFAULT_LIMITS: Readonly<PineLimits> = {
  operations: 4_000_000,
  wallMs: 300,
  loopIterations: 10_000,
  callDepth: 32,
  instances: 5_000,
};
/** Expression and block nesting that the parser accepts. */
const MAX_NESTING = 64;
/** Operators in one chain (a + b + c ...). */
const MAX_CHAIN = 500;
const MAX_SHAPES = 2000;
/** Plots and levels of one script; each plot holds a value per bar. */
const MAX_PLOTS = 64;
const MAX_HLINES = 100;
/** Characters of one text value: doubling a text in a loop must not fill the server's memory. */
const MAX_TEXT = 10_000;
const MAX_ALERTS = 1000;
const MAX_LOGS = 500;
const MAX_LENGTH = 5000;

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
const TYPE_WORDS = new Set(['int', 'float', 'bool', 'string', 'color', 'series', 'simple', 'const', 'label', 'line', 'box', 'table']);
const UNSUPPORTED_KEYWORDS = new Set(['switch', 'type', 'method', 'import', 'export', 'enum']);

/** A parse or run failure at a line; the run reports it as "Line n: message". */
class PineError extends Error {
  constructor(
    message: string,
    readonly line = 0,
  ) {
    super(message);
  }
}

// ---------------- tokens ----------------

type Token = { t: 'num'; v: number } | { t: 'str'; v: string } | { t: 'id'; v: string } | { t: 'op'; v: string };

const OPERATORS = ['=>', ':=', '==', '!=', '>=', '<=', '+=', '-=', '*=', '/=', '%=', '+', '-', '*', '/', '%', '>', '<', '=', '?', ':', ',', '(', ')', '[', ']'];
// Sticky patterns read at a position without copying the rest of the line (a 64 KB line stays linear).
const NUMBER = /\d+\.(?![\d.])|\d*\.?\d+(?:[eE][-+]?\d+)?/y;
const IDENT = /[A-Za-z_][A-Za-z_0-9]*(?:\.[A-Za-z_][A-Za-z_0-9]*)*/y;
const HEX_COLOR = /#[0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?/y;

function tokenize(text: string): Token[] {
  const out: Token[] = [];
  let i = 0;
  const at = (re: RegExp): string | null => {
    re.lastIndex = i;
    const m = re.exec(text);
    return m ? m[0] : null;
  };
  while (i < text.length) {
    const ch = text[i];
    if (ch === ' ' || ch === '\t' || ch === '\r' || ch === '\n') {
      i++;
      continue;
    }
    if ((ch >= '0' && ch <= '9') || (ch === '.' && text[i + 1] >= '0' && text[i + 1] <= '9')) {
      const m = at(NUMBER);
      if (!m) throw new PineError(`unexpected '${ch}'`);
      out.push({ t: 'num', v: Number(m) });
      i += m.length;
      continue;
    }
    if (ch === '"' || ch === "'") {
      let j = i + 1;
      let s = '';
      while (j < text.length && text[j] !== ch) {
        if (text[j] === '\\' && j + 1 < text.length) {
          j++;
          s += text[j] === 'n' ? '\n' : text[j];
        } else s += text[j];
        j++;
      }
      if (j >= text.length) throw new PineError('unterminated text');
      out.push({ t: 'str', v: s });
      i = j + 1;
      continue;
    }
    const id = at(IDENT);
    if (id) {
      out.push({ t: 'id', v: id });
      i += id.length;
      continue;
    }
    if (ch === '#') {
      const m = at(HEX_COLOR);
      if (m) {
        out.push({ t: 'str', v: m });
        i += m.length;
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

function tokenText(t: Token | undefined): string {
  if (!t) return 'the end of the line';
  return t.t === 'str' ? `"${t.v}"` : `'${t.v}'`;
}

// ---------------- syntax tree ----------------

type Expr =
  | { k: 'num'; v: number }
  | { k: 'str'; v: string }
  | { k: 'id'; name: string }
  | { k: 'call'; id: number; line: number; name: string; args: Expr[]; named: Record<string, Expr> }
  | { k: 'index'; id: number; target: Expr; offset: Expr }
  | { k: 'unary'; op: string; arg: Expr }
  | { k: 'binary'; op: string; a: Expr; b: Expr }
  | { k: 'ternary'; c: Expr; a: Expr; b: Expr }
  | { k: 'tuple'; items: Expr[] };

type Stmt =
  | { k: 'expr'; line: number; e: Expr }
  | { k: 'decl'; line: number; id: number; name: string; keep: boolean; e: Expr }
  | { k: 'assign'; line: number; name: string; op: string; e: Expr }
  | { k: 'tuple'; line: number; id: number; names: string[]; e: Expr }
  | { k: 'if'; line: number; c: Expr; then: Stmt[]; else: Stmt[] }
  | { k: 'for'; line: number; id: number; name: string; from: Expr; to: Expr; by: Expr | null; body: Stmt[] }
  | { k: 'while'; line: number; c: Expr; body: Stmt[] }
  | { k: 'break' | 'continue'; line: number };

interface FunctionDef {
  name: string;
  line: number;
  params: { name: string; def: Expr | null }[];
  body: Stmt[];
  /** Position among the script's functions: a function sees only those defined before it. */
  order: number;
}

interface Program {
  statements: Stmt[];
  functions: Map<string, FunctionDef>;
  declaration: Extract<Expr, { k: 'call' }> | null;
}

let nodeIds = 0;

class ExprParser {
  pos = 0;
  depth = 0;
  constructor(
    readonly tokens: Token[],
    readonly line: number,
  ) {}

  peek(offset = 0): Token | undefined {
    return this.tokens[this.pos + offset];
  }

  isOp(v: string): boolean {
    const t = this.peek();
    return t !== undefined && t.t === 'op' && t.v === v;
  }

  isWord(v: string): boolean {
    const t = this.peek();
    return t !== undefined && t.t === 'id' && t.v === v;
  }

  expectOp(v: string): void {
    if (!this.isOp(v)) throw new PineError(`expected '${v}' before ${tokenText(this.peek())}`);
    this.pos++;
  }

  atEnd(): boolean {
    return this.pos >= this.tokens.length;
  }

  end(): void {
    if (!this.atEnd()) throw new PineError(`unexpected ${tokenText(this.peek())}`);
  }

  expression(): Expr {
    if (++this.depth > MAX_NESTING) throw new PineError('the expression is nested too deeply');
    const condition = this.binary(0);
    let result = condition;
    if (this.isOp('?')) {
      this.pos++;
      const a = this.expression();
      this.expectOp(':');
      const b = this.expression();
      result = { k: 'ternary', c: condition, a, b };
    }
    this.depth--;
    return result;
  }

  binary(minPrecedence: number): Expr {
    let left = this.unary();
    // A chain of operators nests the tree one level per operator, which evaluation walks recursively.
    for (let chain = 0; ; chain++) {
      if (chain > MAX_CHAIN) throw new PineError('the expression is too long');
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
      if (++this.depth > MAX_NESTING) throw new PineError('the expression is nested too deeply');
      const arg = this.unary();
      this.depth--;
      return { k: 'unary', op: t.v, arg };
    }
    let e = this.primary();
    while (this.isOp('[')) {
      this.pos++;
      const offset = this.expression();
      this.expectOp(']');
      e = { k: 'index', id: ++nodeIds, target: e, offset };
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
      if (t.v === 'if' || t.v === 'for' || t.v === 'while' || UNSUPPORTED_KEYWORDS.has(t.v)) {
        throw new PineError(`'${t.v}' cannot be used inside an expression`);
      }
      if (!this.isOp('(')) return { k: 'id', name: t.v };
      this.pos++;
      const args: Expr[] = [];
      const named: Record<string, Expr> = {};
      while (!this.isOp(')')) {
        const a = this.peek();
        const b = this.peek(1);
        if (a?.t === 'id' && b?.t === 'op' && b.v === '=') {
          this.pos += 2;
          named[a.v] = this.expression();
        } else {
          args.push(this.expression());
        }
        if (this.isOp(',')) this.pos++;
        else if (!this.isOp(')')) throw new PineError(`expected ',' or ')' before ${tokenText(this.peek())}`);
      }
      this.pos++;
      return { k: 'call', id: ++nodeIds, line: this.line, name: t.v, args, named };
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
        else if (!this.isOp(']')) throw new PineError(`expected ',' or ']' before ${tokenText(this.peek())}`);
      }
      this.pos++;
      return { k: 'tuple', items };
    }
    throw new PineError(`unexpected ${tokenText(t)}`);
  }
}

const PRECEDENCE: Readonly<Record<string, number>> = {
  or: 1, and: 2, '==': 3, '!=': 3, '>': 4, '<': 4, '>=': 4, '<=': 4, '+': 5, '-': 5, '*': 6, '/': 6, '%': 6,
};

interface Line {
  no: number;
  indent: number;
  tokens: Token[];
}

/** Physical lines joined into statements: open brackets, a trailing operator or a deeper, off-grid indent continue a line. */
function logicalLines(source: string): Line[] {
  const raw = source.replace(/\r\n?/g, '\n').split('\n');
  const out: Line[] = [];
  const indentOf = (s: string) => (/^[ \t]*/.exec(s)?.[0] ?? '').replace(/\t/g, '    ').length;
  for (let i = 0; i < raw.length; i++) {
    const first = stripComment(raw[i]);
    if (first.trim() === '') continue;
    const no = i + 1;
    const indent = indentOf(first);
    let text = first.trim();
    let open = depth(text);
    for (;;) {
      let next = i + 1;
      while (next < raw.length && stripComment(raw[next]).trim() === '') next++;
      if (next >= raw.length) break;
      const nextText = stripComment(raw[next]);
      const nextIndent = indentOf(nextText);
      const trailing = /(?:[-+*/%,?:]|[^=]=|\band|\bor|\bnot)$/.test(text) && !/=>$/.test(text);
      const offGrid = nextIndent > indent && nextIndent % 4 !== 0;
      if (open <= 0 && !trailing && !offGrid) break;
      text += ' ' + nextText.trim();
      open += depth(nextText);
      i = next;
    }
    try {
      out.push({ no, indent, tokens: tokenize(text) });
    } catch (error) {
      if (error instanceof PineError) throw new PineError(`Syntax error: ${error.message}`, no);
      throw error;
    }
  }
  return out;
}

function stripComment(line: string): string {
  let quote = '';
  for (let i = 0; i < line.length; i++) {
    const ch = line[i];
    if (quote) {
      if (ch === '\\') i++;
      else if (ch === quote) quote = '';
    } else if (ch === '"' || ch === "'") quote = ch;
    else if (ch === '/' && line[i + 1] === '/') return line.slice(0, i);
  }
  return line;
}

function depth(text: string): number {
  let d = 0;
  let quote = '';
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quote) {
      if (ch === '\\') i++;
      else if (ch === quote) quote = '';
    } else if (ch === '"' || ch === "'") quote = ch;
    else if (ch === '(' || ch === '[') d++;
    else if (ch === ')' || ch === ']') d--;
  }
  return d;
}

function parseProgram(source: string): Program {
  const lines = logicalLines(source);
  if (lines.length === 0) throw new PineError('the script is empty', 1);
  const program: Program = { statements: [], functions: new Map(), declaration: null };
  program.statements = parseBlock(lines, 0, lines.length, 0, program, 0);
  return program;
}

/** Parses lines[start, end) whose indent is at least `indent`; deeper lines form the bodies of blocks. */
function parseBlock(lines: Line[], start: number, end: number, indent: number, program: Program, nesting: number): Stmt[] {
  if (nesting > MAX_NESTING) throw new PineError('blocks are nested too deeply', lines[start]?.no ?? 1);
  const out: Stmt[] = [];
  let i = start;
  const bodyEnd = (from: number, headerIndent: number) => {
    let j = from;
    while (j < end && lines[j].indent > headerIndent) j++;
    return j;
  };
  const body = (from: number, to: number, header: Line): Stmt[] => {
    if (from >= to) throw new PineError('the block has no statements', header.no);
    return parseBlock(lines, from, to, lines[from].indent, program, nesting + 1);
  };
  while (i < end) {
    const line = lines[i];
    if (line.indent !== indent) throw new PineError('Syntax error: unexpected indentation', line.no);
    const bEnd = bodyEnd(i + 1, line.indent);
    const t = line.tokens;
    const word = t[0]?.t === 'id' ? t[0].v : '';
    try {
      if (word === 'if') {
        const p = new ExprParser(t.slice(1), line.no);
        const c = p.expression();
        p.end();
        const stmt: Extract<Stmt, { k: 'if' }> = { k: 'if', line: line.no, c, then: body(i + 1, bEnd, line), else: [] };
        out.push(stmt);
        i = bEnd;
        // else / else if on the same indentation continue the chain.
        let tail = stmt;
        while (i < end && lines[i].indent === indent && lines[i].tokens[0]?.t === 'id' && lines[i].tokens[0].v === 'else') {
          const elseLine = lines[i];
          const eEnd = bodyEnd(i + 1, indent);
          const rest = elseLine.tokens.slice(1);
          if (rest[0]?.t === 'id' && rest[0].v === 'if') {
            const p2 = new ExprParser(rest.slice(1), elseLine.no);
            const c2 = p2.expression();
            p2.end();
            const next: Extract<Stmt, { k: 'if' }> = { k: 'if', line: elseLine.no, c: c2, then: body(i + 1, eEnd, elseLine), else: [] };
            tail.else = [next];
            tail = next;
          } else {
            if (rest.length > 0) throw new PineError(`Syntax error: unexpected ${tokenText(rest[0])}`, elseLine.no);
            tail.else = body(i + 1, eEnd, elseLine);
            i = eEnd;
            break;
          }
          i = eEnd;
        }
        continue;
      }
      if (word === 'else') throw new PineError("Syntax error: 'else' without 'if'");
      if (word === 'for') {
        const name = t[1]?.t === 'id' ? t[1].v : '';
        if (!name) throw new PineError('Syntax error: the loop variable is missing');
        if (t[2]?.t === 'id' && t[2].v === 'in') throw new PineError("'for ... in' loops are not supported");
        if (!(t[2]?.t === 'op' && t[2].v === '=')) throw new PineError(`Syntax error: expected '=' before ${tokenText(t[2])}`);
        const p = new ExprParser(t.slice(3), line.no);
        const from = p.expression();
        if (!p.isWord('to')) throw new PineError(`Syntax error: expected 'to' before ${tokenText(p.peek())}`);
        p.pos++;
        const to = p.expression();
        let by: Expr | null = null;
        if (p.isWord('by')) {
          p.pos++;
          by = p.expression();
        }
        p.end();
        out.push({ k: 'for', line: line.no, id: ++nodeIds, name, from, to, by, body: body(i + 1, bEnd, line) });
        i = bEnd;
        continue;
      }
      if (word === 'while') {
        const p = new ExprParser(t.slice(1), line.no);
        const c = p.expression();
        p.end();
        out.push({ k: 'while', line: line.no, c, body: body(i + 1, bEnd, line) });
        i = bEnd;
        continue;
      }
      if (word === 'break' || word === 'continue') {
        if (t.length > 1) throw new PineError(`Syntax error: unexpected ${tokenText(t[1])}`);
        out.push({ k: word, line: line.no });
        i = bEnd;
        continue;
      }
      if (UNSUPPORTED_KEYWORDS.has(word) && !(t[1]?.t === 'op' && ['=', ':=', '('].includes(t[1].v))) {
        throw new PineError(`'${word}' is not supported`);
      }
      const fn = functionHeader(t);
      if (fn) {
        if (nesting > 0) throw new PineError('functions can only be defined at the top level of the script');
        if (program.functions.has(fn.name)) throw new PineError(`the function '${fn.name}' is already defined`);
        let stmts: Stmt[];
        if (fn.rest.length > 0) {
          const p = new ExprParser(fn.rest, line.no);
          const e = p.expression();
          p.end();
          stmts = [{ k: 'expr', line: line.no, e }];
          if (bEnd > i + 1) throw new PineError('Syntax error: unexpected indentation', lines[i + 1].no);
        } else {
          stmts = body(i + 1, bEnd, line);
        }
        program.functions.set(fn.name, { name: fn.name, line: line.no, params: fn.params, body: stmts, order: program.functions.size });
        i = bEnd;
        continue;
      }
      if (bEnd > i + 1) throw new PineError('Syntax error: unexpected indentation', lines[i + 1].no);
      const stmt = simpleStatement(t, line.no);
      if (stmt.k === 'expr' && stmt.e.k === 'call' && ['indicator', 'strategy', 'study'].includes(stmt.e.name)) {
        if (nesting > 0) throw new PineError(`${stmt.e.name}(...) must be at the top level of the script`);
        program.declaration ??= stmt.e;
      } else {
        out.push(stmt);
      }
      i = bEnd;
    } catch (error) {
      if (error instanceof PineError && error.line === 0) {
        const message = /^(Syntax error|'|functions|the |blocks|indicator|strategy|study)/.test(error.message) ? error.message : `Syntax error: ${error.message}`;
        throw new PineError(message, line.no);
      }
      throw error;
    }
  }
  return out;
}

function functionHeader(t: Token[]): { name: string; params: FunctionDef['params']; rest: Token[] } | null {
  if (t[0]?.t !== 'id' || !(t[1]?.t === 'op' && t[1].v === '(')) return null;
  let d = 0;
  let close = -1;
  for (let j = 1; j < t.length; j++) {
    const x = t[j];
    if (x.t === 'op' && (x.v === '(' || x.v === '[')) d++;
    if (x.t === 'op' && (x.v === ')' || x.v === ']')) d--;
    if (d === 0) {
      close = j;
      break;
    }
  }
  if (close < 0 || !(t[close + 1]?.t === 'op' && t[close + 1].v === '=>')) return null;
  const params: FunctionDef['params'] = [];
  const inner = t.slice(2, close);
  let k = 0;
  while (k < inner.length) {
    let end = k;
    let dd = 0;
    while (end < inner.length && !(dd === 0 && inner[end].t === 'op' && inner[end].v === ',')) {
      const x = inner[end];
      if (x.t === 'op' && (x.v === '(' || x.v === '[')) dd++;
      if (x.t === 'op' && (x.v === ')' || x.v === ']')) dd--;
      end++;
    }
    let part = inner.slice(k, end);
    while (part.length > 1 && part[0].t === 'id' && TYPE_WORDS.has(part[0].v) && part[1].t === 'id') part = part.slice(1);
    if (part[0]?.t !== 'id') throw new PineError('Syntax error: a parameter name is missing');
    let def: Expr | null = null;
    if (part.length > 1) {
      if (!(part[1].t === 'op' && part[1].v === '=')) throw new PineError(`Syntax error: unexpected ${tokenText(part[1])}`);
      const p = new ExprParser(part.slice(2), 0);
      def = p.expression();
      p.end();
    }
    params.push({ name: part[0].v, def });
    k = end + 1;
  }
  return { name: t[0].v, params, rest: t.slice(close + 2) };
}

function simpleStatement(tokens: Token[], line: number): Stmt {
  let t = tokens;
  let keep = false;
  if (t[0]?.t === 'id' && (t[0].v === 'var' || t[0].v === 'varip')) {
    keep = true;
    t = t.slice(1);
  }
  while (t.length > 2 && t[0].t === 'id' && TYPE_WORDS.has(t[0].v) && t[1].t === 'id') t = t.slice(1);
  if (t[0]?.t === 'op' && t[0].v === '[') {
    const close = t.findIndex((x) => x.t === 'op' && x.v === ']');
    if (close > 0 && t[close + 1]?.t === 'op' && t[close + 1].v === '=') {
      const names = t.slice(1, close).filter((x) => x.t === 'id').map((x) => String(x.v));
      const p = new ExprParser(t.slice(close + 2), line);
      const e = p.expression();
      p.end();
      return { k: 'tuple', line, id: ++nodeIds, names, e };
    }
  }
  if (t[0]?.t === 'id' && t[1]?.t === 'op' && ['=', ':=', '+=', '-=', '*=', '/=', '%='].includes(t[1].v)) {
    const p = new ExprParser(t.slice(2), line);
    const e = p.expression();
    p.end();
    if (t[1].v === '=') return { k: 'decl', line, id: ++nodeIds, name: t[0].v, keep, e };
    if (keep) throw new PineError(`Syntax error: unexpected ${tokenText(t[1])}`);
    return { k: 'assign', line, name: t[0].v, op: t[1].v, e };
  }
  if (keep) throw new PineError('Syntax error: a variable declaration was expected');
  const p = new ExprParser(t, line);
  const e = p.expression();
  p.end();
  return { k: 'expr', line, e };
}

// ---------------- run time ----------------

/** A value on one bar. Numbers use NaN for na; tuples are arrays; null is na of any other type. */
type Value = number | boolean | string | Value[] | null;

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

/** Cells of tuple declarations are keyed apart from those of single declarations. */
const TUPLE_CELLS = 1e9;
const BREAK = 1;
const CONTINUE = 2;

export function evaluatePine(
  source: string,
  bars: readonly Bar[],
  inputValues: Record<string, unknown>,
  context: PineContext = {},
  broker: PineBroker | null = null,
  limits: PineLimits = DEFAULT_LIMITS,
): PineOutput {
  let currentLine = 1;
  const refuse = (error: unknown): never => {
    if (error instanceof PineError) throw new SimError(400, `Line ${error.line || currentLine}: ${error.message}`);
    // A stack overflow cannot happen within the limits; should one still happen it is the script's failure.
    if (error instanceof RangeError) throw new SimError(400, `Line ${currentLine}: the script nests too deeply`);
    throw error;
  };
  let program: Program;
  try {
    program = parseProgram(source);
  } catch (error) {
    return refuse(error);
  }
  try {
    return new Run(program, bars, inputValues, context, broker, limits, (line) => (currentLine = line)).execute();
  } catch (error) {
    return refuse(error);
  }
}

class Run {
  readonly n: number;
  readonly out: PineOutput = {
    kind: 'indicator', title: 'Script', overlay: false, inputs: [], plots: [], hlines: [], shapes: [], alerts: [], signals: [], warnings: [], logs: [],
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
    this.out.shapes.push({
      bar: this.bar, time: b.time, title: a[1] !== undefined ? this.text(a[1]) : '', style: a[2] !== undefined ? this.text(a[2]) : 'circle',
      location: a[3] !== undefined ? this.text(a[3]) : 'abovebar', color: colorText(a[4]), text: a[5] !== undefined ? this.text(a[5]) : '', high: b.h, low: b.l,
    });
  }

  alert(title: string, message: string): void {
    if (this.out.alerts.length < MAX_ALERTS) this.out.alerts.push({ time: this.bars[this.bar].time, title, message });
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

  // ----- state helpers of the ta.* functions -----

  track(st: Record<string, unknown>, key: string, v: number): number[] {
    const t = (st[key] ??= { vals: [], lastBar: -1 }) as Track;
    if (t.lastBar === this.bar) t.vals[t.vals.length - 1] = v;
    else {
      t.vals.push(v);
      t.lastBar = this.bar;
    }
    return t.vals;
  }

  /** The newest `len` values of a track, or null while fewer have been seen or one is na. */
  window(vals: number[], len: number): number[] | null {
    this.tick(len);
    if (vals.length < len) return null;
    const w = vals.slice(vals.length - len);
    return w.some((x) => x !== x) ? null : w;
  }

  /** An exponential average whose first value is the simple average of the first `len` present values. */
  ema(st: Record<string, unknown>, key: string, v: number, len: number, alpha = 2 / (len + 1)): number {
    const s = (st[key] ??= { bar: -1, avg: Number.NaN, count: 0, sum: 0, prev: [Number.NaN, 0, 0] }) as Ema;
    if (s.bar === this.bar) [s.avg, s.count, s.sum] = s.prev;
    else {
      s.prev = [s.avg, s.count, s.sum];
      s.bar = this.bar;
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

  sma(st: Record<string, unknown>, key: string, v: number, len: number): number {
    const w = this.window(this.track(st, key, v), len);
    return w ? w.reduce((x, y) => x + y, 0) / len : Number.NaN;
  }

  wma(st: Record<string, unknown>, key: string, v: number, len: number): number {
    const w = this.window(this.track(st, key, v), len);
    if (!w) return Number.NaN;
    let s = 0;
    for (let k = 0; k < len; k++) s += w[k] * (k + 1);
    return s / ((len * (len + 1)) / 2);
  }

  stdev(st: Record<string, unknown>, key: string, v: number, len: number): number {
    const w = this.window(this.track(st, key, v), len);
    if (!w) return Number.NaN;
    const mean = w.reduce((x, y) => x + y, 0) / len;
    return Math.sqrt(w.reduce((x, y) => x + (y - mean) ** 2, 0) / len);
  }

  extreme(st: Record<string, unknown>, key: string, v: number, len: number, high: boolean): number {
    const vals = this.track(st, key, v);
    this.tick(len);
    if (vals.length < len) return Number.NaN;
    let m = Number.NaN;
    for (let k = vals.length - len; k < vals.length; k++) {
      const x = vals[k];
      if (x === x && (m !== m || (high ? x > m : x < m))) m = x;
    }
    return m;
  }

  /** The value `k` executions back of a track (NaN before the first). */
  back(vals: number[], k: number): number {
    return vals.length > k ? vals[vals.length - 1 - k] : Number.NaN;
  }
}

const IGNORED_NAMED = new Set(['display', 'editable', 'show_last', 'offset', 'trackprice', 'histbase', 'join', 'force_overlay', 'precision', 'format', 'max_bars_back', 'timeframe', 'timeframe_gaps', 'explicit_plot_zorder', 'max_lines_count', 'max_labels_count', 'max_boxes_count', 'initial_capital', 'default_qty_type', 'default_qty_value', 'currency', 'pyramiding', 'commission_type', 'commission_value', 'calc_on_every_tick', 'process_orders_on_close', 'linestyle', 'size', 'textcolor', 'comment', 'alert_message', 'qty', 'qty_percent', 'oca_name', 'oca_type', 'disable_alert', 'immediately', 'scale', 'behind_chart', 'dynamic_requests', 'fill_orders_on_standard_ohlc', 'margin_long', 'margin_short', 'slippage', 'close_entries_rule', 'backtest_fill_limits_assumption', 'use_bar_magnifier', 'risk_free_rate', 'calc_bars_count', 'overlay', 'shorttitle', 'freq', 'trail_points', 'trail_offset', 'trail_price', 'comment_profit', 'comment_loss', 'comment_trailing']);
const INPUT_PARAMS = ['defval', 'title', 'minval', 'maxval', 'step', 'tooltip', 'inline', 'group', 'confirm', 'options', 'display'];
const VARIADIC = new Set(['math.max', 'math.min', 'math.avg']);

function colorText(v: Value | undefined): string {
  return typeof v === 'string' && v.startsWith('#') ? v : '';
}

/**
 * The kind of a plain input() before its default is evaluated: a price source named as its default makes a
 * source input, which follows the bars; evaluated once, it would hold the first bar's price for every bar.
 */
function plainInputKind(e: Extract<Expr, { k: 'call' }>): string {
  const def = e.args[0] ?? e.named.defval;
  return def?.k === 'id' && SOURCES.includes(def.name) ? 'source' : 'float';
}

function styleName(v: Value | undefined): string {
  const s = typeof v === 'string' ? v.replace(/^style_/, '') : 'line';
  if (s === 'histogram' || s === 'columns') return 'histogram';
  if (s === 'area' || s === 'areabr') return 'area';
  if (s === 'circles' || s === 'cross') return 'circles';
  return 'line';
}

function calendarPart(name: string, time: number): number {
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
const BUILTINS: Readonly<Record<string, Builtin>> = {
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
      const c = colorText(a[0]).slice(0, 7);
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
  'math.sum': { params: ['source', 'length'], run: (r, a, st) => { const l = r.length(a[1], 'math.sum length'); const m = r.sma(st, 's', src(r, a), l); return m * l; } },
  // ----- technical analysis; each call place keeps its own state -----
  'ta.sma': { params: ['source', 'length'], run: (r, a, st) => r.sma(st, 's', src(r, a), r.length(a[1], 'ta.sma length')) },
  'ta.ema': { params: ['source', 'length'], run: (r, a, st) => r.ema(st, 'e', src(r, a), r.length(a[1], 'ta.ema length')) },
  'ta.rma': { params: ['source', 'length'], run: (r, a, st) => { const l = r.length(a[1], 'ta.rma length'); return r.ema(st, 'e', src(r, a), l, 1 / l); } },
  'ta.wma': { params: ['source', 'length'], run: (r, a, st) => r.wma(st, 'w', src(r, a), r.length(a[1], 'ta.wma length')) },
  'ta.stdev': { params: ['source', 'length'], run: (r, a, st) => r.stdev(st, 's', src(r, a), r.length(a[1], 'ta.stdev length')) },
  'ta.variance': { params: ['source', 'length'], run: (r, a, st) => r.stdev(st, 's', src(r, a), r.length(a[1], 'ta.variance length')) ** 2 },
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
      const vals = r.track(st, 'c', src(r, a));
      return r.back(vals, 0) - r.back(vals, l);
    },
  },
  'ta.mom': { params: ['source', 'length'], run: (r, a, st) => { const l = r.length(a[1], 'ta.mom length'); const vals = r.track(st, 'c', src(r, a)); return r.back(vals, 0) - r.back(vals, l); } },
  'ta.roc': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.roc length');
      const vals = r.track(st, 'c', src(r, a));
      const old = r.back(vals, l);
      return old === 0 ? Number.NaN : (100 * (r.back(vals, 0) - old)) / old;
    },
  },
  'ta.rising': { params: ['source', 'length'], run: (r, a, st) => trend(r, a, st, true) },
  'ta.falling': { params: ['source', 'length'], run: (r, a, st) => trend(r, a, st, false) },
  'ta.tr': { params: ['handle_na'], run: (r, a) => (r.bar === 0 && a[0] !== true ? Number.NaN : r.trueRange(0)) },
  'ta.atr': { params: ['length'], run: (r, a, st) => { const l = r.length(a[0], 'ta.atr length'); return r.ema(st, 'e', r.trueRange(0), l, 1 / l); } },
  'ta.rsi': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.rsi length');
      const vals = r.track(st, 'c', src(r, a));
      const d = r.back(vals, 0) - r.back(vals, 1);
      const gain = r.ema(st, 'g', d === d ? Math.max(d, 0) : Number.NaN, l, 1 / l);
      const loss = r.ema(st, 'l', d === d ? Math.max(-d, 0) : Number.NaN, l, 1 / l);
      if (gain !== gain || loss !== loss) return Number.NaN;
      return loss === 0 ? 100 : 100 - 100 / (1 + gain / loss);
    },
  },
  'ta.macd': {
    params: ['source', 'fastlen', 'slowlen', 'siglen'],
    run: (r, a, st) => {
      const v = src(r, a);
      const fast = r.ema(st, 'f', v, r.length(a[1], 'ta.macd fast length'));
      const slow = r.ema(st, 's', v, r.length(a[2], 'ta.macd slow length'));
      const macd = fast - slow;
      const signal = r.ema(st, 'g', macd, r.length(a[3], 'ta.macd signal length'));
      return [macd, signal, macd - signal];
    },
  },
  'ta.bb': {
    params: ['series', 'length', 'mult'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.bb length');
      const v = src(r, a);
      const basis = r.sma(st, 'm', v, l);
      const dev = r.num(a[2] ?? 2) * r.stdev(st, 'd', v, l);
      return [basis, basis + dev, basis - dev];
    },
  },
  'ta.stoch': {
    params: ['source', 'high', 'low', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[3], 'ta.stoch length');
      const hi = r.extreme(st, 'h', src(r, a, 1), l, true);
      const lo = r.extreme(st, 'l', src(r, a, 2), l, false);
      return hi === lo ? Number.NaN : (100 * (src(r, a) - lo)) / (hi - lo);
    },
  },
  'ta.cci': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.cci length');
      const w = r.window(r.track(st, 'c', src(r, a)), l);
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
      const half = r.wma(st, 'h', v, Math.max(1, Math.floor(l / 2)));
      const full = r.wma(st, 'f', v, l);
      return r.wma(st, 'o', 2 * half - full, Math.max(1, Math.floor(Math.sqrt(l))));
    },
  },
  'ta.vwma': {
    params: ['source', 'length'],
    run: (r, a, st) => {
      const l = r.length(a[1], 'ta.vwma length');
      const vol = r.field('volume', 0);
      return r.sma(st, 'p', src(r, a) * vol, l) / r.sma(st, 'v', vol, l);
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
      const vals = r.track(st, 'c', r.truthy(a[0] ?? false) ? 1 : 0);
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
      const atr = r.ema(st, 'a', r.trueRange(0), l, 1 / l);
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
      const tr = r.ema(st, 't', r.trueRange(0), l, 1 / l);
      const plus = (100 * r.ema(st, 'p', up > down && up > 0 ? up : 0, l, 1 / l)) / tr;
      const minus = (100 * r.ema(st, 'm', down > up && down > 0 ? down : 0, l, 1 / l)) / tr;
      const dx = plus + minus === 0 ? 0 : (100 * Math.abs(plus - minus)) / (plus + minus);
      return [plus, minus, r.ema(st, 'x', dx, smooth, 1 / smooth)];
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
  return r.extreme(st, 'x', v, l, high);
}

function trend(r: Run, a: Args, st: Record<string, unknown>, rising: boolean): boolean {
  const l = r.length(a[1], rising ? 'ta.rising length' : 'ta.falling length');
  const vals = r.track(st, 'c', src(r, a));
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
  const x = r.track(st, 'a', src(r, a));
  const y = r.track(st, 'b', src(r, a, 1));
  if (x.length < 2) return false;
  const [x1, x0, y1, y0] = [x[x.length - 1], x[x.length - 2], y[y.length - 1], y[y.length - 2]];
  return (over && x1 > y1 && x0 <= y0) || (under && x1 < y1 && x0 >= y0);
}

function pivot(r: Run, a: Args, st: Record<string, unknown>, e: Call, high: boolean): number {
  const full = e.args.length >= 3 || e.named.source !== undefined;
  const v = full ? src(r, a) : r.field(high ? 'high' : 'low', 0);
  const left = r.length(full ? a[1] : a[0], `${e.name} left bars`);
  const right = r.length(full ? a[2] : a[1], `${e.name} right bars`);
  const vals = r.track(st, 'p', v);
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
