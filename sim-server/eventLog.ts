// The test log: requests and stream frames with their times, in two bounded rings so that the steady flow of
// price ticks cannot push the requests out.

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
    const full = { ...entry, seq: ++this.seq, t: this.now() } as LogEntry;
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
