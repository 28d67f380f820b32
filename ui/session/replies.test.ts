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

describe('fields of the wrong type take their defaults', () => {
  it.each([
    ['a bot whose symbol is a record and whose trades overflow', 'bots', '[{"id":"b1","symbol":{},"trades":1e999,"script":5,"active":"yes"}]', { id: 'b1', symbol: '', trades: 0, script: '', active: false, last_error: '', last_log: '' }],
    ['an own script whose name is a record and whose text is null', 'scripts', '[{"id":"s1","name":{},"source":null}]', { id: 's1', name: '', source: '' }],
    ['a library entry without a text', 'library', '[{"name":"Trend","source":null,"kind":"strategy"}]', { name: 'Trend', source: '', kind: 'strategy' }],
    ['a position with a text for lots and no stops', 'positions', '[{"id":"p1","symbol":"EURUSD","lots":"0.1","sl":null}]', { id: 'p1', symbol: 'EURUSD', lots: 0, sl: 0, tp: 0 }],
    ['a deal whose close price is null', 'history', '[{"id":"d1","close_price":null,"comment":["x"]}]', { id: 'd1', close_price: 0, comment: '' }],
    ['a strategy without rank, trades or deposit', 'copyStrategies', '[{"id":"st1","name":"A","tier":"new","trader_username":20002}]', { id: 'st1', rank: 0, trades: 0, min_deposit: 0, trader_username: '20002' }],
    ['a subscription whose account is a number', 'copyFollowing', '[{"strategy_id":7,"account_no":20001,"multiplier":"2"}]', { strategy_id: '7', account_no: '20001', multiplier: 0 }],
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

  it('reads the account with missing amounts as 0', async () => {
    answerData({ balance: 100, equity: 'x' });
    expect(await api.account()).toMatchObject({ balance: 100, equity: 0, credit: 0 });
  });
});

describe('list entries that cannot be told apart are left out', () => {
  it.each([
    ['positions without an id (one without a symbol is kept)', 'positions', [{ id: 'p1', symbol: 'EURUSD' }, { symbol: 'GBPUSD' }, { id: 'p3' }, null, 'x'], 2],
    ['bots without an id', 'bots', [{ id: 'b1' }, { id: '' }, { id: {} }], 1],
    ['library entries whose name is no text', 'library', [{ name: {} }, { name: 'A' }], 1],
    ['own scripts without an id', 'scripts', [{ name: 'A' }, { id: 's2', name: 'B' }], 1],
    ['instruments without a symbol', 'instruments', [{ symbol: '' }, { symbol: 'EURUSD' }], 1],
  ] as const)('%s, and says so in the journal once', async (_name, operation, list, kept) => {
    answerData(list);
    const call = api[operation] as () => Promise<unknown[]>;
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
    ['a list entry', () => api.positions(), [{ id: 'p1', lots: 1 }, 5], 'positions: 1 unreadable entry of the reply left out'],
    ['a field inside a run', () => api.runScript({ source: '', symbol: 'EURUSD', tf: 'H1', limit: 10, inputs: {} }), { times: [1, 2, null] }, 'runScript: unreadable reply (Invalid type: Expected number but received null at times.2)'],
    ['an order without its id', () => api.placeOrder({ symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 1 }), {}, 'placeOrder: unreadable reply (Expected an order id)'],
  ])('journals what was wrong with %s, in words of its own', async (_name, call, data, line) => {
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

  it('reads a run with every list present and the figures of a trade left empty when missing', async () => {
    answerData({ times: [1, 2], plots: [{ title: 'a', values: [1, 'x', null] }, 'junk'], trades: [{ side: 'long', pnl: '5' }], warnings: ['w', 3] });
    const run = await api.runScript({ source: '', symbol: 'EURUSD', tf: 'H1', limit: 10, inputs: {} });
    expect(run).toMatchObject({ kind: 'indicator', title: '', inputs: [], hlines: [], shapes: [], summary: null, warnings: ['w'] });
    expect(run.plots).toHaveLength(1);
    expect(run.plots[0].values).toEqual([1, null, null]);
    expect(run.trades[0]).toMatchObject({ side: 'long', reason: '' });
    expect([run.trades[0].pnl, run.trades[0].lots]).toEqual([undefined, undefined]);
  });
});
