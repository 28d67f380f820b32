import type { Account, Instrument, Tick } from '../session/types';

// Margin of a position in the money of the account. Prices are in the symbol's quote currency, so a margin
// worked out from the price is converted through the current quote of the pair linking the two currencies:
// USDJPY 0.10 lot at 1:100 needs 15,120 yen, which is 100 dollars.

const CURRENCY = /^[A-Z]{3}$/;

/** Leverage used when none is known. */
export const DEFAULT_LEVERAGE = 100;

/** A leverage worth using: a positive finite number; 0 or anything else counts as missing. */
function usableLeverage(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : undefined;
}

/** The instrument's leverage, or 100 when it has none. */
export function instrumentLeverage(instrument: Instrument | undefined): number {
  return usableLeverage(instrument?.leverage) ?? DEFAULT_LEVERAGE;
}

/** The account's leverage, else the instrument's, else 100. */
export function accountLeverage(account: Account | null, instrument: Instrument | undefined): number {
  return usableLeverage(account?.leverage) ?? instrumentLeverage(instrument);
}

/**
 * The currency a symbol's prices are quoted in: the instrument's `currency` when the server names one, else the
 * last three letters of a six-letter pair; null when unknown (an index without a currency is then taken to be
 * quoted in the account currency).
 */
export function quoteCurrencyOf(symbol: string, instrument: Instrument | undefined): string | null {
  const given = typeof instrument?.currency === 'string' ? instrument.currency.toUpperCase() : '';
  if (CURRENCY.test(given)) return given;
  const upper = symbol.toUpperCase();
  return /^[A-Z]{6}$/.test(upper) ? upper.slice(3) : null;
}

function mid(tick: Tick | undefined): number | null {
  if (!tick || !(tick.bid > 0) || !(tick.ask > 0)) return null;
  return (tick.bid + tick.ask) / 2;
}

/**
 * What one unit of `from` is worth in `to`, by the mid price of the pair FROMTO (multiply) or TOFROM (divide);
 * null when neither pair has a quote.
 */
export function conversionRate(from: string, to: string, ticks: Readonly<Record<string, Tick>>): number | null {
  if (from === to) return 1;
  const direct = mid(ticks[from + to]);
  if (direct !== null) return direct;
  const inverse = mid(ticks[to + from]);
  return inverse !== null ? 1 / inverse : null;
}

export interface MarginInput {
  symbol: string;
  instrument: Instrument | undefined;
  /** The price the margin is counted at (the ask). */
  price: number;
  lots: number;
  contractSize: number;
  leverage: number;
  /** The currency the result is wanted in. */
  currency: string;
  ticks: Readonly<Record<string, Tick>>;
}

/**
 * price x lots x contract size / leverage, in `currency`; null when the quote currency differs from it and no
 * quote links the two (the figure would otherwise be in the wrong money).
 */
export function marginIn(input: MarginInput): number | null {
  const inQuote = (input.price * input.lots * input.contractSize) / input.leverage;
  const target = input.currency.toUpperCase();
  const quote = quoteCurrencyOf(input.symbol, input.instrument) ?? target;
  const rate = conversionRate(quote, target, input.ticks);
  if (rate === null) return null;
  const margin = inQuote * rate;
  return Number.isFinite(margin) ? margin : null;
}
