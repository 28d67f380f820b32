import { beforeEach, describe, expect, it } from 'vitest';
import { resetRevaluationBase, revalue, setRevaluationBase } from '../ui/session/revaluation';
import type { Account, Position } from '../ui/session/types';
import { SimError } from './errors';
import { Market } from './market';
import { INSTRUMENTS } from './instruments';
import { MAX_ORDERS, STOP_OUT_LEVEL, TradingEngine, type OrderInput } from './trading';

let clock = Date.UTC(2026, 11, 9, 10, 0, 0);
const now = () => clock;
let market: Market;
let engine: TradingEngine;
let ids = 0;

const order = (o: Partial<OrderInput>): OrderInput => ({
  symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 1, price: 0, sl: 0, tp: 0, ...o,
});
const quote = (symbol: string, bid: number, ask: number) => market.setQuote(symbol, bid, ask);
const thrown = (fn: () => unknown): SimError => {
  try {
    fn();
  } catch (error) {
    if (error instanceof SimError) return error;
    throw error;
  }
  throw new Error('expected a refusal');
};

beforeEach(() => {
  clock = Date.UTC(2026, 11, 9, 10, 0, 0);
  market = new Market(3, now);
  engine = new TradingEngine(market, now, () => `id-${++ids}`);
  market.onQuote((q) => engine.onQuote(q));
  engine.addAccount('1', 10000, 0, 100, 'USD');
  quote('EURUSD', 1.1, 1.1001);
  quote('USDJPY', 150, 150.02);
  quote('XAUUSD', 2000, 2000.3);
});

describe('market orders and money', () => {
  it('fills buys at the ask and sells at the bid, with margin at the open price', () => {
    const buy = engine.placeOrder('1', order({ side: 'BUY' }));
    const sell = engine.placeOrder('1', order({ side: 'SELL', lots: 0.5 }));
    expect([buy.openPrice, sell.openPrice]).toEqual([1.1001, 1.1]);
    expect([buy.margin, sell.margin]).toEqual([1100.1, 550]);
    expect(engine.summary('1')).toMatchObject({ used_margin: 1650.1, floating_pnl: -15, equity: 9985, free_margin: 8334.9 });
  });

  it.each([
    // symbol, side, lots, open quote, later quote, profit in USD
    ['EURUSD', 'BUY', 1, [1.1, 1.1001], [1.10123, 1.10133], 113],
    ['EURUSD', 'SELL', 0.1, [1.1, 1.1001], [1.0995, 1.0996], 4],
    ['XAUUSD', 'BUY', 0.1, [2000, 2000.3], [2010.3, 2010.6], 100],
    // 1 lot USDJPY: 0.5 yen per unit x 100000 = 50000 yen, at the mid 150.51 = 332.20 USD
    ['USDJPY', 'BUY', 1, [150, 150.02], [150.52, 150.5], 332.2],
  ] as const)('%s %s %f lots: profit in account money', (symbol, side, lots, open, later, profit) => {
    quote(symbol, open[0], open[1]);
    const p = engine.placeOrder('1', order({ symbol, side, lots }));
    quote(symbol, later[0], later[1]);
    const record = engine.positionRecords('1').find((r) => r.id === p.id);
    expect(record?.pnl).toBeCloseTo(profit, 2);
    // The terminal may revalue with the bare contract size only where the quote currency is the dollar.
    expect(record?.contract_size).toBe(symbol === 'USDJPY' ? undefined : symbol === 'XAUUSD' ? 100 : 100000);
  });

  it('books the profit into the balance and the deal into the history on close', () => {
    const p = engine.placeOrder('1', order({}));
    quote('EURUSD', 1.1021, 1.1022);
    const deal = engine.close('1', p.id);
    expect(deal).toMatchObject({ id: p.id, close_price: 1.1021, pnl: 200, comment: '' });
    expect(engine.summary('1')).toMatchObject({ balance: 10200, equity: 10200, used_margin: 0 });
    expect(engine.historyRecords('1', 30)).toHaveLength(1);
    expect(engine.positionRecords('1')).toEqual([]);
  });

  it('closes part of a position and tags the deal as a partial close', () => {
    const p = engine.placeOrder('1', order({ lots: 0.3 }));
    quote('EURUSD', 1.1011, 1.1012);
    const deal = engine.close('1', p.id, 0.1);
    expect(deal.comment).toBe(`Partial close of #${p.id}`);
    expect(deal.lots).toBe(0.1);
    expect(deal.pnl).toBeCloseTo(10, 2);
    expect(engine.positionRecords('1')[0]).toMatchObject({ id: p.id, lots: 0.2 });
    expect(thrown(() => engine.close('1', p.id, 0.5)).status).toBe(400);
  });

  it.each([
    // price the client saw, and whether the close is requoted (EURUSD deviation: 20 points)
    [1.1021, false],
    [1.1019, false],
    [1.10225, false],
    [1.1018, true],
    [1.1024, true],
  ])('closing with the seen price %f fills at the server bid unless it is off by more than the deviation', (seen, requoted) => {
    const p = engine.placeOrder('1', order({}));
    quote('EURUSD', 1.1021, 1.1022);
    if (requoted) {
      const error = thrown(() => engine.close('1', p.id, undefined, seen));
      expect([error.status, error.message, error.requoteSymbol]).toEqual([409, 'Requote: EURUSD is now 1.10210', 'EURUSD']);
      expect(engine.positionRecords('1')).toHaveLength(1);
    } else {
      expect(engine.close('1', p.id, undefined, seen)).toMatchObject({ close_price: 1.1021, pnl: 200 });
    }
  });

  it('refuses an order it cannot cover and leaves the account as it was', () => {
    const before = engine.summary('1');
    const error = thrown(() => engine.placeOrder('1', order({ lots: 10 })));
    expect(error.status).toBe(400);
    expect(error.message).toMatch(/^Not enough money/);
    expect(engine.summary('1')).toEqual(before);
  });
});

