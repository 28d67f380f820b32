import { describe, expect, it } from 'vitest';
import type { Account, Instrument, Tick } from '../session/types';
import { accountLeverage, conversionRate, instrumentLeverage, marginIn, quoteCurrencyOf } from './margin';

const tick = (symbol: string, bid: number, ask = bid): Tick => ({ symbol, bid, ask, timestamp: 0 });
const instrument = (symbol: string, extra: Partial<Instrument> = {}): Instrument => ({ symbol, name: symbol, ...extra });
const account = (leverage?: number): Account => ({
  balance: 0, credit: 0, equity: 0, used_margin: 0, free_margin: 0, floating_pnl: 0, leverage,
});

const TICKS = {
  EURUSD: tick('EURUSD', 1.1),
  GBPUSD: tick('GBPUSD', 1.25),
  USDJPY: tick('USDJPY', 151.2),
  EURGBP: tick('EURGBP', 0.85),
  EURJPY: tick('EURJPY', 164),
  DEADUSD: tick('DEADUSD', 0, 1),
};

describe('leverage', () => {
  it.each([
    ['the account first', account(200), instrument('X', { leverage: 50 }), 200],
    ['an account leverage of 0 falls back to the instrument', account(0), instrument('X', { leverage: 50 }), 50],
    ['no account: the instrument', null, instrument('X', { leverage: 30 }), 30],
    ['both missing: 100', null, undefined, 100],
    ['both 0: 100', account(0), instrument('X', { leverage: 0 }), 100],
    ['a negative or non-number leverage is missing', account(-5), instrument('X', { leverage: NaN }), 100],
  ])('%s', (_case, acc, inst, leverage) => {
    expect(accountLeverage(acc, inst)).toBe(leverage);
  });

  it('instrument leverage 0 counts as 100', () => {
    expect(instrumentLeverage(instrument('X', { leverage: 0 }))).toBe(100);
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

describe('marginIn', () => {
  const base = { lots: 0.1, contractSize: 100000, leverage: 100, currency: 'USD', ticks: TICKS };
  it.each([
    ['a dollar-quoted pair', 'EURUSD', undefined, 1.1, 110],
    ['a yen pair is converted into dollars, not 15,120', 'USDJPY', undefined, 151.2, 100],
    ['a cross through its quote currency', 'EURGBP', undefined, 0.85, 106.25],
    ['a yen cross', 'EURJPY', undefined, 164, (164 * 10000) / 100 / 151.2],
    ['a symbol of unknown currency counts as account money', 'US30', undefined, 39000, 3900000],
  ])('%s', (_case, symbol, inst, price, margin) => {
    expect(marginIn({ ...base, symbol, instrument: inst, price })).toBeCloseTo(margin, 9);
  });

  it('is null when the quote currency cannot be converted', () => {
    expect(marginIn({ ...base, symbol: 'USDCHF', instrument: undefined, price: 0.88, currency: 'EUR' })).toBeNull();
  });

  it('converts into a lower-case account currency', () => {
    expect(marginIn({ ...base, symbol: 'EURUSD', instrument: undefined, price: 1.1, currency: 'usd' })).toBeCloseTo(110, 9);
  });
});
