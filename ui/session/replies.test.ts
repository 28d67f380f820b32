import { afterEach, describe, expect, it, vi } from 'vitest';
import { failure, replyOf } from './apiFailure.test-util';
import { api } from './api';
import { getState } from './store';

// Replies are checked at the endpoint table: these run the operations over a fetch stand-in that answers with
// the given JSON text, as the trading server would.

function answer(status: number, body: string) {
  vi.stubGlobal('fetch', () => Promise.resolve(replyOf(status, body)));
}

const answerData = (data: unknown) => answer(200, JSON.stringify({ data }));

/** Journal lines written while `run` ran, without their time prefix. */
async function journaled(run: () => Promise<unknown>): Promise<string[]> {
  const before = getState().journal.length;
  await run();
  return getState().journal.slice(0, getState().journal.length - before).map((line) => line.replace(/^.*? {2}/, ''));
}

afterEach(() => {
  vi.unstubAllGlobals();
});

/** A whole position as the server writes it, with the members a case changes. */
const serverPosition = (over: Record<string, unknown> = {}) => ({
  id: 'p1', symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status: 'OPEN', lots: 0.1, open_price: 1.085,
  open_time: '2024-03-07 09:05:00', current_price: 1.1, sl: 0, tp: 0, swap: 0, pnl: 150, ...over,
});
/** A whole deal as the server writes it, with the members a case changes. */
const serverDeal = (over: Record<string, unknown> = {}) => ({
  id: 'd1', symbol: 'EURUSD', side: 'BUY', lots: 0.1, open_time: '', close_time: '', open_price: 1.085,
  close_price: 1.1, sl: 0, tp: 0, commission: 0, swap: 0, pnl: 150, comment: '', ...over,
});

/** The operation's trouble journaled so far ends: the next trouble of it is journaled again. */
async function readWell(call: () => Promise<unknown>, data: unknown): Promise<void> {
  answerData(data);
  await call();
}

describe('fields of the wrong type take their defaults', () => {
  it.each([
    ['a bot whose symbol is a record and whose trades overflow', 'bots', '[{"id":"b1","symbol":{},"trades":1e999,"script":5,"active":"yes"}]', { id: 'b1', symbol: '', trades: 0, script: '', active: false, last_error: '', last_log: '' }],
    ['an own script whose name is a record and whose text is null', 'scripts', '[{"id":"s1","name":{},"source":null}]', { id: 's1', name: '', source: '' }],
    ['a library entry without a text', 'library', '[{"name":"Trend","source":null,"kind":"strategy"}]', { name: 'Trend', source: '', kind: 'strategy' }],
    ['a position with its figures as numeric texts and no stops', 'positions', JSON.stringify([serverPosition({ lots: '0.1', open_price: ' 1.085', pnl: '-2.5e1', sl: null, tp: undefined, swap: undefined })]), { position: { id: 'p1', symbol: 'EURUSD', lots: 0.1, open_price: 1.085, pnl: -25, sl: 0, tp: 0, swap: 0 } }],
    ['a deal whose close price is null', 'history', JSON.stringify([serverDeal({ close_price: null, commission: '-3.5', comment: ['x'] })]), { id: 'd1', close_price: 0, commission: -3.5, comment: '' }],
    ['a strategy without rank, trades or deposit', 'copyStrategies', '[{"id":"st1","name":"A","tier":"new","trader_username":20002}]', { id: 'st1', rank: 0, trades: 0, min_deposit: 0, trader_username: '20002' }],
    ['a subscription whose account is a number and whose multiplier a numeric text', 'copyFollowing', '[{"strategy_id":7,"account_no":20001,"multiplier":"2","return_pct":"12%"}]', { strategy_id: '7', account_no: '20001', multiplier: 2, return_pct: 0 }],
    ['an instrument without a name', 'instruments', '[{"symbol":"EURUSD","name":null}]', { symbol: 'EURUSD', name: '' }],
    ['a log entry with a numeric time', 'botLogs', '[{"at":5,"message":"started"}]', { at: '', message: 'started' }],
  ] as const)('%s', async (_name, operation, list, expected) => {
    answer(200, `{"data":${list}}`);
    const reply = (await (api[operation] as () => Promise<unknown[]>)()) as unknown[];
    expect(reply).toHaveLength(1);
    expect(reply[0]).toMatchObject(expected);
  });

  it('keeps the members the client does not read', async () => {
    answerData([{ id: 'b1', note: { deep: [1] } }]);
    expect((await api.bots())[0].note).toEqual({ deep: [1] });
  });

  it.each([
    ['a message', { message: 'Password updated' }, { message: 'Password updated' }],
    ['an empty body', null, {}],
    ['a bare text', 'ok', {}],
    ['a message that is no text', { message: 5 }, {}],
  ])('answers a password change done with %s', async (_name, data, reply) => {
    answerData(data);
    expect(await api.setMasterPassword('10001', 'new-pass')).toEqual(reply);
  });

});

