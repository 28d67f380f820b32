import * as v from 'valibot';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { REPLY_SCHEMAS } from '../session/replies';
import { positionIndex } from '../session/positionIndex';
import { resetRevaluationBase, revalue, setRevaluationBase } from '../session/revaluation';
import { TRAILING_LEVELS } from './format';
import {
  accountSummaryText,
  closeJournalLine,
  marginLevel,
  totalProfit,
  totalProfitBySymbol,
  tradeRow,
  trailingJournalLine,
  trailingMenuEntries,
} from './tradeRows';
import { positionRecord as position, accountRecord as account } from './testRecords';

// Times and money must read right away from UTC, and with a zone whose offset has half an hour.
const previousZone = process.env.TZ;
process.env.TZ = 'Asia/Kolkata';
afterAll(() => {
  process.env.TZ = previousZone;
});

describe('tradeRow', () => {
  it('shows an open buy position with its live price and profit, time in local time', () => {
    expect(tradeRow(position({ sl: 1.085, tp: 1.12, swap: -0.5, pnl: 1234.5 }), 5)).toEqual({
      isOpen: true,
      isPending: false,
      squareClass: 'up',
      symbol: 'eurusd',
      ticket: 'A1B2C3D4',
      openTime: '2024.03.07 14:35:00',
      type: 'buy',
      typeClass: 'buy',
      volume: '0.10',
      price: '1.10000',
      sl: '1.08500',
      tp: '1.12000',
      current: '1.10123',
      swap: '-0.50',
      profit: '1 234.50',
      profitClass: 'buy',
    });
  });

  it('shows a pending buy limit without current price or profit, with its swap', () => {
    const row = tradeRow(position({ type: 'LIMIT', status: 'PENDING', swap: 1.25, pnl: -3 }), 5);
    expect(row).toMatchObject({ isOpen: false, isPending: true, type: 'buy limit', current: '', profit: '', swap: '1.25' });
  });

  it.each([
    [1.085, 30, '1.08500 ⇡'],
    [0, 30, ' ⇡'],
    [1.085, 0, '1.08500'],
    [1.085, undefined, '1.08500'],
  ])('stop loss %d with trailing %s shows %j', (sl, trailing, text) => {
    expect(tradeRow(position({ sl, trailing }), 5).sl).toBe(text);
  });

  it.each([
    // pnl, profit text, class: a small loss keeps its sign, a revalued -0 does not
    [-0.004, '-0.00', 'sell'],
    [-0, '0.00', 'buy'],
    [1.005, '1.00', 'buy'],
    [2.675, '2.67', 'buy'],
    [-1234567.891, '-1 234 567.89', 'sell'],
  ])('profit %d shows %j in class %s', (pnl, text, cls) => {
    const row = tradeRow(position({ pnl }), 5);
    expect([row.profit, row.profitClass]).toEqual([text, cls]);
  });

  it('shows a sell with the down square and an unreadable time as the server sent it', () => {
    const row = tradeRow(position({ side: 'SELL', open_time: 'yesterday' }), 3);
    expect(row).toMatchObject({ squareClass: 'down', typeClass: 'sell', type: 'sell', openTime: 'yesterday', price: '1.100' });
  });

  it('shows the figures of a record that cannot be read empty, never as 0', () => {
    // As the endpoint table reads a position that names only its id and status.
    const [entry] = v.parse(REPLY_SCHEMAS.positions, [{ id: 'x', status: 'OPEN' }]);
    expect(entry).not.toHaveProperty('position');
    const short = 'gaps' in entry ? entry.gaps : entry.position;
    expect(tradeRow(short, 5)).toMatchObject({
      symbol: '',
      type: '',
      openTime: '',
      volume: '',
      price: '',
      sl: '',
      tp: '',
      current: '',
      swap: '0.00',
      profit: '',
      profitClass: 'buy',
    });
  });
});

describe('totals and the summary line', () => {
  it('sums the profit of the open positions only, without swap', () => {
    const list = [
      position({ pnl: 0.1, swap: -5 }),
      position({ pnl: 0.2 }),
      position({ pnl: -0.3 }),
      position({ status: 'PENDING', pnl: 99 }),
      position({ status: 'OPEN_PARTIAL', pnl: 4 }),
    ];
    expect(totalProfit(list)).toBe(4);
    expect(totalProfit(list.slice(0, 3))).toBe(0);
  });

  it.each([
    [account({}), null],
    [account({ equity: 1050, used_margin: 210 }), 500],
    [account({ used_margin: -1 }), null],
    [null, null],
  ])('margin level of %j is %s', (a, level) => {
    expect(marginLevel(a)).toBe(level);
  });

  it('writes balance with currency, equity, margins and the margin level only when there is one', () => {
    const gap = '\u00a0\u00a0';
    expect(accountSummaryText(account({ balance: 12345.678, equity: 1050, used_margin: 210, free_margin: 840 }))).toBe(
      `Balance: 12 345.68 USD${gap} Equity: 1 050.00${gap} Margin: 210.00${gap} Free Margin: 840.00${gap} Margin Level: 500.00 %`,
    );
    expect(accountSummaryText(account({}))).toBe(
      `Balance: 10 000.00 USD${gap} Equity: 10 000.00${gap} Margin: 0.00${gap} Free Margin: 10 000.00`,
    );
  });
});