describe('requotes', () => {
  it('fills at its own price when the client is within the deviation', () => {
    const p = engine.placeOrder('1', order({ price: 1.10025 }));
    expect(p.openPrice).toBe(1.1001);
  });

  it('refuses with 409 naming the fresh price when the client is further off', () => {
    const error = thrown(() => engine.placeOrder('1', order({ price: 1.1004 })));
    expect(error.status).toBe(409);
    expect(error.requoteSymbol).toBe('EURUSD');
    expect(error.message).toContain('1.10010');
    expect(engine.positionRecords('1')).toEqual([]);
  });
});

describe('pending orders', () => {
  it.each([
    // side, type, order price, quote that does not reach it, quote that does, fill price
    ['BUY', 'LIMIT', 1.099, [1.0992, 1.0993], [1.0988, 1.0989], 1.0989],
    ['BUY', 'STOP', 1.102, [1.1015, 1.1016], [1.102, 1.1021], 1.1021],
    ['SELL', 'LIMIT', 1.102, [1.1015, 1.1016], [1.1022, 1.1023], 1.1022],
    ['SELL', 'STOP', 1.099, [1.0995, 1.0996], [1.0989, 1.099], 1.0989],
  ] as const)('%s %s rests until the price reaches it and fills at the market', (side, type, price, near, reach, fill) => {
    const p = engine.placeOrder('1', order({ side, type, price }));
    expect(engine.positionRecords('1')[0]).toMatchObject({ status: 'PENDING', type, open_price: price, pnl: 0 });
    expect(engine.summary('1').used_margin).toBe(0);
    quote('EURUSD', near[0], near[1]);
    expect(engine.positionRecords('1')[0].status).toBe('PENDING');
    quote('EURUSD', reach[0], reach[1]);
    expect(engine.positionRecords('1')[0]).toMatchObject({ id: p.id, status: 'OPEN', open_price: fill });
    expect(engine.summary('1').used_margin).toBeGreaterThan(0);
  });

  it('closes a filled order at once when the fill price is already past its stop loss', () => {
    const p = engine.placeOrder('1', order({ type: 'LIMIT', price: 1.095, sl: 1.09 }));
    quote('EURUSD', 1.08, 1.0801);
    expect(engine.positionRecords('1')).toEqual([]);
    expect(engine.historyRecords('1', 30)[0]).toMatchObject({ id: p.id, open_price: 1.0801, close_price: 1.08, comment: 'Auto closed by SL' });
  });

  it.each([
    ['BUY', 'LIMIT', 1.1005],
    ['BUY', 'STOP', 1.0999],
    ['SELL', 'LIMIT', 1.0995],
    ['SELL', 'STOP', 1.1002],
    ['BUY', 'LIMIT', 0],
  ] as const)('refuses a %s %s at %f (wrong side of the market or no price)', (side, type, price) => {
    expect(thrown(() => engine.placeOrder('1', order({ side, type, price }))).status).toBe(400);
    expect(engine.positionRecords('1')).toEqual([]);
  });

  it('cancels a pending order but not an open position, and closes only open ones', () => {
    const pending = engine.placeOrder('1', order({ type: 'LIMIT', price: 1.09 }));
    const open = engine.placeOrder('1', order({}));
    expect(thrown(() => engine.cancel('1', open.id)).status).toBe(400);
    expect(thrown(() => engine.close('1', pending.id)).status).toBe(400);
    engine.cancel('1', pending.id);
    expect(engine.positionRecords('1').map((p) => p.id)).toEqual([open.id]);
    expect(thrown(() => engine.cancel('1', 'nope')).message).toBe('Unknown order id: nope');
  });
});