describe('money, prices and volumes', () => {
  const whole = { balance: 10000, credit: 0, equity: 10000, used_margin: 0, free_margin: 10000, floating_pnl: 0 };

  it.each([
    ['figures as numeric texts', { balance: '10000.00', equity: '10000.00', used_margin: '0', free_margin: '10000.00' }, { balance: 10000, equity: 10000, used_margin: 0, free_margin: 10000 }],
    ['no credit, equity, free margin or floating profit', { balance: 100, used_margin: 5 }, { balance: 100, credit: 0, equity: 0, used_margin: 5, free_margin: 0, floating_pnl: 0 }],
    ['a negative balance', { ...whole, balance: -12.5 }, { balance: -12.5 }],
  ])('reads an account with %s', async (_name, data, read) => {
    answerData(data);
    expect(await api.account()).toMatchObject(read);
  });

  it.each([
    ['a balance that is no number', { ...whole, balance: 'abc' }, 'Expected an amount at balance'],
    ['a balance of 1e308', { ...whole, balance: 1e308 }, 'Expected an amount at balance'],
    ['no balance', { ...whole, balance: undefined }, 'Invalid key: Expected "balance" but received undefined at balance'],
    ['a used margin that is a record', { ...whole, used_margin: { v: 1 } }, 'Expected an amount at used_margin'],
    ['an equity that is a list', { ...whole, equity: [1] }, 'Expected an amount at equity'],
    ['a number with text after it', { ...whole, credit: '12abc' }, 'Expected an amount at credit'],
  ])('cannot read an account with %s, and journals why', async (_name, data, why) => {
    await readWell(() => api.account(), whole);
    answerData(data);
    const lines = await journaled(async () => {
      const error = await failure(api.account());
      expect(error.message).toBe('Unexpected response from server (200).');
    });
    expect(lines).toEqual([`account: unreadable reply (${why})`]);
  });

  it.each([
    ['lots of -5', { lots: -5 }, 'lots', 'Expected a volume above 0 at lots'],
    ['lots of 0', { lots: 0 }, 'lots', 'Expected a volume above 0 at lots'],
    ['lots as "abc"', { lots: 'abc' }, 'lots', 'Expected a volume above 0 at lots'],
    ['no open price', { open_price: undefined }, 'open_price', 'Invalid key: Expected "open_price" but received undefined at open_price'],
    ['an open price of 1e20', { open_price: 1e20 }, 'open_price', 'Expected a price above 0 at open_price'],
    ['a profit that is a record', { pnl: { usd: 5 } }, 'pnl', 'Expected an amount at pnl'],
    ['a swap of "n/a"', { swap: 'n/a' }, 'swap', 'Expected an amount at swap'],
    ['a stop loss below 0', { sl: -1 }, 'sl', 'Expected a price at sl'],
  ])('keeps a position with %s, without that figure, and journals it once', async (_name, over, figure, why) => {
    await readWell(() => api.positions(), []);
    answerData([serverPosition(), serverPosition({ id: 'p2', ...over })]);
    let reply: Awaited<ReturnType<typeof api.positions>> = [];
    const lines = await journaled(async () => {
      reply = await api.positions();
      await api.positions();
    });
    expect(reply.map((entry) => ('position' in entry ? 'read' : 'gaps'))).toEqual(['read', 'gaps']);
    const gaps = 'gaps' in reply[1] ? reply[1].gaps : null;
    expect(gaps).toMatchObject({ id: 'p2', symbol: 'EURUSD' });
    expect(gaps?.[figure as keyof typeof gaps]).toBeUndefined();
    expect(lines).toEqual([`positions: figures of 1 entry of the reply cannot be read (${why})`]);
  });

  it('leaves out a deal whose figures cannot be read', async () => {
    answerData([serverDeal(), serverDeal({ id: 'd2', pnl: 'lots' }), serverDeal({ id: 'd3', lots: -1 })]);
    expect((await api.history('month')).map((deal) => deal.id)).toEqual(['d1']);
  });

  it('leaves out candles with a high of 1e20 and journals them once', async () => {
    await readWell(() => api.candles('EURUSD', 'H1'), []);
    const candle = (time: number, h: unknown) => ({ time, o: 1.1, h, l: 1.09, c: 1.1, v: 1 });
    answerData([candle(1_700_000_000_000, 1.2), candle(1_700_003_600_000, 1e20), candle(1_700_007_200_000, '1.15')]);
    let bars: Awaited<ReturnType<typeof api.candles>> = [];
    const lines = await journaled(async () => {
      bars = await api.candles('EURUSD', 'H1');
      await api.candles('EURUSD', 'H1');
    });
    expect(bars.map((bar) => bar.h)).toEqual([1.2, 1.15]);
    expect(lines).toEqual(['candles: 1 unreadable entry of the reply left out']);
  });

  it('leaves out quotes of the snapshot whose prices are out of bounds', async () => {
    answerData({ EURUSD: { bid: '1.1', ask: '1.1002' }, BTCUSD: { bid: 1e20, ask: 1e20 }, XAUUSD: { bid: -1, ask: 2000 } });
    expect((await api.ticks()).map((tick) => [tick.symbol, tick.bid])).toEqual([['EURUSD', 1.1]]);
  });

  it('journals a troubled poll again only after a reply of it was read well', async () => {
    await readWell(() => api.positions(), []);
    const gaps = [serverPosition({ lots: 'x' })];
    const lines = await journaled(async () => {
      for (const data of [gaps, [...gaps, serverPosition({ id: 'p2', pnl: 'x' })], gaps, [serverPosition()], gaps]) {
        answerData(data);
        await api.positions();
      }
    });
    expect(lines).toEqual([
      'positions: figures of 1 entry of the reply cannot be read (Expected a volume above 0 at lots)',
      'positions: figures of 1 entry of the reply cannot be read (Expected a volume above 0 at lots)',
    ]);
  });
});

