/**
 * The value a map holds under a key taken from outside (a server's symbol, a stored name), or undefined. A plain
 * lookup would find what every object inherits: a position of the symbol "constructor" would get a function for
 * its quote.
 */
export function ownValue<T>(map: Readonly<Record<string, T>>, key: string): T | undefined {
  return Object.hasOwn(map, key) ? map[key] : undefined;
}