describe('stops', () => {
  it.each([
    ['BUY', { sl: 1.099 }, [1.099, 1.0991], 'Auto closed by SL', -110],
    ['BUY', { tp: 1.102 }, [1.102, 1.1021], 'Auto closed by TP', 190],
    ['SELL', { sl: 1.102 }, [1.1019, 1.102], 'Auto closed by SL', -200],
    ['SELL', { tp: 1.099 }, [1.0989, 1.099], 'Auto closed by TP', 100],
  ] as const)('%s with %o closes itself when the price reaches the level', (side, levels, hit, comment, pnl) => {
    engine.placeOrder('1', order({ side, ...levels }));
    quote('EURUSD', hit[0], hit[1]);
    expect(engine.positionRecords('1')).toEqual([]);
    expect(engine.historyRecords('1', 30)[0]).toMatchObject({ comment, pnl });
  });

  it.each([
    ['BUY', { sl: 1.1 }],
    ['BUY', { tp: 1.0999 }],
    ['SELL', { sl: 1.1001 }],
    ['SELL', { tp: 1.1002 }],
  ] as const)('refuses a %s whose stop %o would fire at once', (side, levels) => {
    expect(thrown(() => engine.placeOrder('1', order({ side, ...levels }))).message).toMatch(/^Invalid (stop loss|take profit)/);
  });

  it('trails the stop loss behind a rising bid, never back, and closes on it', () => {
    const p = engine.placeOrder('1', order({ trailing: 50 }));
    quote('EURUSD', 1.1004, 1.1005); // 3 points of profit: not yet trailing
    expect(engine.positionRecords('1')[0].sl).toBe(0);
    quote('EURUSD', 1.1011, 1.1012);
    expect(engine.positionRecords('1')[0].sl).toBe(1.1006);
    quote('EURUSD', 1.1008, 1.1009);
    expect(engine.positionRecords('1')[0].sl).toBe(1.1006);
    quote('EURUSD', 1.1006, 1.1007);
    expect(engine.historyRecords('1', 30)[0]).toMatchObject({ id: p.id, comment: 'Auto closed by SL', close_price: 1.1006 });
  });

  it('changes only the trailing distance when only trailing is sent', () => {
    const p = engine.placeOrder('1', order({ sl: 1.09, tp: 1.12 }));
    engine.modify('1', p.id, { trailing: 100 });
    expect(engine.positionRecords('1')[0]).toMatchObject({ sl: 1.09, tp: 1.12, trailing: 100 });
    engine.modify('1', p.id, { sl: 1.095, tp: 0 });
    expect(engine.positionRecords('1')[0]).toMatchObject({ sl: 1.095, tp: 0, trailing: 100 });
    expect(thrown(() => engine.modify('1', p.id, {})).status).toBe(400);
    expect(thrown(() => engine.modify('1', p.id, { trailing: 2.5 })).status).toBe(400);
  });
});

