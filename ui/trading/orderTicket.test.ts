import { describe, expect, it } from 'vitest';
import type { Account, Tick } from '../session/types';
import {
  ENTER_PRICE,
  ENTER_VOLUME,
  UNREADABLE_PRICE,
  UNREADABLE_SL,
  UNREADABLE_TP,
  orderTypeOf,
  ticketError,
  ticketFooter,
  ticketJournalLine,
  ticketMargin,
  ticketRequest,
  type FooterInput,
  type TicketFields,
} from './orderTicket';
import { formatMoneySpaced } from './format';
import { symbolDetailRows } from './symbolDetailRows';

const fields = (over: Partial<TicketFields> = {}): TicketFields => ({
  symbol: 'EURUSD', volume: '0.10', sl: '', tp: '', comment: '', type: 'MARKET', price: '', trailing: 0, ...over,
});
const tick = (symbol: string, bid: number, ask: number): Tick => ({ symbol, bid, ask, timestamp: 0 });
const account = (over: Partial<Account> = {}): Account => ({
  balance: 1000, credit: 0, equity: 1000, used_margin: 0, free_margin: 987.654, floating_pnl: 0, currency: 'USD', leverage: 100, ...over,
});

describe('ticketError', () => {
  it.each([
    ['a volume', fields(), null],
    ['0.1abc', fields({ volume: '0.1abc' }), null],
    ['1,5', fields({ volume: '1,5' }), null],
    ['abc', fields({ volume: 'abc' }), ENTER_VOLUME],
    ['an empty volume', fields({ volume: '' }), ENTER_VOLUME],
    ['0', fields({ volume: '0' }), ENTER_VOLUME],
    ['a volume below a hundredth', fields({ volume: '0.004' }), ENTER_VOLUME],
    ['a negative volume', fields({ volume: '-1' }), ENTER_VOLUME],
    ['a limit without price', fields({ type: 'LIMIT' }), ENTER_PRICE],
    ['a stop at price 0', fields({ type: 'STOP', price: '0' }), ENTER_PRICE],
    ['a limit at a negative price', fields({ type: 'LIMIT', price: '-1.2' }), ENTER_PRICE],
    ['a limit with a price', fields({ type: 'LIMIT', price: '1,0850' }), null],
    ['a market order ignores the price', fields({ price: 'abc' }), null],
    ['the volume is checked first', fields({ type: 'LIMIT', volume: '' }), ENTER_VOLUME],
  ])('%s', (_case, input, error) => {
    expect(ticketError(input)).toBe(error);
  });

  // Text without a leading number would be sent as 0, "no stop loss": it is refused instead.
  it.each([
    ['abc in Stop Loss', fields({ sl: 'abc' }), UNREADABLE_SL],
    ['abc in Take Profit', fields({ tp: 'abc' }), UNREADABLE_TP],
    ['abc as the price of a limit', fields({ type: 'LIMIT', price: 'abc' }), UNREADABLE_PRICE],
    ['abc as the price of a stop', fields({ type: 'STOP', price: ' abc' }), UNREADABLE_PRICE],
    ['a sign alone in Stop Loss', fields({ sl: '-' }), UNREADABLE_SL],
    ['a point alone in Take Profit', fields({ tp: '.' }), UNREADABLE_TP],
    ['the stop loss before the take profit', fields({ sl: 'x', tp: 'y' }), UNREADABLE_SL],
    ['the levels before the price', fields({ type: 'LIMIT', price: 'abc', tp: 'y' }), UNREADABLE_TP],
    ['empty levels mean none', fields({ sl: '', tp: '' }), null],
    ['blank levels mean none', fields({ sl: '   ', tp: '\t' }), null],
    ['0 means none', fields({ sl: '0', tp: '0.000' }), null],
    ['a leading number is read', fields({ sl: '1.0850abc', tp: ' 1,2' }), null],
    ['a fraction without its zero', fields({ sl: '.5', tp: ',5' }), null],
    ['a market order ignores an unreadable hidden price', fields({ sl: '1.07', price: 'abc' }), null],
  ])('%s', (_case, input, error) => {
    expect(ticketError(input)).toBe(error);
  });
});

