import { describe, expect, it } from 'vitest';
import type { Instrument, Tick } from '../session/types';
import { baseCurrencyOf, chargedLeverage, conversionRate, marginIn, quoteCurrencyOf } from './margin';

const tick = (symbol: string, bid: number, ask = bid): Tick => ({ symbol, bid, ask, timestamp: 0 });
const instrument = (symbol: string, extra: Partial<Instrument> = {}): Instrument => ({ symbol, name: symbol, ...extra });

const TICKS = {
  EURUSD: tick('EURUSD', 1.1),
  GBPUSD: tick('GBPUSD', 1.25),
  USDJPY: tick('USDJPY', 151.2),
  EURGBP: tick('EURGBP', 0.85),
  EURJPY: tick('EURJPY', 164),
  DEADUSD: tick('DEADUSD', 0, 1),
};

describe('chargedLeverage', () => {
  // The server holds the stricter of the account's and the instrument's leverage.
  it.each([
    ["BTCUSD on a 1:100 account: the instrument's 1:5", 100, instrument('BTCUSD', { leverage: 5 }), 5],
    ['ETHUSD on a 1:100 account: 1:5', 100, instrument('ETHUSD', { leverage: 5 }), 5],
    ['USOIL on a 1:100 account: 1:20', 100, instrument('USOIL', { leverage: 20 }), 20],
    ['US30 on a 1:100 account: 1:50', 100, instrument('US30', { leverage: 50 }), 50],
    ['DE40 on a 1:100 account: 1:50', 100, instrument('DE40', { leverage: 50 }), 50],
    ['EURUSD, both 1:100', 100, instrument('EURUSD', { leverage: 100 }), 100],
    ["an account below the instrument: the account's", 30, instrument('EURUSD', { leverage: 100 }), 30],
    ['an account leverage of 0 does not count', 0, instrument('X', { leverage: 50 }), 50],
    ["no account: the instrument's", undefined, instrument('X', { leverage: 30 }), 30],
    ['an instrument leverage of 0 does not count', 200, instrument('X', { leverage: 0 }), 200],
    ['an instrument without leverage does not count', 200, instrument('X'), 200],
    ["no instrument: the account's", 200, undefined, 200],
    ['both missing: 100', undefined, undefined, 100],
    ['both 0: 100', 0, instrument('X', { leverage: 0 }), 100],
    ['a negative or non-number leverage does not count', -5, instrument('X', { leverage: NaN }), 100],
  ])('%s', (_case, accountLeverage, inst, leverage) => {
    expect(chargedLeverage(accountLeverage, inst)).toBe(leverage);
  });
});

describe('quoteCurrencyOf', () => {
  it.each([
    ['the server names it', 'DE40', instrument('DE40', { currency: 'eur' }), 'EUR'],
    ['a pair without instrument', 'USDJPY', undefined, 'JPY'],
    ['a pair whose currency is unreadable', 'EURGBP', instrument('EURGBP', { currency: 7 }), 'GBP'],
    ['an index without currency', 'US30', undefined, null],
  ])('%s', (_case, symbol, inst, currency) => {
    expect(quoteCurrencyOf(symbol, inst)).toBe(currency);
  });
});

describe('conversionRate', () => {
  it.each([
    ['USD', 'USD', 1],
    ['EUR', 'USD', 1.1],
    ['JPY', 'USD', 1 / 151.2],
    ['GBP', 'EUR', 1 / 0.85],
  ])('%s to %s', (from, to, rate) => {
    expect(conversionRate(from, to, TICKS)).toBeCloseTo(rate, 12);
  });

  it.each([
    ['no pair links them', 'CHF', 'USD'],
    ['the linking quote has no price', 'DEAD', 'USD'],
  ])('null when %s', (_case, from, to) => {
    expect(conversionRate(from, to, TICKS)).toBeNull();
  });
});

describe('baseCurrencyOf', () => {
  it.each([
    ['usdjpy', 'USD'],
    ['EURUSD', 'EUR'],
    ['BTCUSD', 'BTC'],
    ['US30', null],
    ['USOIL', null],
    ['SPX500', null],
  ])('%s', (symbol, base) => {
    expect(baseCurrencyOf(symbol)).toBe(base);
  });
});

describe('marginIn', () => {
  const base = { lots: 0.1, leverage: 100, currency: 'USD', ticks: TICKS };
  it.each([
    ['a dollar-quoted pair', 'EURUSD', undefined, 1.1, 110],
    ['a pair based in the account money needs no quote: 10,000 dollars at 1:100', 'USDJPY', undefined, 151.2, 100],
    ['a cross through its quote currency', 'EURGBP', undefined, 0.85, 106.25],
    ['a yen cross', 'EURJPY', undefined, 164, (164 * 10000) / 100 / 151.2],
    ['an index of unknown currency counts as account money, 1 unit per lot', 'US30', undefined, 39000, 39],
    ['a crypto pair, 1 unit per lot', 'BTCUSD', undefined, 67023.81, 67.02381],
    ['oil, 1000 units per lot', 'USOIL', undefined, 79.04, 79.04],
    ['gold, 100 units per lot', 'XAUUSD', undefined, 2000, 200],
    ['an index quoted in euros', 'DE40', instrument('DE40', { currency: 'EUR' }), 18000, 18 * 1.1],
  ])('%s', (_case, symbol, inst, price, margin) => {
    expect(marginIn({ ...base, symbol, instrument: inst, price })).toBeCloseTo(margin, 9);
  });

  it.each([
    ['USDJPY 1 lot at 1:100 on a dollar account', 'USDJPY', 'USD', 1000],
    ['USDCHF 1 lot at 1:100, with no quote of CHF at all', 'USDCHF', 'usd', 1000],
    ['EURGBP 1 lot at 1:100 on a euro account', 'EURGBP', 'EUR', 1000],
  ])('is exact when the base currency is the account money: %s', (_case, symbol, currency, margin) => {
    expect(marginIn({ ...base, lots: 1, symbol, instrument: undefined, price: 151.212, currency })).toBe(margin);
  });

  it('is null when the quote currency cannot be converted', () => {
    expect(marginIn({ ...base, symbol: 'USDCHF', instrument: undefined, price: 0.88, currency: 'EUR' })).toBeNull();
  });

  it('converts into a lower-case account currency', () => {
    expect(marginIn({ ...base, symbol: 'EURUSD', instrument: undefined, price: 1.1, currency: 'usd' })).toBeCloseTo(110, 9);
  });
});