describe('absurd prices', () => {
  // EURUSD is at 1.1 here: a price from 0.011 to 110 passes; USDJPY is at 150 and XAUUSD at 2000.
  const RANGE = 'is out of range for EURUSD (0.01100 to 110.00000)';

  it.each([
    ['a buy with take profit 1e308', { tp: 1e308 }, `Invalid take profit: 1e+308 ${RANGE}`],
    ['a buy stop at 1e308', { type: 'STOP', price: 1e308 }, `Invalid price: 1e+308 ${RANGE}`],
    ['a sell with stop loss 1.7e308', { side: 'SELL', sl: 1.7e308 }, `Invalid stop loss: 1.7e+308 ${RANGE}`],
    ['a buy with take profit Infinity', { tp: Infinity }, `Invalid take profit: Infinity ${RANGE}`],
    ['a sell stop at NaN', { side: 'SELL', type: 'STOP', price: Number.NaN }, `Invalid price: NaN ${RANGE}`],
    ['a market buy that saw 1e308', { price: 1e308 }, `Invalid price: 1e+308 ${RANGE}`],
    ['a buy limit at 1e-300', { type: 'LIMIT', price: 1e-300 }, `Invalid price: 1e-300 ${RANGE}`],
    ['a buy with the smallest stop loss above 0', { sl: 5e-324 }, `Invalid stop loss: 5e-324 ${RANGE}`],
    ['a sell limit just beyond 100 times the price', { side: 'SELL', type: 'LIMIT', price: 110.01 }, `Invalid price: 110.01 ${RANGE}`],
    ['a buy of XAUUSD with take profit 250000', { symbol: 'XAUUSD', tp: 250000 }, /^Invalid take profit: 250000 is out of range for XAUUSD \(20\.00 to 200000\.00\)$/],
    ['a buy of 1e308 lots', { lots: 1e308 }, /^lots must be between/],
    ['a buy with a trailing stop of 1e308 points', { trailing: 1e308 }, /^trailing must be/],
  ] as const)('refuses %s with 400 and places nothing', (_name, o, message) => {
    const error = thrown(() => engine.placeOrder('1', order(o as Partial<OrderInput>)));
    expect(error.status).toBe(400);
    if (typeof message === 'string') expect(error.message).toBe(message);
    else expect(error.message).toMatch(message);
    expect(engine.positionRecords('1')).toEqual([]);
  });

  it.each([
    ['take profit 1e308', { tp: 1e308 }, /^Invalid take profit: 1e\+308 is out of range/],
    ['stop loss 1e-300', { sl: 1e-300 }, /^Invalid stop loss: 1e-300 is out of range/],
    ['stop loss at the largest number', { sl: Number.MAX_VALUE }, /^Invalid stop loss: 1.7976931348623157e\+308 is out/],
    ['stop loss 1e308 beside a sound take profit', { sl: 1e308, tp: 1.2 }, /^Invalid stop loss: 1e\+308 is out of range/],
    ['a trailing stop of 1e308 points', { trailing: 1e308 }, /^trailing must be/],
  ])('refuses a change to %s on an open position and on a pending order, changing neither', (_name, change, message) => {
    const open = engine.placeOrder('1', order({ sl: 1.05, tp: 1.15 }));
    const pending = engine.placeOrder('1', order({ type: 'LIMIT', price: 1.09, sl: 1.05 }));
    const before = engine.positionRecords('1');
    for (const p of [open, pending]) {
      const error = thrown(() => engine.modify('1', p.id, change));
      expect([error.status, error.message]).toEqual([400, expect.stringMatching(message)]);
    }
    expect(engine.positionRecords('1')).toEqual(before);
  });

  it.each([
    ['a seen price of 1e308', 1e308, undefined, /^Invalid price: 1e\+308 is out of range/],
    ['1e308 lots', undefined, 1e308, /^lots must be between/],
  ])('refuses to close with %s and keeps the position', (_name, price, lots, message) => {
    const p = engine.placeOrder('1', order({}));
    const error = thrown(() => engine.close('1', p.id, lots, price));
    expect([error.status, error.message]).toEqual([400, expect.stringMatching(message)]);
    expect(engine.positionRecords('1')).toHaveLength(1);
  });

  it.each([
    ['a buy limit at half the price', { type: 'LIMIT', price: 0.55 }, { open_price: 0.55 }],
    ['a sell limit at twice the price', { side: 'SELL', type: 'LIMIT', price: 2.2 }, { open_price: 2.2 }],
    ['a buy stop at ten times the price', { type: 'STOP', price: 11 }, { open_price: 11 }],
    ['a buy with stops at the very ends of the range', { sl: 0.011, tp: 110 }, { sl: 0.011, tp: 110 }],
    ['a sell with a wide stop loss and take profit', { side: 'SELL', sl: 5, tp: 0.5 }, { sl: 5, tp: 0.5 }],
    ['a sell limit of USDJPY at twice its price', { symbol: 'USDJPY', side: 'SELL', type: 'LIMIT', price: 300 }, { open_price: 300 }],
    ['a buy of XAUUSD with take profit 150000', { symbol: 'XAUUSD', tp: 150000 }, { tp: 150000 }],
  ] as const)('accepts %s', (_name, o, expected) => {
    engine.placeOrder('1', order({ lots: 0.01, ...o } as Partial<OrderInput>));
    expect(engine.positionRecords('1')[0]).toMatchObject(expected);
  });

  it('accepts moving the stops of an open position far but within reason', () => {
    const p = engine.placeOrder('1', order({}));
    engine.modify('1', p.id, { sl: 0.02, tp: 50 });
    expect(engine.positionRecords('1')[0]).toMatchObject({ sl: 0.02, tp: 50 });
  });
});

