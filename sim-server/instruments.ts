// The simulated broker's symbol list. Prices, spreads and volatilities are plausible for the end of 2026; the
// contract sizes follow the terminal's own rule per symbol so that its live revaluation agrees with the server.

export interface InstrumentSpec {
  symbol: string;
  name: string;
  digits: number;
  leverage: number;
  /** Units per lot. */
  contractSize: number;
  /** Currency in which the price (and so the raw profit) is quoted. */
  quote: string;
  /** Mid price at start. */
  price: number;
  /** Spread in points (a point is 10^-digits). */
  spread: number;
  /** Annualised volatility of the random walk, as a fraction. */
  vol: number;
  /** Mean number of quotes per second. */
  ticksPerSec: number;
  /** Swap in account money per lot and night, for long and for short positions. */
  swapLong: number;
  swapShort: number;
  /** A market order whose price is further than this many points from the server's is requoted. */
  deviation: number;
}

const fx = (
  symbol: string,
  name: string,
  price: number,
  spread: number,
  vol: number,
  ticksPerSec: number,
  swapLong: number,
  swapShort: number,
): InstrumentSpec => {
  const jpy = symbol.endsWith('JPY');
  return {
    symbol,
    name,
    digits: jpy ? 3 : 5,
    leverage: 100,
    contractSize: 100000,
    quote: symbol.slice(3),
    price,
    spread,
    vol,
    ticksPerSec,
    swapLong,
    swapShort,
    deviation: 20,
  };
};