describe('list entries that cannot be told apart are left out', () => {
  it.each([
    ['positions without an id (one without a symbol is kept)', 'positions', [serverPosition(), serverPosition({ id: undefined }), serverPosition({ id: 'p3', symbol: undefined }), null, 'x'], 2],
    ['bots without an id', 'bots', [{ id: 'b1' }, { id: '' }, { id: {} }], 1],
    ['library entries whose name is no text', 'library', [{ name: {} }, { name: 'A' }], 1],
    ['own scripts without an id', 'scripts', [{ name: 'A' }, { id: 's2', name: 'B' }], 1],
    ['instruments without a symbol', 'instruments', [{ symbol: '' }, { symbol: 'EURUSD' }], 1],
  ] as const)('%s, and says so in the journal once', async (_name, operation, list, kept) => {
    const call = api[operation] as () => Promise<unknown[]>;
    await readWell(call, []);
    answerData(list);
    let reply: unknown[] = [];
    const lines = await journaled(async () => {
      reply = await call();
      await call();
    });
    expect(reply).toHaveLength(kept);
    expect(lines).toEqual([`${operation}: ${list.length - kept} unreadable ${list.length - kept === 1 ? 'entry' : 'entries'} of the reply left out`]);
  });
});

describe('a reply that cannot be read is a failure', () => {
  it.each([
    ['a list operation answered with a record', () => api.positions(), { positions: [] }],
    ['a list operation answered with null', () => api.bots(), null],
    ['the account answered with a list', () => api.account(), []],
    ['a login answered with null', () => api.login('10001', 'pw'), null],
    ['a save without the id of the script', () => api.saveScript({ name: 'A', source: '' }), {}],
    ['a new bot without its id', () => api.createBot({ script_id: 's', symbol: 'EURUSD', tf: 'H1', lots: 0.1 }), { id: null }],
    ['an order answered with an empty record', () => api.placeOrder({ symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 1 }), {}],
    ['an order answered with data null', () => api.placeOrder({ symbol: 'EURUSD', side: 'BUY', type: 'LIMIT', lots: 0.1, price: 1 }), null],
    ['a run whose bar times are not all numbers', () => api.runScript({ source: '', symbol: 'EURUSD', tf: 'H1', limit: 10, inputs: {} }), { times: [1, 'x'] }],
    ['candles answered with a record', () => api.candles('EURUSD', 'H1'), { bars: [] }],
  ])('%s', async (_name, call, data) => {
    answerData(data);
    const error = await failure(call());
    expect(error.message).toBe('Unexpected response from server (200).');
    expect(error.status).toBe(200);
  });

  it.each([
    ['a list entry', () => api.positions(), [], [serverPosition(), 5], 'positions: 1 unreadable entry of the reply left out'],
    ['a field inside a run', () => api.runScript({ source: '', symbol: 'EURUSD', tf: 'H1', limit: 10, inputs: {} }), { times: [] }, { times: [1, 2, null] }, 'runScript: unreadable reply (Invalid type: Expected number but received null at times.2)'],
    ['an order without its id', () => api.placeOrder({ symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 1 }), { order_id: 'o1' }, {}, 'placeOrder: unreadable reply (Expected an order id)'],
  ])('journals what was wrong with %s, in words of its own', async (_name, call, clean, data, line) => {
    await readWell(call, clean);
    answerData(data);
    expect(await journaled(() => call().catch(() => undefined))).toEqual([line]);
  });

  it('journals an unreadable poll once until a readable reply comes', async () => {
    answerData({ nope: true });
    const first = await journaled(async () => {
      await api.notifications().catch(() => undefined);
      await api.notifications().catch(() => undefined);
    });
    expect(first).toEqual(['notifications: unreadable reply (Invalid type: Expected Array but received Object)']);
    answerData([]);
    await api.notifications();
    answerData('x');
    expect(await journaled(() => api.notifications().catch(() => undefined))).toHaveLength(1);
  });
});

