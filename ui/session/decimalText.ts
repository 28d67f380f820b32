// Numbers typed by the user, read the one way every field of the terminal reads them.

// Optional sign, digits with an optional decimal point or comma, or a fraction alone (".5", ",5").
const LEADING_DECIMAL = /^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)/;

/**
 * A typed text read as a decimal number: the longest leading part, after leading blanks, that forms a decimal
 * number, and 0 when there is none. A decimal comma counts as a decimal point, since traders type both:
 * "1,5" gives 1.5 and "0.1abc" gives 0.1. Exponents are not part of a decimal number: "1e3" gives 1, so a stray
 * letter can never turn 1 lot into 1000. Negative zero reads as 0.
 */
export function readDecimal(text: string): number {
  const match = LEADING_DECIMAL.exec(text.trimStart());
  if (!match) return 0;
  const value = Number(match[0].replace(',', '.'));
  return Number.isFinite(value) && value !== 0 ? value : 0;
}

/** Whether a typed text, after leading blanks, begins with a decimal number that `readDecimal` would read. */
export function startsWithDecimal(text: string): boolean {
  return LEADING_DECIMAL.test(text.trimStart());
}
