import { describe, expect, it } from 'vitest';
import type { Instrument, Tick, TickPoint } from '../session/types';
import { symbolDetailRows, type DetailInput } from './symbolDetailRows';

const tick = (symbol: string, bid: number, ask: number): Tick => ({ symbol, bid, ask, timestamp: 0 });
const point = (b: number, a = b): TickPoint => ({ t: 0, b, a });

const valuesOf = (input: Partial<DetailInput> & Pick<DetailInput, 'symbol'>) =>
  Object.fromEntries(
    symbolDetailRows({ instrument: undefined, tick: undefined, history: undefined, digits: 5, accountLeverage: undefined, ticks: {}, ...input }).map(
      (row) => [row.label, row.value],
    ),
  );

describe('symbolDetailRows', () => {
  it('lists the 15 rows in order for a quoted pair', () => {
    const eur = tick('EURUSD', 1.1, 1.10012);
    const rows = symbolDetailRows({
      symbol: 'EURUSD',
      instrument: { symbol: 'EURUSD', name: 'Euro vs US Dollar', digits: 5, leverage: 100 },
      tick: eur,
      history: [point(1.1002, 1.1003), point(1.0999, 1.1001), point(1.1005, 1.1006)],
      digits: 5,
      accountLeverage: 100,
      ticks: { EURUSD: eur },
    });
    expect(rows.map((row) => [row.label, row.value])).toEqual([
      ['Symbol', 'EURUSD'],
      ['Description', 'Euro vs US Dollar'],
      ['Bid', '1.10000'],
      ['Ask', '1.10012'],
      ['Spread', '12 points'],
      ['Session high (ticks)', '1.10050'],
      ['Session low (ticks)', '1.09990'],
      ['Digits', '5'],
      ['Point', '0.00001'],
      ['Contract size', '100,000 per lot'],
      ['Leverage', '1:100'],
      ['Margin for 1 lot', '1 100.12 USD'],
      ['Volume min / step', '0.01 / 0.01'],
      ['Trade mode', 'Full access'],
      ['Execution', 'Market'],
    ]);
  });

  it('shows dashes without a tick or history, and the symbol as description without an instrument', () => {
    const values = valuesOf({ symbol: 'XAUUSD', digits: 2, history: [] });
    expect(values).toMatchObject({
      Description: 'XAUUSD',
      Bid: '—',
      Ask: '—',
      Spread: '—',
      'Session high (ticks)': '—',
      'Session low (ticks)': '—',
      Point: '0.01',
      'Contract size': '100 per lot',
      Leverage: '1:100',
      'Margin for 1 lot': '—',
    });
  });

  it('takes leverage 100 for an instrument with leverage 0 and an empty name', () => {
    const gold = tick('XAUUSD', 2000, 2000.5);
    const instrument: Instrument = { symbol: 'XAUUSD', name: '', leverage: 0 };
    const values = valuesOf({ symbol: 'XAUUSD', instrument, tick: gold, digits: 2, ticks: { XAUUSD: gold } });
    expect(values).toMatchObject({ Description: 'XAUUSD', Leverage: '1:100', 'Margin for 1 lot': '2 000.50 USD' });
  });

  it('counts the margin of a dollar-based yen pair as exactly 1 lot / leverage, whatever its ask', () => {
    const yen = tick('USDJPY', 151.2, 151.212);
    const values = valuesOf({ symbol: 'USDJPY', tick: yen, digits: 3, ticks: { USDJPY: yen } });
    expect(values['Margin for 1 lot']).toBe('1 000.00 USD');
  });

  it('shows a symbol whose bid is 0', () => {
    const values = valuesOf({ symbol: 'EURUSD', tick: tick('EURUSD', 0, 0), ticks: {} });
    expect(values).toMatchObject({ Bid: '0.00000', Spread: '0 points', 'Margin for 1 lot': '0.00 USD' });
  });
});
