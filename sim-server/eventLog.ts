import { createHash } from 'node:crypto';

// The test log: requests and stream frames with their times, in two bounded rings so that the steady flow of
// price ticks cannot push the requests out. Passwords, authenticator codes and tokens never enter it.

export type LogEntry =
  | { seq: number; t: number; kind: 'http'; method: string; path: string; headers: Record<string, unknown>; body: string | null; status: number }
  | { seq: number; t: number; kind: 'ws-in' | 'ws-out'; conn: number | 'all'; frame: string }
  | { seq: number; t: number; kind: 'ws-open' | 'ws-close'; conn: number };

type NewEntry = LogEntry extends infer E ? (E extends LogEntry ? Omit<E, 'seq' | 't'> : never) : never;

export const MAIN_LOG_KEPT = 5000;
export const TICK_LOG_KEPT = 2000;
/** Bodies and frames are logged up to this many characters, which bounds the log's memory. */
export const LOGGED_BODY_CHARS = 16384;

class Ring<T> {
  private readonly items: (T | undefined)[];
  private start = 0;
  private count = 0;

  constructor(private readonly capacity: number) {
    this.items = new Array<T | undefined>(capacity);
  }

  push(item: T): void {
    const index = (this.start + this.count) % this.capacity;
    this.items[index] = item;
    if (this.count < this.capacity) this.count++;
    else this.start = (this.start + 1) % this.capacity;
  }

  toArray(): T[] {
    const out: T[] = [];
    for (let i = 0; i < this.count; i++) out.push(this.items[(this.start + i) % this.capacity] as T);
    return out;
  }

  clear(): void {
    this.items.fill(undefined);
    this.start = 0;
    this.count = 0;
  }
}

export class EventLog {
  private readonly main = new Ring<LogEntry>(MAIN_LOG_KEPT);
  private readonly ticks = new Ring<LogEntry>(TICK_LOG_KEPT);
  private seq = 0;

  constructor(private readonly now: () => number = Date.now) {}

  add(entry: NewEntry, isTick = false): void {
    const full = { ...maskEntry(entry), seq: ++this.seq, t: this.now() } as LogEntry;
    (isTick ? this.ticks : this.main).push(full);
  }

  /** Every kept entry in the order it happened. */
  entries(sinceSeq = 0): LogEntry[] {
    const merged = [...this.main.toArray(), ...this.ticks.toArray()].filter((e) => e.seq > sinceSeq);
    return merged.sort((a, b) => a.seq - b.seq);
  }

  clear(): void {
    this.main.clear();
    this.ticks.clear();
  }
}

export function clipBody(body: string | null): string | null {
  if (body === null || body.length <= LOGGED_BODY_CHARS) return body;
  return body.slice(0, LOGGED_BODY_CHARS) + `… (${body.length} characters)`;
}

/** Members whose values the log never shows: passwords, authenticator codes and tokens. */
const SECRET_MEMBER = /(password|totp|token)$/i;
const TOKEN_MEMBER = /token$/i;
export const MASKED = '***';
/** The same pattern for text that is no readable JSON (a clipped body): a secret member and its value. */
const SECRET_IN_TEXT = /("[^"\\]*(?:password|totp|token)"\s*:\s*)("(?:[^"\\]|\\.)*"?|[^\s,}\]]+)/gi;

/**
 * A token as the log shows it: a short digest, so a test can tell which token was sent without the log holding
 * one that works.
 */
export function tokenFingerprint(token: string): string {
  return `sha256:${createHash('sha256').update(token, 'utf8').digest('hex').slice(0, 12)}`;
}

function maskedValue(member: string, value: unknown): unknown {
  if (value === null || value === undefined || value === '') return value;
  return TOKEN_MEMBER.test(member) && typeof value === 'string' ? tokenFingerprint(value) : MASKED;
}

function maskValue(value: unknown, state: { changed: boolean }): unknown {
  if (Array.isArray(value)) return value.map((item) => maskValue(item, state));
  if (value === null || typeof value !== 'object') return value;
  return Object.fromEntries(
    Object.entries(value).map(([member, inner]) => {
      if (!SECRET_MEMBER.test(member)) return [member, maskValue(inner, state)];
      state.changed = true;
      return [member, maskedValue(member, inner)];
    }),
  );
}

/** A body or frame with the values of its secret members masked; text without any is kept as it was. */
export function maskSecrets(text: string): string {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
    const state = { changed: false };
    const masked = maskValue(parsed, state);
    return state.changed ? JSON.stringify(masked) : text;
  } catch {
    // Not JSON, clipped, or nested too deep to walk: the members are masked where they stand in the text.
    return text.replace(SECRET_IN_TEXT, (_match, head: string) => `${head}"${MASKED}"`);
  }
}

function maskHeaders(headers: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = { ...headers };
  const authorization = out.authorization;
  if (typeof authorization === 'string') {
    const bearer = /^(Bearer\s+)(\S+)(.*)$/is.exec(authorization);
    out.authorization = bearer ? `${bearer[1]}${tokenFingerprint(bearer[2])}` : MASKED;
  }
  if (out.cookie !== undefined) out.cookie = MASKED;
  return out;
}

function maskEntry(entry: NewEntry): NewEntry {
  if (entry.kind === 'http') {
    return { ...entry, headers: maskHeaders(entry.headers), body: entry.body === null ? null : maskSecrets(entry.body) };
  }
  if (entry.kind === 'ws-in') return { ...entry, frame: maskSecrets(entry.frame) };
  return entry;
}