describe('ticketRequest', () => {
  it('sends a market order at price 0 with the levels and trailing, never the comment', () => {
    const request = ticketRequest(fields({ sl: '1,07', tp: '1.2x', trailing: 50, comment: 'scalp', price: '9' }), 'BUY');
    expect(request).toEqual({ symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 0, sl: 1.07, tp: 1.2, trailing: 50 });
  });

  it.each([
    ['1.0850', 1.085],
    ['1,0850', 1.085],
    ['', 0],
  ])('sends a limit order priced %j at %d', (price, sent) => {
    expect(ticketRequest(fields({ type: 'LIMIT', price }), 'SELL')).toMatchObject({ side: 'SELL', type: 'LIMIT', price: sent, sl: 0, tp: 0 });
  });

  it('rounds the volume to hundredths', () => {
    expect(ticketRequest(fields({ volume: '0.126' }), 'SELL').lots).toBe(0.13);
  });
});

describe('orderTypeOf', () => {
  it.each([
    ['MARKET', 'MARKET'],
    ['LIMIT', 'LIMIT'],
    ['STOP', 'STOP'],
    ['stop', 'MARKET'],
    ['', 'MARKET'],
  ])('%j is %s', (value, type) => {
    expect(orderTypeOf(value)).toBe(type);
  });
});

describe('ticketJournalLine', () => {
  it.each([
    ['', 'order buy 0.10 EURUSD market done'],
    ['scalp', 'order buy 0.10 EURUSD market done (scalp)'],
    ['   ', 'order buy 0.10 EURUSD market done'],
  ])('comment %j', (comment, line) => {
    expect(ticketJournalLine(ticketRequest(fields({ comment }), 'BUY'), comment)).toBe(line);
  });

  it('names a pending order by its type', () => {
    const request = ticketRequest(fields({ type: 'STOP', volume: '2', price: '1.2', symbol: 'GBPUSD' }), 'SELL');
    expect(ticketJournalLine(request, '')).toBe('order sell 2.00 GBPUSD stop done');
  });
});

