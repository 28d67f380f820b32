// Keys of the entries the client makes itself (indicator instances, chart scripts, drawing objects, alert
// rules), and the one way a keyed list loses an entry.

/** A fresh key: random base 36; `empty` stands in for the empty text of a draw of exactly 0. */
export function newInstanceKey(random: () => number = Math.random, empty = 'k'): string {
  return random().toString(36).slice(2, 10) || empty;
}

/** The list without the entry of that key (indicator instances and chart scripts alike). */
export function withoutKey<T extends { key: string }>(list: readonly T[], key: string): T[] {
  return list.filter((entry) => entry.key !== key);
}
