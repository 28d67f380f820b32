import { MAX_CHAIN, MAX_NESTING } from './pineLimits';

// Reading a script: its text becomes tokens, physical lines become statements, and statements the syntax tree that
// a run walks. Nesting and the length of operator chains are bounded here, so that neither the parser nor a run
// that walks the tree recursively can overflow the stack.

const TYPE_WORDS = new Set(['int', 'float', 'bool', 'string', 'color', 'series', 'simple', 'const', 'label', 'line', 'box', 'table']);
const UNSUPPORTED_KEYWORDS = new Set(['switch', 'type', 'method', 'import', 'export', 'enum']);
const COLLECTIONS = new Set(['array', 'map', 'matrix']);

/** A parse or run failure at a line; the run reports it as "Line n: message". */
export class PineError extends Error {
  constructor(
    message: string,
    readonly line = 0,
  ) {
    super(message);
  }
}

// ---------------- tokens ----------------

export type Token = { t: 'num'; v: number } | { t: 'str'; v: string } | { t: 'id'; v: string } | { t: 'op'; v: string };

const OPERATORS = ['=>', ':=', '==', '!=', '>=', '<=', '+=', '-=', '*=', '/=', '%=', '+', '-', '*', '/', '%', '>', '<', '=', '?', ':', ',', '(', ')', '[', ']'];
// Sticky patterns read at a position without copying the rest of the line (a 64 KB line stays linear).
const NUMBER = /\d+\.(?![\d.])|\d*\.?\d+(?:[eE][-+]?\d+)?/y;
const IDENT = /[A-Za-z_][A-Za-z_0-9]*(?:\.[A-Za-z_][A-Za-z_0-9]*)*/y;
const HEX_COLOR = /#[0-9A-Fa-f]{6}(?:[0-9A-Fa-f]{2})?/y;

export function tokenize(text: string): Token[] {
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

export function tokenText(t: Token | undefined): string {
  if (!t) return 'the end of the line';
  return t.t === 'str' ? `"${t.v}"` : `'${t.v}'`;
}

// ---------------- syntax tree ----------------

export type Expr =
  | { k: 'num'; v: number }
  | { k: 'str'; v: string }
  | { k: 'id'; name: string }
  | { k: 'call'; id: number; line: number; name: string; args: Expr[]; named: Record<string, Expr> }
  | { k: 'index'; id: number; target: Expr; offset: Expr }
  | { k: 'unary'; op: string; arg: Expr }
  | { k: 'binary'; op: string; a: Expr; b: Expr }
  | { k: 'ternary'; c: Expr; a: Expr; b: Expr }
  | { k: 'tuple'; items: Expr[] };

export type Stmt =
  | { k: 'expr'; line: number; e: Expr }
  | { k: 'decl'; line: number; id: number; name: string; keep: boolean; e: Expr }
  | { k: 'assign'; line: number; name: string; op: string; e: Expr }
  | { k: 'tuple'; line: number; id: number; names: string[]; e: Expr }
  | { k: 'if'; line: number; c: Expr; then: Stmt[]; else: Stmt[] }
  | { k: 'for'; line: number; id: number; name: string; from: Expr; to: Expr; by: Expr | null; body: Stmt[] }
  | { k: 'while'; line: number; c: Expr; body: Stmt[] }
  | { k: 'break' | 'continue'; line: number };

export interface FunctionDef {
  name: string;
  line: number;
  params: { name: string; def: Expr | null }[];
  body: Stmt[];
  /** Position among the script's functions: a function sees only those defined before it. */
  order: number;
}

export interface Program {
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
      if (UNSUPPORTED_KEYWORDS.has(t.v)) throw new PineError(`'${t.v}' is not supported`);
      if (t.v === 'if' || t.v === 'for' || t.v === 'while') throw new PineError(`'${t.v}' cannot be used inside an expression`);
      const generic = this.typeArguments(t.v);
      if (generic) throw new PineError(`'${t.v}<${generic.join(', ')}>' is not supported`);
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

  /**
   * The type arguments when the name just read is followed by them (`map.new<string, float>(`, `array<float> a`),
   * else null. Collections and their type arguments are not part of the dialect here; without this check the
   * `<` would read as a comparison and the refusal would name a later token.
   */
  typeArguments(name: string): string[] | null {
    if (!this.isOp('<')) return null;
    const types: string[] = [];
    let k = this.pos + 1;
    for (;;) {
      const type = this.tokens[k];
      const after = this.tokens[k + 1];
      if (type?.t !== 'id' || after?.t !== 'op') return null;
      types.push(type.v);
      k += 2;
      if (after.v === '>') break;
      if (after.v !== ',') return null;
    }
    const next = this.tokens[k];
    if (!(next?.t === 'id' || (next?.t === 'op' && next.v === '('))) return null;
    const collection = name.endsWith('.new') || COLLECTIONS.has(name);
    return collection || types.every((x) => TYPE_WORDS.has(x)) ? types : null;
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

export function parseProgram(source: string): Program {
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
      // The line is read before its indented follower is refused, so that a construct the dialect lacks
      // (`x = switch y` with its cases below) is named on its own line.
      const stmt = simpleStatement(t, line.no);
      if (bEnd > i + 1) throw new PineError('Syntax error: unexpected indentation', lines[i + 1].no);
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