describe('orders and runs', () => {
  it.each([
    ['order_id', { order_id: 'o-1', status: 'OPEN' }, 'o-1'],
    ['id only', { id: 'o-2' }, 'o-2'],
    ['a numeric id', { order_id: 17 }, '17'],
  ])('an order reply with %s names the order', async (_name, data, orderId) => {
    answerData(data);
    const reply = await api.placeOrder({ symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 1 });
    expect(reply.order_id).toBe(orderId);
  });

  it.each([
    ['1,500 fired, 1,000 kept', { alerts: Array(1000).fill({}), alerts_fired: 1500 }, 1500],
    ['no count from the server', { alerts: Array(3).fill({}) }, 3],
    ['an unreadable count', { alerts: [], alerts_fired: 'many' }, 0],
  ])('a run reply with %s counts the alerts fired', async (_name, data, fired) => {
    answerData({ times: [], ...data });
    expect((await api.runScript({ source: '', symbol: 'EURUSD', tf: 'H1', limit: 10, inputs: {} })).alerts_fired).toBe(fired);
  });

  it('reads a run with every list present and the figures of a trade left empty when missing or unreadable', async () => {
    answerData({ times: [1, 2], plots: [{ title: 'a', values: [1, 'x', null] }, 'junk'], trades: [{ side: 'long', lots: '0.5', pnl: 'x', entry_price: 1e20 }], warnings: ['w', 3] });
    const run = await api.runScript({ source: '', symbol: 'EURUSD', tf: 'H1', limit: 10, inputs: {} });
    expect(run).toMatchObject({ kind: 'indicator', title: '', inputs: [], hlines: [], shapes: [], summary: null, warnings: ['w'] });
    expect(run.plots).toHaveLength(1);
    expect(run.plots[0].values).toEqual([1, null, null]);
    expect(run.trades[0]).toMatchObject({ side: 'long', reason: '' });
    expect([run.trades[0].pnl, run.trades[0].entry_price, run.trades[0].lots]).toEqual([undefined, undefined, 0.5]);
  });
});
