// The quote of a symbol as the store keeps it, and its reader: the price stream's "tick" frames and the entries of
// the REST quote snapshot both come through here.

/** The last quote of a symbol, keyed in the store by its upper-case symbol. */
export interface Tick {
  symbol: string;
  bid: number;
  ask: number;
  /** Epoch milliseconds; 0 when the server gave none. */
  timestamp: number;
}

/** A number, or a numeric text; anything else (an empty text, null, a record) is NaN. */
function numeric(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return NaN;
}

function symbolOf(value: unknown): string | null {
  if (typeof value === 'string' && value !== '') return value.toUpperCase();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

/**
 * The quote of a "tick" frame: the symbol is the frame's, else the payload's, in upper case. A frame without a
 * payload, without a symbol, or with a bid or ask that is not a finite number gives null: such a quote would
 * poison the revaluation and the alert checks, so it is dropped. An unreadable timestamp counts as none (0).
 */
export function readTick(frame: Readonly<Record<string, unknown>>): Tick | null {
  const payload = frame.payload;
  if (typeof payload !== 'object' || payload === null) return null;
  const body = payload as Record<string, unknown>;
  const symbol = symbolOf(frame.symbol) ?? symbolOf(body.symbol);
  if (symbol === null) return null;
  const bid = numeric(body.bid);
  const ask = numeric(body.ask);
  if (!Number.isFinite(bid) || !Number.isFinite(ask)) return null;
  const timestamp = numeric(body.timestamp);
  return { symbol, bid, ask, timestamp: Number.isFinite(timestamp) ? timestamp : 0 };
}