describe('account figures', () => {
  it.each([
    ['a rise', [1.1032, 1.1033], [151.1, 151.12], [2012.4, 2012.7]],
    ['a fall', [1.0961, 1.0962], [149.37, 149.39], [1987.1, 1987.4]],
    ['mixed', [1.1005, 1.1006], [150.61, 150.63], [1990.9, 1991.2]],
  ] as const)('agree with the positions after %s, with credit, swap and a pending order', (_name, eur, jpy, xau) => {
    engine.addAccount('3', 20000, 500, 100, 'USD');
    engine.placeOrder('3', order({ lots: 0.7 }));
    engine.placeOrder('3', order({ side: 'SELL', lots: 0.3 }));
    engine.placeOrder('3', order({ symbol: 'USDJPY', lots: 1.2 }));
    engine.placeOrder('3', order({ symbol: 'XAUUSD', side: 'SELL', lots: 0.15 }));
    engine.placeOrder('3', order({ type: 'LIMIT', price: 1.05 }));
    clock = Date.UTC(2026, 11, 9, 22, 0, 1);
    engine.housekeeping();
    quote('EURUSD', eur[0], eur[1]);
    quote('USDJPY', jpy[0], jpy[1]);
    quote('XAUUSD', xau[0], xau[1]);
    const open = engine.positionRecords('3').filter((p) => p.status === 'OPEN');
    const sum = (key: string) => Math.round(open.reduce((total, p) => total + (p[key] as number), 0) * 100) / 100;
    const s = engine.summary('3');
    expect(open).toHaveLength(4);
    expect(s.floating_pnl).toBeCloseTo(sum('pnl'), 2);
    expect(s.used_margin).toBeCloseTo(sum('margin'), 2);
    expect(s.swap).toBeCloseTo(sum('swap'), 2);
    expect(s.swap).not.toBe(0);
    expect(s.equity).toBeCloseTo(s.balance + s.credit + s.floating_pnl, 2);
    expect(s.free_margin).toBeCloseTo(s.equity - s.used_margin, 2);
    expect(s.margin_level).toBeCloseTo((s.equity / s.used_margin) * 100, 1);
  });

  it('agree with what the terminal revalues between polls', () => {
    const ticks = () =>
      Object.fromEntries(['EURUSD', 'USDJPY', 'XAUUSD', 'EURGBP', 'GBPUSD'].map((symbol) => [symbol, { ...market.quote(symbol)!, symbol }]));
    quote('EURGBP', 0.854, 0.8542);
    quote('GBPUSD', 1.27, 1.2702);
    engine.placeOrder('1', order({ lots: 0.4 }));
    engine.placeOrder('1', order({ symbol: 'USDJPY', side: 'SELL', lots: 0.3 }));
    engine.placeOrder('1', order({ symbol: 'XAUUSD', lots: 0.05 }));
    engine.placeOrder('1', order({ symbol: 'EURGBP', lots: 0.6 }));
    quote('EURUSD', 1.1013, 1.1014);
    quote('USDJPY', 149.8, 149.82);
    quote('EURGBP', 0.8561, 0.8563);
    // The poll: the server's figures become the terminal's base.
    setRevaluationBase(engine.summary('1') as unknown as Account, engine.positionRecords('1') as unknown as Position[]);
    // Then only symbols quoted in dollars, or whose conversion rate stays, move until the next poll.
    quote('EURUSD', 1.0987, 1.0988);
    quote('XAUUSD', 2003.4, 2003.7);
    quote('EURGBP', 0.8529, 0.8531);
    const terminal = revalue(ticks());
    const server = engine.summary('1');
    const records = engine.positionRecords('1');
    expect(terminal.positions.map((p) => p.pnl)).toEqual(records.map((p) => expect.closeTo(p.pnl as number, 2)));
    expect(terminal.account?.floating_pnl).toBeCloseTo(server.floating_pnl, 2);
    expect(terminal.account?.equity).toBeCloseTo(server.equity, 2);
    expect(terminal.account?.free_margin).toBeCloseTo(server.free_margin, 2);
    resetRevaluationBase();
  });
});

