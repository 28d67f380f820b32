import type { Instrument, Tick } from '../session/types';
import { contractSizeFor } from './contractSize';

// Margin of a position in the money of the account: one rule for the order ticket and Market Watch's details.
// A lot is a number of units of the base currency, so when that is the account's own money the margin is
// lots x contract size / leverage exactly: USDJPY 1 lot at 1:100 on a dollar account needs 1,000.00 dollars.
// Otherwise it is worked out from the price, which is in the quote currency, and converted through the current
// quote of the pair linking the quote currency to the account's only when the two differ: EURJPY 0.10 lot at
// 164.00 and 1:100 needs 16,400 yen, which at USDJPY 151.20 is 108.47 dollars.

const CURRENCY = /^[A-Z]{3}$/;

/** Leverage used when none is known. */
export const DEFAULT_LEVERAGE = 100;

/** A leverage worth using: a positive finite number; 0 or anything else counts as missing. */
function usableLeverage(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : undefined;
}

/**
 * The leverage the server charges an order's margin at: the lower of the account's and the instrument's, since
 * the server holds the stricter of the two (BTCUSD at 1:5 on a 1:100 account is charged at 1:5). A missing or 0
 * leverage does not count; 100 when neither is known.
 */
export function chargedLeverage(accountLeverage: unknown, instrument: Instrument | undefined): number {
  const ofAccount = usableLeverage(accountLeverage);
  const ofInstrument = usableLeverage(instrument?.leverage);
  if (ofAccount === undefined) return ofInstrument ?? DEFAULT_LEVERAGE;
  return ofInstrument === undefined ? ofAccount : Math.min(ofAccount, ofInstrument);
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

/** The base currency of a six-letter pair (EUR of EURUSD); null for anything else (US30, USOIL). */
export function baseCurrencyOf(symbol: string): string | null {
  const upper = symbol.toUpperCase();
  return /^[A-Z]{6}$/.test(upper) ? upper.slice(0, 3) : null;
}

export interface MarginInput {
  symbol: string;
  instrument: Instrument | undefined;
  /** The price the margin is counted at (the ask). */
  price: number;
  lots: number;
  leverage: number;
  /** The currency the result is wanted in. */
  currency: string;
  ticks: Readonly<Record<string, Tick>>;
}

/**
 * The margin of `lots` of the symbol in `currency`, with the symbol's `contractSizeFor` units per lot; null when
 * the money must be converted and no quote links the two currencies (the figure would be in the wrong money).
 */
export function marginIn(input: MarginInput): number | null {
  const units = input.lots * contractSizeFor(input.symbol);
  const target = input.currency.toUpperCase();
  if (baseCurrencyOf(input.symbol) === target) return finiteOrNull(units / input.leverage);
  const quote = quoteCurrencyOf(input.symbol, input.instrument) ?? target;
  const rate = conversionRate(quote, target, input.ticks);
  if (rate === null) return null;
  return finiteOrNull(((input.price * units) / input.leverage) * rate);
}

function finiteOrNull(value: number): number | null {
  return Number.isFinite(value) ? value : null;
}