describe('journal lines and the trailing-stop menu', () => {
  it.each([
    ['close', position({ lots: 0.1 }), 'close #a1b2c3d4 buy 0.1 EURUSD'],
    ['cancel', position({ side: 'SELL', lots: 2.5, symbol: 'eurusd' }), 'cancel #a1b2c3d4 sell 2.5 eurusd'],
    ['close', position({ id: 'ab-cd-ef12345', lots: 1 }), 'close #ab-cd-ef buy 1 EURUSD'],
    // Lots that could not be read are left out of the line, not written as 0 or "undefined".
    ['close', { ...position(), lots: undefined }, 'close #a1b2c3d4 buy EURUSD'],
  ] as const)('%s line', (action, p, line) => {
    expect(closeJournalLine(action, p)).toBe(line);
  });

  it.each([
    [50, 'trailing stop 50 points for #a1b2c3d4 EURUSD'],
    [0, 'trailing stop off for #a1b2c3d4 EURUSD'],
  ])('trailing level %d', (level, line) => {
    expect(trailingJournalLine(level, position({}))).toBe(line);
  });

  it.each([
    [undefined, 'None'],
    [0, 'None'],
    [50, '50 points'],
  ])('a position with trailing %s marks %j', (trailing, marked) => {
    const entries = trailingMenuEntries(TRAILING_LEVELS, position({ trailing }));
    expect(entries.map((e) => e.text)).toHaveLength(9);
    expect(entries.filter((e) => e.isOn).map((e) => e.text)).toEqual([`✓ ${marked}`]);
    expect(entries[entries.length - 1].text).toMatch(/1000 points$/);
  });
});

describe('the total and live revaluation', () => {
  afterEach(resetRevaluationBase);

  it('counts what revaluation puts into the floating profit: an "OPEN_PARTIAL" position, no "PENDING_BUY_LIMIT" order', () => {
    const partial = position({ id: 'part', status: 'OPEN_PARTIAL', lots: 1, pnl: 30, contract_size: 100000 });
    const pending = position({ id: 'lim', status: 'PENDING_BUY_LIMIT', type: 'LIMIT', lots: 1, pnl: 99, contract_size: 100000 });
    setRevaluationBase(account(), [partial, pending]);
    const { account: revalued, positions } = revalue({ EURUSD: { symbol: 'EURUSD', bid: 1.1005, ask: 1.1007, timestamp: 1 } });
    expect(totalProfit(positions)).toBe(50);
    expect(revalued?.floating_pnl).toBe(totalProfit(positions));
  });
});

describe('the total from the positions by symbol', () => {
  afterEach(resetRevaluationBase);
  const quote = (symbol: string, bid: number, ask: number) => ({ symbol, bid, ask, timestamp: 1 });

  // Profits that binary fractions do not hold (2.675, 1.005, 0.1 + 0.2), over several symbols, some kept as the
  // server sent them (no quote, no size), a pending order and a position of a lower-case symbol.
  const positions = [
    position({ id: 'a', pnl: 2.675 }),
    position({ id: 'b', symbol: 'GBPUSD', pnl: 1.005, contract_size: 100000, lots: 0.01, open_price: 1.3 }),
    position({ id: 'c', symbol: 'XAUUSD', pnl: 0.1 }),
    position({ id: 'd', symbol: 'xauusd', pnl: 0.2 }),
    position({ id: 'e', symbol: 'USDJPY', side: 'SELL', pnl: -0.3, contract_size: 1000, lots: 0.03, open_price: 150 }),
    position({ id: 'f', status: 'PENDING', pnl: 99 }),
    position({ id: 'g', pnl: -1.005 }),
  ];
  it.each([
    ['no quotes', {}],
    ['the ticked symbols revalued', { GBPUSD: quote('GBPUSD', 1.30267, 1.3027), USDJPY: quote('USDJPY', 149.9, 149.905) }],
    ['every symbol revalued', { EURUSD: quote('EURUSD', 1.10005, 1.1001), GBPUSD: quote('GBPUSD', 1.29995, 1.3), USDJPY: quote('USDJPY', 150.1, 150.12) }],
  ])('is the total of all the positions with %s', (_name, ticks) => {
    setRevaluationBase(account(), positions);
    const revalued = revalue(ticks);
    expect(Object.is(totalProfitBySymbol(positionIndex(revalued.positions).bySymbol), totalProfit(revalued.positions))).toBe(true);
  });

  it("reads a symbol's positions again only when its list is new", () => {
    let reads = 0;
    const list = new Proxy([position({ pnl: 3 })], {
      get(target, key, receiver) {
        reads++;
        return Reflect.get(target, key, receiver) as unknown;
      },
    });
    const bySymbol = new Map([['EURUSD', list], ['GBPUSD', [position({ symbol: 'GBPUSD', pnl: 1.5 })]]]);
    expect(totalProfitBySymbol(bySymbol)).toBe(4.5);
    reads = 0;
    expect(totalProfitBySymbol(new Map([...bySymbol, ['GBPUSD', [position({ symbol: 'GBPUSD', pnl: -1 })]]]))).toBe(2);
    expect(reads).toBe(0);
  });
});
