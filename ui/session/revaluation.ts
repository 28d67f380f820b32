import { ownValue } from './ownValue';
import { isOpenPosition } from './positionStatus';
import type { Account, Position, Tick } from './types';

// Between two account polls the terminal moves the server's figures with every tick. The last server answer
// is the base: every revaluation starts again from it, so rounding never accumulates and a contract size
// derived from the server's own profit stays the same until the next poll.

/** 1 for a buy, -1 for a sell, 0 for a side the client does not know (such a position keeps the server's figures). */
function sideSign(side: string): number {
  return side === 'BUY' ? 1 : side === 'SELL' ? -1 : 0;
}

/** A finite number, or 0 for a missing or unreadable server figure (so one bad field cannot turn equity to NaN). */
function amount(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/**
 * Rounds money to cents: times 100, the nearest whole number with a half going up (towards positive infinity),
 * divided by 100. It works on the binary value as it stands and guesses at no decimal intent: 1.005 is held as
 * 1.00499999999999989… and gives 1, while 2.675 × 100 comes out as exactly 267.5 and gives 2.68. A loss that
 * rounds to nothing is 0, never -0 (which would show as "-0.00").
 */
export function roundCents(value: number): number {
  const cents = Math.round(value * 100) / 100;
  return cents === 0 ? 0 : cents;
}

/** Units per lot: the server's `contract_size`, else derived from the server's profit and prices; 0 if unknown. */
export function contractSizeOf(position: Position): number {
  const given = position.contract_size;
  if (typeof given === 'number' && Number.isFinite(given) && given > 0) return given;
  const move = (position.current_price - position.open_price) * sideSign(position.side) * position.lots;
  if (!(Math.abs(move) >= 1e-12)) return 0;
  const size = position.pnl / move;
  return Number.isFinite(size) && size > 0 ? size : 0;
}

export interface Revalued {
  account: Account | null;
  positions: Position[];
}

interface Base {
  account: Account | null;
  positions: Position[];
  /** Contract size per position, derived once per poll. */
  sizes: number[];
  /** Symbols with at least one open position: the tick path revalues only for these. */
  openSymbols: Set<string>;
  /**
   * The quote each position was last revalued at, and the copy that came out. Quotes in the store are never
   * changed in place, so an identical quote object gives an identical copy: a tick of one symbol rebuilds only
   * that symbol's positions and hands the others on unchanged.
   */
  quoteUsed: (Tick | undefined)[];
  copies: (Position | undefined)[];
}

/**
 * The size a position is revalued with; 0 keeps the server's figures. A side the client does not know, or an
 * open price or volume that is not a number, would turn the profit (and with it equity) into nonsense.
 */
function revaluationSize(p: Position): number {
  if (sideSign(p.side) === 0 || !Number.isFinite(p.open_price) || !Number.isFinite(p.lots)) return 0;
  return contractSizeOf(p);
}

function makeBase(account: Account | null, positions: Position[]): Base {
  const openSymbols = new Set<string>();
  for (const p of positions) if (isOpenPosition(p)) openSymbols.add(p.symbol);
  return {
    account,
    positions,
    sizes: positions.map(revaluationSize),
    openSymbols,
    quoteUsed: new Array<Tick | undefined>(positions.length),
    copies: new Array<Position | undefined>(positions.length),
  };
}

let base: Base = makeBase(null, []);

/** The server's record each revalued copy was made from. */
const records = new WeakMap<Position, Position>();

/**
 * The server's record of a position in the store: the record itself, or the one a tick's revaluation copied with
 * its new price and profit. It changes with the account poll and the server's changes, never with a tick.
 */
export function serverRecord(p: Position): Position {
  return records.get(p) ?? p;
}

/** Makes an account poll's replies the new base. */
export function setRevaluationBase(account: Account | null, positions: Position[]): void {
  base = makeBase(account, positions);
}

/** The server's account and positions the revaluation starts from: the last good ones. */
export function revaluationBase(): Revalued {
  return { account: base.account, positions: base.positions };
}

/** No account and no positions: at every session start and at logout. */
export function resetRevaluationBase(): void {
  base = makeBase(null, []);
}

/** Whether the base holds an open position of the (upper-case) symbol. */
export function hasOpenPosition(symbol: string): boolean {
  return base.openSymbols.has(symbol);
}

/**
 * The base revalued at the given quotes: open positions at the bid (buy) or ask (sell) with their profit in
 * cents, the account's floating profit, equity and free margin to match. Pending orders pass unchanged and do
 * not count; an open position without a quote or a contract size keeps the server's figures. Swap is not part
 * of the floating profit. Changes neither the base nor the store.
 */
export function revalue(ticks: Readonly<Record<string, Tick>>): Revalued {
  const { positions, sizes, quoteUsed, copies } = base;
  const out = new Array<Position>(positions.length);
  let floating = 0;
  for (let i = 0; i < positions.length; i++) {
    const p = positions[i];
    if (!isOpenPosition(p)) {
      out[i] = p;
      continue;
    }
    const quote = ownValue(ticks, p.symbol);
    const size = sizes[i];
    if (quote === undefined || size === 0) {
      out[i] = p;
      floating += amount(p.pnl);
      continue;
    }
    let copy = copies[i];
    if (copy === undefined || quoteUsed[i] !== quote) {
      const sign = sideSign(p.side);
      const price = sign > 0 ? quote.bid : quote.ask;
      const pnl = roundCents((price - p.open_price) * sign * p.lots * size);
      copy = { ...p, current_price: price, pnl };
      records.set(copy, p);
      copies[i] = copy;
      quoteUsed[i] = quote;
    }
    out[i] = copy;
    floating += copy.pnl;
  }
  const a = base.account;
  if (a === null) return { account: null, positions: out };
  const funds = amount(a.balance) + amount(a.credit) + floating;
  return {
    account: { ...a, floating_pnl: floating, equity: funds, free_margin: funds - amount(a.used_margin) },
    positions: out,
  };
}