describe('positions opened for tests', () => {
  it('opens past the cap, spread over the symbols with buys and sells by rounds, carried by credit so no stop-out follows', () => {
    engine.addAccount('4', 1000, 0, 100, 'USD');
    const symbols = INSTRUMENTS.length;
    const count = MAX_ORDERS + symbols + 3;
    const opened = engine.openPositions('4', count, 0.01);
    const records = engine.positionRecords('4');
    expect(records).toHaveLength(count);
    expect(records.slice(0, 2).map((p) => [p.symbol, p.side])).toEqual([[INSTRUMENTS[0].symbol, 'BUY'], [INSTRUMENTS[1].symbol, 'BUY']]);
    expect([records[symbols].symbol, records[symbols].side]).toEqual([INSTRUMENTS[0].symbol, 'SELL']);
    expect(new Set(records.map((p) => p.symbol)).size).toBe(symbols);
    const eur = opened.find((p) => p.symbol === 'EURUSD' && p.side === 'BUY');
    expect([eur?.openPrice, eur?.lots, eur?.margin]).toEqual([1.1001, 0.01, 11]);
    const held = opened.reduce((sum, p) => sum + p.margin, 0);
    const s = engine.summary('4');
    expect(s.credit).toBeCloseTo(held, 2);
    expect(s.used_margin).toBeCloseTo(held, 2);
    quote('EURUSD', 1.0999, 1.1);
    expect(engine.positionRecords('4')).toHaveLength(count);
  });
});

describe('stop-out', () => {
  it('closes the biggest loser once the margin level falls to the stop-out level', () => {
    engine.addAccount('2', 1000, 0, 100, 'USD');
    const big = engine.placeOrder('2', order({ lots: 0.8 })); // margin 880.08
    const small = engine.placeOrder('2', order({ symbol: 'XAUUSD', lots: 0.01, side: 'SELL' })); // margin 20
    quote('EURUSD', 1.0955, 1.0956); // -368 on the big one: level still above 50 %
    expect(engine.positionRecords('2')).toHaveLength(2);
    expect(engine.summary('2').margin_level).toBeGreaterThan(STOP_OUT_LEVEL);
    quote('EURUSD', 1.093, 1.0931); // -568: equity 431.70 on 900.08 margin, 48 %
    const left = engine.positionRecords('2');
    expect(left.map((p) => p.id)).toEqual([small.id]);
    expect(engine.historyRecords('2', 30)[0]).toMatchObject({ id: big.id, comment: 'Auto closed by Stop Out' });
  });
});

describe('swap', () => {
  it('books the nightly swap at 22:00 UTC, three nights on Wednesday', () => {
    const p = engine.placeOrder('1', order({ lots: 2 }));
    clock = Date.UTC(2026, 11, 9, 22, 0, 1); // Wednesday night
    engine.housekeeping();
    expect(engine.positionRecords('1')[0].swap).toBeCloseTo(2 * -7.2 * 3, 2);
    clock = Date.UTC(2026, 11, 10, 22, 0, 1);
    engine.housekeeping();
    expect(engine.positionRecords('1')[0].swap).toBeCloseTo(2 * -7.2 * 4, 2);
    // Equity leaves swap out (as the terminal does); the balance takes it when the position closes.
    expect(engine.summary('1').equity).toBe(10000 + engine.summary('1').floating_pnl);
    const deal = engine.close('1', p.id);
    expect(engine.summary('1').balance).toBeCloseTo(10000 + deal.pnl + deal.swap, 2);
  });
});
