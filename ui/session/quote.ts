import { isPrice, numberOf } from './figures';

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

function symbolOf(value: unknown): string | null {
  if (typeof value === 'string' && value !== '') return value.toUpperCase();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return null;
}

/**
 * The quote of a "tick" frame: the symbol is the frame's, else the payload's, in upper case. A frame without a
 * payload, without a symbol, or with a bid or ask that is not a price (from 0 up to `PRICE_MAX`) gives null: such a
 * quote would poison the revaluation, the charts and the alert checks, so it is dropped. An unreadable timestamp
 * counts as none (0).
 */
export function readTick(frame: Readonly<Record<string, unknown>>): Tick | null {
  const payload = frame.payload;
  if (typeof payload !== 'object' || payload === null) return null;
  const body = payload as Record<string, unknown>;
  const symbol = symbolOf(frame.symbol) ?? symbolOf(body.symbol);
  if (symbol === null) return null;
  const bid = numberOf(body.bid);
  const ask = numberOf(body.ask);
  if (!isPrice(bid) || !isPrice(ask)) return null;
  const timestamp = numberOf(body.timestamp);
  return { symbol, bid, ask, timestamp: Number.isFinite(timestamp) ? timestamp : 0 };
}
