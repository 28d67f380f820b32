// The texts the trading tables make of the server's position and deal records (read at the endpoint table, so
// every number is a finite number, or undefined for a position's figure that could not be read, and every text a
// text), and the one rule of "open" and "pending" that every table and every script that counts positions keeps.

// The open and pending rule lives with the session, whose revaluation must count the same positions.
import { isPendingOrder } from '../session/positionStatus';
import type { PositionWithGaps } from '../session/types';

export { isOpenPosition, isPendingOrder } from '../session/positionStatus';

/**
 * The sum of money amounts. Amounts of whole cents do not add up exactly in binary (0.1 + 0.2 - 0.3 is not 0),
 * and such a remainder would show as "-0.00" or colour a zero total as a loss; it is dropped, while a real
 * fraction of a cent (-0.004) keeps its sign.
 */
export function sumAmounts(values: Iterable<number>): number {
  let sum = 0;
  // A revalued profit without a quote to revalue it at is not a number; it adds nothing.
  for (const value of values) if (Number.isFinite(value)) sum += value;
  const cleaned = Math.round(sum * 1e8) / 1e8;
  return cleaned === 0 ? 0 : cleaned;
}

/** The mark beside the totals while some positions could not be read, and what it says. */
export const INCOMPLETE_MARK = '⚠';
export const INCOMPLETE_TITLE = 'Some positions could not be read: the totals leave them out';

/**
 * Whether totals of the account miss positions: some position whose figures could not be read may be open (a
 * pending order counts in no total).
 */
export function totalsIncomplete(unreadable: readonly PositionWithGaps[]): boolean {
  return unreadable.some((p) => !isPendingOrder(p));
}

/** The ticket number shown in the tables: the id without "-", cut to 8 characters, upper-cased. */
export function ticketNumber(id: string): string {
  return id.replaceAll('-', '').slice(0, 8).toUpperCase();
}

/** The short id of the journal lines: "#" and the id's first 8 characters exactly as the server gave them. */
export function shortId(id: string): string {
  return `#${id.slice(0, 8)}`;
}

/** A price fixed to the symbol's digits. */
export function priceText(value: number, digits: number): string {
  return value.toFixed(digits);
}

/** A stop level fixed to the symbol's digits, or empty when none is set (0 or missing). */
export function levelText(value: number, digits: number): string {
  return value > 0 ? value.toFixed(digits) : '';
}

/**
 * The text of a figure, or an empty text when the server's figure could not be read (see `PositionWithGaps`): a
 * figure nobody knows is shown as nothing, never as 0.
 */
export function blankOr(value: number | undefined, format: (value: number) => string): string {
  return value === undefined ? '' : format(value);
}

/** Volumes, swap and commission: two decimals. */
export function twoDecimals(value: number): string {
  return value.toFixed(2);
}
