// The store's positions and orders by symbol, and their ids, kept beside the store rather than in its record: each
// is derived from a positions list and kept for that very list. The revaluation writes the index of each list it
// makes, handing on the lists of the symbols a tick left alone, so a reader of one symbol (a chart) finds its
// positions at once and sees them change only when they did. A list no revaluation made (cleared at login, or set
// by a test) is indexed when first read. Both readers return the same value for the same list, so a store watch or
// a selector built on them sees a change by identity and never a list built anew at each read.
import type { Position } from './types';

export interface PositionIndex {
  /** Each symbol's positions and orders by upper-case symbol, in the order of the list. */
  readonly bySymbol: ReadonlyMap<string, readonly Position[]>;
  /** The ids of the list's positions and orders, sorted. */
  readonly ids: readonly string[];
}

const NO_POSITIONS: readonly Position[] = [];

/** Weak: a list the store no longer holds takes its index with it. */
const indexes = new WeakMap<readonly Position[], PositionIndex>();

/** The last ids worked out: handed on while the ids stay the same, so that they change only when a position comes or goes. */
let latestIds: readonly string[] = [];

/** The sorted ids of the positions and orders; the last ones worked out when they are the same. */
export function idsOf(positions: readonly Position[]): readonly string[] {
  const ids = positions.map((p) => String(p.id)).sort();
  if (ids.length !== latestIds.length || ids.some((id, i) => id !== latestIds[i])) latestIds = ids;
  return latestIds;
}

/** Keeps the index of a list the revaluation made. */
export function setPositionIndex(positions: readonly Position[], index: PositionIndex): void {
  indexes.set(positions, index);
}

/** The index of a positions list: the one kept for it, or one made now and kept. */
export function positionIndex(positions: readonly Position[]): PositionIndex {
  let index = indexes.get(positions);
  if (index === undefined) {
    const bySymbol = new Map<string, Position[]>();
    for (const p of positions) {
      const key = p.symbol.toUpperCase();
      const list = bySymbol.get(key);
      if (list === undefined) bySymbol.set(key, [p]);
      else list.push(p);
    }
    index = { bySymbol, ids: idsOf(positions) };
    indexes.set(positions, index);
  }
  return index;
}

/** The positions and orders of a symbol (compared in upper case) in the list, in its order. */
export function positionsOf(positions: readonly Position[], symbol: string): readonly Position[] {
  return positionIndex(positions).bySymbol.get(symbol.toUpperCase()) ?? NO_POSITIONS;
}

/**
 * What each symbol's list the revaluation made was made from: lists made from the same server records (the
 * places of one symbol in one poll's list) hold the same positions and orders in the same order, each the server's
 * record or a copy of it with another current price and profit.
 */
const madeFrom = new WeakMap<readonly Position[], object>();

/** Notes what a symbol's list was made from: the places of its records in the server's list, say. */
export function setMadeFrom(list: readonly Position[], source: object): void {
  madeFrom.set(list, source);
}

/**
 * Whether two lists of one symbol's positions and orders are the same but for their current prices and profits,
 * as the revaluation made them from the same server records: known without comparing a field. False tells
 * nothing: the lists may still be alike.
 */
export function revaluedFromSameRecords(a: readonly Position[], b: readonly Position[]): boolean {
  const source = madeFrom.get(a);
  return source !== undefined && source === madeFrom.get(b);
}

/** The sorted ids of the list's positions and orders: a new list only when a position or order came or went. */
export function positionIdsOf(positions: readonly Position[]): readonly string[] {
  return positionIndex(positions).ids;
}

/**
 * `compute` of each symbol's list in an index, worked out once per list: a list the revaluation handed on unchanged
 * keeps its result, so a reader that sums or lists over all symbols at each frame walks only the symbols that moved.
 */
export function perSymbolList<T>(compute: (list: readonly Position[]) => T): (bySymbol: PositionIndex['bySymbol']) => T[] {
  const results = new WeakMap<readonly Position[], T>();
  return (bySymbol) => {
    const out: T[] = [];
    for (const list of bySymbol.values()) {
      if (!results.has(list)) results.set(list, compute(list));
      out.push(results.get(list) as T);
    }
    return out;
  };
}
