// Reading the server's position and deal records for the trading tables. The server may leave members out or
// send them in another type; a table shows such a record with safe defaults instead of failing to render, and
// every table (and every script that counts positions) decides "open" and "pending" the same way.

// The open and pending rule lives with the session, whose revaluation must count the same positions.
export { isOpenPosition, isPendingOrder } from '../session/positionStatus';

/** A numeric member as a number: anything missing, unreadable or infinite counts as 0. */
export function numberOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** A text member as a text: anything else counts as empty. */
export function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/**
 * The sum of money amounts. Amounts of whole cents do not add up exactly in binary (0.1 + 0.2 - 0.3 is not 0),
 * and such a remainder would show as "-0.00" or colour a zero total as a loss; it is dropped, while a real
 * fraction of a cent (-0.004) keeps its sign.
 */
export function sumAmounts(values: Iterable<number>): number {
  let sum = 0;
  for (const value of values) sum += numberOf(value);
  const cleaned = Math.round(sum * 1e8) / 1e8;
  return cleaned === 0 ? 0 : cleaned;
}

/** The ticket number shown in the tables: the id without "-", cut to 8 characters, upper-cased. */
export function ticketNumber(id: unknown): string {
  return textOf(id).replaceAll('-', '').slice(0, 8).toUpperCase();
}

/** The short id of the journal lines: "#" and the id's first 8 characters exactly as the server gave them. */
export function shortId(id: unknown): string {
  return `#${textOf(id).slice(0, 8)}`;
}

/** A price fixed to the symbol's digits (0 for a missing price). */
export function priceText(value: unknown, digits: number): string {
  return numberOf(value).toFixed(digits);
}

/** A stop level fixed to the symbol's digits, or empty when none is set (0 or missing). */
export function levelText(value: unknown, digits: number): string {
  const level = numberOf(value);
  return level > 0 ? level.toFixed(digits) : '';
}

/** Volumes, swap and commission: two decimals, 0.00 when missing. */
export function twoDecimals(value: unknown): string {
  return numberOf(value).toFixed(2);
}