describe('ticket margin and footer', () => {
  const input = (over: Partial<FooterInput> = {}): FooterInput => ({
    symbol: 'EURUSD',
    lots: 0.1,
    tick: tick('EURUSD', 1.09988, 1.1),
    digits: 5,
    instrument: undefined,
    account: account(),
    ticks: {},
    ...over,
  });

  it.each([
    ['EURUSD at 1.1', input(), 110],
    ['XAUUSD at 2000', input({ symbol: 'XAUUSD', tick: tick('XAUUSD', 1999.7, 2000), digits: 2 }), 200],
    ['USDJPY in dollars, not 15,120', input({ symbol: 'USDJPY', tick: tick('USDJPY', 151.2, 151.212), digits: 3 }), 100],
    ['account leverage 0 falls back to the instrument', input({ account: account({ leverage: 0 }), instrument: { symbol: 'EURUSD', name: '', leverage: 50 } }), 220],
    ['no account and no instrument: leverage 100', input({ account: null }), 110],
    ['no tick', input({ tick: undefined }), 0],
  ])('%s', (_case, footerInput, margin) => {
    expect(ticketMargin(footerInput)).toBeCloseTo(margin, 9);
  });

  // The units per lot are Market Watch's: 1 for crypto and indices, 1000 for oil (not 100,000 each).
  it.each([
    ['BTCUSD', 67000, 67023.81, '67.02'],
    ['US30', 39100, 39115.5, '39.12'],
    ['USOIL', 79, 79.04, '79.04'],
  ])('needs for 0.10 %s at ask %d… the same as Market Watch\'s details: %s', (symbol, bid, ask, shown) => {
    const quote = tick(symbol, bid, ask);
    const footerInput = input({ symbol, tick: quote, digits: 2, account: account({ leverage: 0 }), instrument: { symbol, name: '', leverage: 100 } });
    expect(ticketFooter(footerInput)).toMatch(new RegExp(`^Margin required: ${shown} USD `));
    const details = symbolDetailRows({ symbol, instrument: footerInput.instrument, tick: quote, history: [], digits: 2, accountLeverage: 0, ticks: {} });
    const perLot = details.find((row) => row.label === 'Margin for 1 lot')?.value;
    expect(perLot).toBe(`${formatMoneySpaced(ticketMargin({ ...footerInput, lots: 1 }) ?? NaN)} USD`);
  });

  // What the server holds: 0.10 lot BTCUSD at 67,015 is 1 340.30 on a 1:100 account, the instrument being 1:5;
  // the ticket once priced it at the account's 1:100 (67.02) and sent traders into "Not enough money".
  it.each([
    ['BTCUSD', 0.1, 67015, 5, {}, '1340.30'],
    ['BTCUSD', 1, 66576.05, 5, {}, '13315.21'],
    ['ETHUSD', 0.1, 3512.4, 5, {}, '70.25'],
    ['USOIL', 0.1, 79.04, 20, {}, '395.20'],
    ['US30', 0.1, 39115.5, 50, {}, '78.23'],
    ['DE40', 0.1, 18250, 50, { EURUSD: tick('EURUSD', 1.1, 1.1) }, '40.15'],
    ['EURUSD', 0.1, 1.1, 100, {}, '110.00'],
  ])('needs for %s %d lot at ask %d, instrument 1:%d, what the server holds: %s', (symbol, lots, ask, leverage, ticks, shown) => {
    const quote = tick(symbol, ask, ask);
    const instrument = { symbol, name: '', leverage, ...(symbol === 'DE40' ? { currency: 'EUR' } : {}) };
    const footerInput = input({ symbol, lots, tick: quote, digits: 2, account: account({ leverage: 100 }), instrument, ticks });
    expect(ticketFooter(footerInput)).toMatch(new RegExp(`^Margin required: ${shown} USD `));
    const details = symbolDetailRows({ symbol, instrument, tick: quote, history: [], digits: 2, accountLeverage: 100, ticks });
    const rows = Object.fromEntries(details.map((row) => [row.label, row.value]));
    expect(rows.Leverage).toBe(`1:${leverage}`);
    expect(rows['Margin for 1 lot']).toBe(`${formatMoneySpaced(ticketMargin({ ...footerInput, lots: 1 }) ?? NaN)} USD`);
  });

  it('needs exactly 1 000.00 USD for 1 lot of USDJPY at 1:100, with or without a yen quote', () => {
    const yen = tick('USDJPY', 151.2, 151.212);
    for (const ticks of [{}, { USDJPY: yen }] as Record<string, Tick>[]) {
      const footerInput = input({ symbol: 'USDJPY', lots: 1, tick: yen, digits: 3, ticks });
      expect(ticketMargin(footerInput)).toBe(1000);
      expect(ticketFooter(footerInput)).toMatch(/^Margin required: 1000\.00 USD /);
    }
  });

  it('writes margin, free margin and spread with no-break spaces around the bars', () => {
    expect(ticketFooter(input())).toBe('Margin required: 110.00 USD \u00a0|\u00a0Free margin: 987.65 USD \u00a0|\u00a0Spread: 12 points');
  });

  it('counts in the account currency, shows 0 without a tick and no free margin without an account', () => {
    expect(ticketFooter(input({ account: null, tick: undefined }))).toBe(
      'Margin required: 0.00 USD \u00a0|\u00a0Free margin: — USD \u00a0|\u00a0Spread: 0 points',
    );
    const euro = account({ currency: 'EUR', free_margin: 2.675 });
    expect(ticketFooter(input({ account: euro, ticks: { EURUSD: tick('EURUSD', 1.1, 1.1) } }))).toBe(
      'Margin required: 100.00 EUR \u00a0|\u00a0Free margin: 2.67 EUR \u00a0|\u00a0Spread: 12 points',
    );
  });

  it('shows a dash when no quote converts the margin into the account currency', () => {
    const franc = account({ currency: 'CHF' });
    expect(ticketFooter(input({ account: franc }))).toMatch(/^Margin required: — CHF /);
  });
});
