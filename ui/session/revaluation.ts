import { ownValue } from './ownValue';
import { idsOf, positionIndex, setMadeFrom, setPositionIndex } from './positionIndex';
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

/**
 * The open positions of one symbol, and what they came to at the quote they were last revalued at. Quotes in the
 * store are never changed in place, so the same quote object means the same figures: a tick of one symbol
 * revalues that symbol's positions alone, and the others' copies and subtotal are handed on as they are.
 */
interface SymbolGroup {
  symbol: string;
  /** The symbol in upper case: its entry in the positions' index by symbol. */
  key: string;
  /** Places in the base of the symbol's open positions, in the base's order. */
  places: number[];
  /** False until the group is first revalued; then `quote` is the quote (or its absence) it was revalued at. */
  isRevalued: boolean;
  quote: Tick | undefined;
  /** The floating profit of the group's positions at that quote. */
  floating: number;
}

interface Base {
  account: Account | null;
  positions: Position[];
  /** Contract size per position, derived once per poll. */
  sizes: number[];
  /** The open positions by symbol, in the order the symbols first appear in the base. */
  groups: SymbolGroup[];
  /** The same groups by symbol: the tick path revalues only for these. */
  bySymbol: Map<string, SymbolGroup>;
  /** Places in the base of every position and order by upper-case symbol, in the base's order. */
  placesByKey: Map<string, number[]>;
  /** The ids of the base's positions and orders, sorted. */
  ids: readonly string[];
  /** The last revaluation: handed on again while no symbol's quote changed. */
  last: Revalued | null;
  /** Every positions list revalued from this base: each holds at each place that place's record or its copy. */
  lists: WeakSet<readonly Position[]>;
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
  const groups: SymbolGroup[] = [];
  const bySymbol = new Map<string, SymbolGroup>();
  const placesByKey = new Map<string, number[]>();
  positions.forEach((p, place) => {
    const key = p.symbol.toUpperCase();
    const places = placesByKey.get(key);
    if (places === undefined) placesByKey.set(key, [place]);
    else places.push(place);
    if (!isOpenPosition(p)) return;
    let group = bySymbol.get(p.symbol);
    if (group === undefined) {
      group = { symbol: p.symbol, key, places: [], isRevalued: false, quote: undefined, floating: 0 };
      bySymbol.set(p.symbol, group);
      groups.push(group);
    }
    group.places.push(place);
  });
  const ids = idsOf(positions);
  const lists = new WeakSet<readonly Position[]>();
  return { account, positions, sizes: positions.map(revaluationSize), groups, bySymbol, placesByKey, ids, last: null, lists };
}

let base: Base = makeBase(null, []);

/**
 * The server's record at a place of a positions list in the store: the record itself, or the one a tick's
 * revaluation copied with its new price and profit there. It changes with the account poll and the server's
 * changes, never with a tick. A list the revaluation did not make from the current base holds its own records.
 * The list, not each copy, is what tells: a tick copies dozens of positions, and a weak map entry per copy would
 * cost more than the copy.
 */
export function serverRecordAt(positions: readonly Position[], place: number): Position | undefined {
  const p = positions[place];
  return p !== undefined && base.lists.has(positions) ? base.positions[place] : p;
}

/** Makes an account poll's replies the new base. */
export function setRevaluationBase(account: Account | null, positions: Position[]): void {
  base = makeBase(account, positions);
}

/** The server's account and positions the revaluation starts from: the last good ones. */
export function revaluationBase(): Revalued {
  return { account: base.account, positions: base.positions };
}

/** No account and no positions: at every session start and at logout. Returns what the store then holds of them. */
export function resetRevaluationBase(): Revalued {
  base = makeBase(null, []);
  return revalue({});
}

/** Whether the base holds an open position of the (upper-case) symbol. */
export function hasOpenPosition(symbol: string): boolean {
  return base.bySymbol.has(symbol);
}

/**
 * Puts a symbol's open positions, revalued at its quote, into their places of `out`, and keeps their floating
 * profit as the group's subtotal, summed in the base's order.
 */
function revalueGroup(group: SymbolGroup, quote: Tick | undefined, out: Position[]): void {
  const { positions, sizes } = base;
  let floating = 0;
  for (const place of group.places) {
    const p = positions[place];
    const size = sizes[place];
    if (quote === undefined || size === 0) {
      out[place] = p;
      floating += amount(p.pnl);
      continue;
    }
    const sign = sideSign(p.side);
    const price = sign > 0 ? quote.bid : quote.ask;
    const pnl = roundCents((price - p.open_price) * sign * p.lots * size);
    const copy = { ...p, current_price: price, pnl };
    out[place] = copy;
    floating += pnl;
  }
  group.isRevalued = true;
  group.quote = quote;
  group.floating = floating;
}

/**
 * The base revalued at the given quotes: open positions at the bid (buy) or ask (sell) with their profit in
 * cents, the account's floating profit, equity and free margin to match. Pending orders pass unchanged and do
 * not count; an open position without a quote or a contract size keeps the server's figures. Swap is not part
 * of the floating profit. The server's figures in the base stay as they came, and the store is not written (the
 * caller writes the result).
 *
 * Only the symbols whose quote changed since the last call are revalued, and the floating profit is the sum of
 * the symbols' subtotals, so a tick revalues the positions of its own symbol, not all of them (the new list and
 * index are plain copies of references). No running total is carried from tick to tick: each sum starts again
 * from the subtotals, and rounding never drifts. Likewise only the moved symbols get new lists in the new list's
 * index by symbol (`positionIndex`): a reader of one symbol's list (a chart) finds it at once and sees it change
 * only with its own positions.
 */
export function revalue(ticks: Readonly<Record<string, Tick>>): Revalued {
  const { last } = base;
  let out: Position[] | null = null;
  const moved = new Set<string>();
  for (const group of base.groups) {
    const quote = ownValue(ticks, group.symbol);
    if (group.isRevalued && quote === group.quote) continue;
    // The list in the store is never changed: a new one is made, once, for the first group that moved.
    out ??= last === null ? base.positions.slice() : last.positions.slice();
    revalueGroup(group, quote, out);
    moved.add(group.key);
  }
  if (out === null) {
    if (last !== null) return last;
    out = base.positions.slice();
  }
  let floating = 0;
  for (const group of base.groups) floating += group.floating;
  const a = base.account;
  let account: Account | null = null;
  if (a !== null) {
    const funds = amount(a.balance) + amount(a.credit) + floating;
    account = { ...a, floating_pnl: floating, equity: funds, free_margin: funds - amount(a.used_margin) };
  }
  const positions = out;
  const bySymbol = new Map(last === null ? undefined : positionIndex(last.positions).bySymbol);
  for (const key of last === null ? base.placesByKey.keys() : moved) {
    const places = base.placesByKey.get(key) ?? [];
    const list = places.map((place) => positions[place]);
    // The places are the base's own, one list of them for each symbol: what the symbol's every list is made of
    // until the next poll.
    setMadeFrom(list, places);
    bySymbol.set(key, list);
  }
  setPositionIndex(positions, { bySymbol, ids: base.ids });
  base.lists.add(positions);
  base.last = { account, positions };
  return base.last;
}
