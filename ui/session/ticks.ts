import { checkAlerts } from './alerts';
import { hasOpenPosition, revalue } from './revaluation';
import { getState, setState } from './store';
import type { StoreState, Tick, TickPoint } from './types';

// The tick path of the price stream: every quote updates the store in one write (quote, direction, tick
// history, and the revalued account when the symbol has an open position), then the alert rules are checked.
// It runs thousands of times a second, so it builds new maps only for the keys it changes.

/** Points kept per symbol for the tick chart, oldest first. */
export const TICK_HISTORY_LIMIT = 300;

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

/** The history with one point more, at most the limit: always a new list, the old one is never touched. */
function appendPoint(history: readonly TickPoint[] | undefined, point: TickPoint): TickPoint[] {
  if (history === undefined) return [point];
  if (history.length < TICK_HISTORY_LIMIT) return [...history, point];
  const next = history.slice(history.length - TICK_HISTORY_LIMIT + 1);
  next.push(point);
  return next;
}

/**
 * Applies one quote. `receivedAt` (epoch ms) dates the history point of a quote without a timestamp. Every tick
 * is applied in full even when bid and ask repeat: the quote and its time are replaced, positions are revalued,
 * alerts are checked; only the history grows solely on a changed bid or ask.
 */
export function applyTick(tick: Tick, receivedAt: number): void {
  const state = getState();
  const { symbol } = tick;
  const previous = state.ticks[symbol];
  // Spread, then store: the cheapest copy of a map of a few dozen symbols (a computed key inside the literal,
  // Object.assign onto an empty object or a Map all cost more, the middle one many times more).
  const ticks = { ...state.ticks };
  ticks[symbol] = tick;
  const update: Partial<StoreState> = { ticks };

  // A change of the ask alone never turns the direction.
  const oldDirection = state.dir[symbol];
  let direction = oldDirection ?? 0;
  if (previous !== undefined && tick.bid !== previous.bid) direction = tick.bid > previous.bid ? 1 : -1;
  if (direction !== oldDirection) {
    const dir = { ...state.dir };
    dir[symbol] = direction;
    update.dir = dir;
  }

  if (previous === undefined || previous.bid !== tick.bid || previous.ask !== tick.ask) {
    const point: TickPoint = { t: tick.timestamp || receivedAt, b: tick.bid, a: tick.ask };
    const tickHist = { ...state.tickHist };
    tickHist[symbol] = appendPoint(state.tickHist[symbol], point);
    update.tickHist = tickHist;
  }

  if (hasOpenPosition(symbol)) {
    const revalued = revalue(ticks);
    update.account = revalued.account;
    update.positions = revalued.positions;
  }

  setState(update);
  if (getState().alerts.length > 0) checkAlerts(tick);
}
