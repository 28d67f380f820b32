// The money, price and volume figures of the trading server, read one way wherever they arrive (replies, the
// price stream, candles), and the bounds that tell a figure from nonsense. A figure out of bounds counts as
// unreadable: a candle high of 1e20 once squashed the price axis into "-Infinity" labels, a balance of 1e308
// showed as "1e+308 USD", and a position of -5 lots turned a profit of 50 into a loss of 2 450.

/**
 * The highest price taken for one: a thousand million. Every symbol of the broker is far below it (bitcoin and the
 * indices in the tens of thousands, yen crosses in the hundreds), and so are crypto-currencies quoted in yen (some
 * ten million), while a price above it would already squash every chart it were drawn on.
 */
export const PRICE_MAX = 1e9;

/**
 * The largest amount of money taken for one, in the account currency: a million millions, beyond the balance,
 * profit or swap of any real account, and well inside the range where cents are still exact in binary (about
 * 9e13) and where amounts are written without an exponent (1e21).
 */
export const MONEY_MAX = 1e12;

/** The largest volume taken for one, in lots: a million, far beyond any single position a broker lets through. */
export const VOLUME_MAX = 1e6;

// A decimal number written whole: a sign, digits with a decimal point, an exponent, blanks around it. No hex, no
// "Infinity", no thousands separators, nothing after the number.
const NUMERIC_TEXT = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?\s*$/;

/**
 * A figure as the server sent it: a number as it is, and a text that reads whole as a decimal number ("10000.00",
 * " 1.5", "2e3") as that number; NaN for anything else ("abc", "12abc", "", null, a record, a list).
 */
export function numberOf(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && NUMERIC_TEXT.test(value)) return Number(value);
  return NaN;
}

/** A price, or 0 where the figure means "none" (a stop level, a quote without a bid). */
export const isPrice = (value: number): boolean => value >= 0 && value <= PRICE_MAX;

/** A price something was dealt or ordered at, which is never 0. */
export const isDealPrice = (value: number): boolean => value > 0 && value <= PRICE_MAX;

/** An amount of money: a balance, a profit, a swap, either sign. */
export const isMoney = (value: number): boolean => value >= -MONEY_MAX && value <= MONEY_MAX;

/** A volume in lots: above 0. */
export const isVolume = (value: number): boolean => value > 0 && value <= VOLUME_MAX;