export const INSTRUMENTS: readonly InstrumentSpec[] = [
  fx('EURUSD', 'Euro vs US Dollar', 1.085, 10, 0.07, 8, -7.2, 2.1),
  fx('GBPUSD', 'Great Britain Pound vs US Dollar', 1.27, 14, 0.08, 6, -5.6, 0.9),
  fx('USDJPY', 'US Dollar vs Japanese Yen', 151.2, 12, 0.09, 6, 14.3, -28.4),
  fx('USDCHF', 'US Dollar vs Swiss Franc', 0.88, 14, 0.07, 3, 6.1, -15.2),
  fx('AUDUSD', 'Australian Dollar vs US Dollar', 0.66, 12, 0.09, 3, -3.9, -0.6),
  fx('USDCAD', 'US Dollar vs Canadian Dollar', 1.36, 16, 0.06, 3, 1.2, -7.7),
  fx('NZDUSD', 'New Zealand Dollar vs US Dollar', 0.61, 18, 0.1, 2, -2.8, -1.4),
  fx('EURGBP', 'Euro vs Great Britain Pound', 0.854, 16, 0.05, 2, -6.4, 1.3),
  fx('EURJPY', 'Euro vs Japanese Yen', 164, 20, 0.09, 3, 9.8, -24.1),
  fx('GBPJPY', 'Great Britain Pound vs Japanese Yen', 192, 30, 0.11, 3, 13.5, -31.2),
  fx('AUDJPY', 'Australian Dollar vs Japanese Yen', 99.8, 22, 0.12, 2, 7.9, -19.6),
  fx('CADJPY', 'Canadian Dollar vs Japanese Yen', 111.2, 24, 0.1, 1, 6.6, -17.3),
  fx('EURCHF', 'Euro vs Swiss Franc', 0.955, 20, 0.05, 1, 1.4, -9.9),
  fx('EURAUD', 'Euro vs Australian Dollar', 1.644, 26, 0.08, 1, -10.1, 2.8),
  {
    symbol: 'XAUUSD', name: 'Gold vs US Dollar', digits: 2, leverage: 100, contractSize: 100, quote: 'USD',
    price: 2350, spread: 30, vol: 0.15, ticksPerSec: 5, swapLong: -32.5, swapShort: 14.2, deviation: 50,
  },
  {
    symbol: 'XAGUSD', name: 'Silver vs US Dollar', digits: 3, leverage: 100, contractSize: 5000, quote: 'USD',
    price: 28, spread: 30, vol: 0.25, ticksPerSec: 3, swapLong: -18.4, swapShort: 6.3, deviation: 50,
  },
  {
    symbol: 'US30', name: 'Dow Jones Industrial Average Index', digits: 1, leverage: 50, contractSize: 1,
    quote: 'USD', price: 39000, spread: 20, vol: 0.14, ticksPerSec: 4, swapLong: -8.9, swapShort: 2.2, deviation: 50,
  },
  {
    symbol: 'NAS100', name: 'Nasdaq 100 Index', digits: 1, leverage: 50, contractSize: 1, quote: 'USD',
    price: 18000, spread: 15, vol: 0.2, ticksPerSec: 4, swapLong: -4.1, swapShort: 1.0, deviation: 50,
  },
  {
    symbol: 'SPX500', name: 'S&P 500 Index', digits: 1, leverage: 50, contractSize: 1, quote: 'USD',
    price: 5200, spread: 5, vol: 0.15, ticksPerSec: 3, swapLong: -1.2, swapShort: 0.3, deviation: 30,
  },
  {
    symbol: 'UK100', name: 'FTSE 100 Index', digits: 1, leverage: 50, contractSize: 1, quote: 'GBP',
    price: 8100, spread: 10, vol: 0.13, ticksPerSec: 2, swapLong: -1.9, swapShort: 0.4, deviation: 30,
  },
  {
    symbol: 'DE40', name: 'Germany 40 Index', digits: 1, leverage: 50, contractSize: 1, quote: 'EUR',
    price: 18500, spread: 12, vol: 0.16, ticksPerSec: 3, swapLong: -4.4, swapShort: 1.1, deviation: 30,
  },
  {
    symbol: 'JP225', name: 'Nikkei 225 Index', digits: 1, leverage: 50, contractSize: 1, quote: 'JPY',
    price: 38500, spread: 80, vol: 0.2, ticksPerSec: 2, swapLong: -0.9, swapShort: 0.2, deviation: 100,
  },
  {
    symbol: 'USOIL', name: 'US Crude Oil (WTI)', digits: 2, leverage: 20, contractSize: 1000, quote: 'USD',
    price: 78.5, spread: 4, vol: 0.3, ticksPerSec: 3, swapLong: -9.6, swapShort: 3.4, deviation: 20,
  },
  {
    symbol: 'UKOIL', name: 'UK Brent Crude Oil', digits: 2, leverage: 20, contractSize: 1000, quote: 'USD',
    price: 82.8, spread: 5, vol: 0.28, ticksPerSec: 2, swapLong: -9.1, swapShort: 3.1, deviation: 20,
  },
  {
    symbol: 'BTCUSD', name: 'Bitcoin vs US Dollar', digits: 2, leverage: 5, contractSize: 1, quote: 'USD',
    price: 67000, spread: 3000, vol: 0.55, ticksPerSec: 5, swapLong: -18.3, swapShort: -18.3, deviation: 5000,
  },
  {
    symbol: 'ETHUSD', name: 'Ethereum vs US Dollar', digits: 2, leverage: 5, contractSize: 1, quote: 'USD',
    price: 3500, spread: 250, vol: 0.65, ticksPerSec: 4, swapLong: -1.0, swapShort: -1.0, deviation: 500,
  },
  {
    symbol: 'LTCUSD', name: 'Litecoin vs US Dollar', digits: 2, leverage: 5, contractSize: 1, quote: 'USD',
    price: 85, spread: 20, vol: 0.7, ticksPerSec: 1, swapLong: -0.03, swapShort: -0.03, deviation: 50,
  },
  {
    symbol: 'XRPUSD', name: 'Ripple vs US Dollar', digits: 5, leverage: 5, contractSize: 1, quote: 'USD',
    price: 0.52, spread: 30, vol: 0.8, ticksPerSec: 1, swapLong: 0, swapShort: 0, deviation: 100,
  },
];

export const INSTRUMENT_BY_SYMBOL: ReadonlyMap<string, InstrumentSpec> = new Map(
  INSTRUMENTS.map((spec) => [spec.symbol, spec]),
);

/**
 * How money in a quote currency turns into US dollars: the symbol whose price converts it and whether to divide
 * by that price (USD first in the pair) or multiply (USD second).
 */
export const USD_CONVERSION: Readonly<Record<string, { symbol: string; invert: boolean } | null>> = {
  USD: null,
  EUR: { symbol: 'EURUSD', invert: false },
  GBP: { symbol: 'GBPUSD', invert: false },
  AUD: { symbol: 'AUDUSD', invert: false },
  NZD: { symbol: 'NZDUSD', invert: false },
  JPY: { symbol: 'USDJPY', invert: true },
  CHF: { symbol: 'USDCHF', invert: true },
  CAD: { symbol: 'USDCAD', invert: true },
};

/** Rounds a price to its symbol's digits (half away from zero on the decimal value). */
export function roundPrice(value: number, digits: number): number {
  const factor = 10 ** digits;
  return Math.sign(value) * Math.round(Math.abs(value) * factor + 1e-9) / factor;
}

/** Rounds money to cents, half away from zero. */
export function roundMoney(value: number): number {
  return Math.sign(value) * Math.round(Math.abs(value) * 100 + 1e-9) / 100;
}
