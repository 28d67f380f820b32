import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ROUTES } from './routes';
import { startSimServer, type SimServer } from './server';
import { base32Decode, totpAt } from './totp';

// The terminal's side of the wire, written down independently of the route table: every operation the terminal
// calls, with its method, path, query and body exactly as the terminal builds them, whether it sends the token,
// and whether it changes anything (an investor login is refused those). The server must answer each as such.

type Access = 'public' | 'read' | 'change';

interface Operation {
  name: string;
  method: 'GET' | 'POST';
  path: string;
  body?: Record<string, unknown>;
  access: Access;
}

const ORDER = { price: 0, sl: 0, tp: 0, symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1 };
const RUN = { source: '//@version=5\nindicator("Close")\nplot(close)\n', symbol: 'EURUSD', tf: 'H1', limit: 50, inputs: {} };

const OPERATIONS: readonly Operation[] = [
  { name: 'login', method: 'POST', path: '/api/v1/auth/login', body: { login: '20001', email: '20001', password: 'live-pass', totp: '' }, access: 'public' },
  { name: 'instruments', method: 'GET', path: '/api/v1/market/instruments', access: 'public' },
  { name: 'ticks', method: 'GET', path: '/api/v1/market/ticks', access: 'read' },
  { name: 'candles', method: 'GET', path: '/api/v1/market/candles?symbol=EURUSD&tf=H1&limit=500', access: 'public' },
  { name: 'account', method: 'GET', path: '/api/v1/account', access: 'read' },
  { name: 'positions', method: 'GET', path: '/api/v1/positions', access: 'read' },
  { name: 'history', method: 'GET', path: '/api/v1/history?range=month', access: 'read' },
  { name: 'mail', method: 'GET', path: '/api/v1/mail', access: 'read' },
  { name: 'notifications', method: 'GET', path: '/api/v1/notifications', access: 'read' },
  { name: 'markRead', method: 'POST', path: '/api/v1/messages/read', body: { message_id: '20001-m2' }, access: 'change' },
  { name: 'calendar', method: 'GET', path: '/api/v1/calendar', access: 'public' },
  { name: 'news', method: 'GET', path: '/api/v1/news', access: 'public' },
  { name: 'analysis', method: 'GET', path: '/api/v1/analysis', access: 'public' },
  { name: 'placeOrder', method: 'POST', path: '/api/v1/orders', body: ORDER, access: 'change' },
  { name: 'setTrailing', method: 'POST', path: '/api/v1/orders/modify', body: { order_id: 'x', trailing: 50 }, access: 'change' },
  { name: 'close', method: 'POST', path: '/api/v1/orders/close', body: { order_id: 'x' }, access: 'change' },
  { name: 'cancel', method: 'POST', path: '/api/v1/orders/cancel', body: { order_id: 'x' }, access: 'change' },
  { name: 'modify', method: 'POST', path: '/api/v1/orders/modify', body: { order_id: 'x', sl: 0, tp: 0 }, access: 'change' },
  { name: 'myAccounts', method: 'GET', path: '/api/v1/accounts', access: 'read' },
  { name: 'readonlyStatus', method: 'GET', path: '/api/v1/accounts/readonly-password', access: 'read' },
  {
    name: 'setReadonlyPassword',
    method: 'POST',
    path: '/api/v1/accounts/readonly-password',
    body: { account_no: '20001', current_password: 'live-pass', password: 'view-again' },
    access: 'change',
  },
  { name: 'setMasterPassword', method: 'POST', path: '/api/v1/account/password', body: { account_no: '20001', new_password: 'live-pass-2' }, access: 'change' },
  { name: 'scripts', method: 'GET', path: '/api/v1/scripts', access: 'read' },
  { name: 'saveScript', method: 'POST', path: '/api/v1/scripts', body: { name: 'Close', source: RUN.source }, access: 'change' },
  { name: 'deleteScript', method: 'POST', path: '/api/v1/scripts/delete', body: { id: 'x' }, access: 'change' },
  { name: 'library', method: 'GET', path: '/api/v1/scripts/library', access: 'public' },
  { name: 'runScript', method: 'POST', path: '/api/v1/scripts/run', body: RUN, access: 'read' },
  { name: 'bots', method: 'GET', path: '/api/v1/bots', access: 'read' },
  { name: 'createBot', method: 'POST', path: '/api/v1/bots', body: { script_id: 'x', symbol: 'EURUSD', tf: 'H1', lots: 0.1 }, access: 'change' },
  { name: 'botState', method: 'POST', path: '/api/v1/bots/state', body: { id: 'x', active: true }, access: 'change' },
  { name: 'deleteBot', method: 'POST', path: '/api/v1/bots/delete', body: { id: 'x' }, access: 'change' },
  { name: 'botLogs', method: 'GET', path: '/api/v1/bots/logs?id=x', access: 'read' },
  { name: 'copyStrategies', method: 'GET', path: '/api/v1/copy/strategies', access: 'public' },
  { name: 'copyFollowing', method: 'GET', path: '/api/v1/copy/following', access: 'read' },
  { name: 'copyFollow', method: 'POST', path: '/api/v1/copy/follow', body: { strategy_id: 'st-101', account_no: '20001', multiplier: 1 }, access: 'change' },
  { name: 'copyUnfollow', method: 'POST', path: '/api/v1/copy/unfollow', body: { strategy_id: 'st-101' }, access: 'change' },
  { name: 'myStrategies', method: 'GET', path: '/api/v1/copy/my-strategies', access: 'read' },
  {
    name: 'applyProvider',
    method: 'POST',
    path: '/api/v1/copy/provider/register',
    body: { account_no: '20001', name: 'Lee Swing', description: 'Swing trades', profit_share: 20, min_deposit: 100 },
    access: 'change',
  },
  { name: 'pauseStrategy', method: 'POST', path: '/api/v1/copy/provider/pause', body: { strategy_id: 'x', active: false }, access: 'change' },
];

let sim: SimServer;

async function call(op: Pick<Operation, 'method' | 'path' | 'body'>, token?: string) {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (op.body) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = `Bearer ${token}`;
  const reply = await fetch(sim.url + op.path, { method: op.method, headers, body: op.body ? JSON.stringify(op.body) : undefined });
  const text = await reply.text();
  return { status: reply.status, json: text ? (JSON.parse(text) as { data?: unknown; error?: unknown }) : null };
}

async function login(account: string, password: string): Promise<string> {
  const totp = account === '20002' ? totpAt(base32Decode('JBSWY3DPEHPK3PXP') as Buffer, Date.now()) : '';
  const reply = await call({ method: 'POST', path: '/api/v1/auth/login', body: { login: account, email: account, password, totp } });
  expect(reply.status).toBe(200);
  return (reply.json?.data as { tokens: { access_token: string } }).tokens.access_token;
}

beforeAll(async () => {
  sim = await startSimServer({ port: 0, testApi: true, seed: 3, walk: false });
});

afterAll(async () => {
  await sim?.close();
});

beforeEach(async () => {
  await call({ method: 'POST', path: '/__sim/reset', body: {} });
});

describe('the endpoint table', () => {
  it('has exactly one route for every method and path the terminal uses, and no other', () => {
    const expected = new Set(OPERATIONS.map((op) => `${op.method} ${op.path.split('?')[0]}`));
    expect(OPERATIONS).toHaveLength(39);
    expect(new Set(Object.keys(ROUTES))).toEqual(expected);
  });

  it.each(OPERATIONS.map((op) => [op.name, op] as const))('%s: who may call it', async (_name, op) => {
    // Replies that carry times made from the server's clock compare equal only if the clock does not cross a
    // second between the two calls; the reset before each case lets it run again.
    if (op.access === 'public') await call({ method: 'POST', path: '/__sim/clock', body: { advance: 0 } });
    const none = await call(op);
    const unknown = await call(op, 'not-a-token');
    if (op.access === 'public') {
      // Public operations answer the same with or without a token, known or not.
      expect(none.status).toBe(200);
      expect(unknown.status).toBe(200);
      if (op.name !== 'login') expect(unknown.json).toEqual(none.json);
      return;
    }
    expect(none.status).toBe(401);
    expect(unknown.status).toBe(401);
    expect(typeof none.json?.error).toBe('string');
    const investor = await call(op, await login('20001', 'live-view'));
    if (op.access === 'change') {
      expect(investor.status).toBe(403);
      expect(String(investor.json?.error)).toMatch(/read-only/);
    } else {
      // Reading is allowed; an unknown id in the query may still be refused as bad input.
      expect([200, 400]).toContain(investor.status);
    }
  });
});

// Field types the terminal reads from each record.
type Kind = 'text' | 'number' | 'integer' | 'boolean' | 'list' | 'record' | 'number|null' | 'text|number' | 'record|null';
type Shape = Readonly<Record<string, Kind>>;

function kindOf(value: unknown): Kind[] {
  if (value === null) return ['number|null', 'record|null'];
  if (Array.isArray(value)) return ['list'];
  switch (typeof value) {
    case 'string':
      return ['text', 'text|number'];
    case 'number':
      return Number.isInteger(value) ? ['number', 'integer', 'number|null', 'text|number'] : ['number', 'number|null', 'text|number'];
    case 'boolean':
      return ['boolean'];
    case 'object':
      return ['record', 'record|null'];
    default:
      return [];
  }
}

function expectShape(record: unknown, shape: Shape, what: string): void {
  expect(kindOf(record), what).toContain('record');
  for (const [field, kind] of Object.entries(shape)) {
    const value = (record as Record<string, unknown>)[field];
    expect(kindOf(value), `${what}.${field} = ${JSON.stringify(value)}`).toContain(kind);
  }
}

const INSTRUMENT: Shape = { symbol: 'text', name: 'text', digits: 'integer', leverage: 'number' };
const QUOTE: Shape = { bid: 'number', ask: 'number', timestamp: 'number' };
const BAR: Shape = { time: 'integer', o: 'number', h: 'number', l: 'number', c: 'number', v: 'number' };
const ACCOUNT: Shape = {
  balance: 'number',
  credit: 'number',
  equity: 'number',
  used_margin: 'number',
  free_margin: 'number',
  floating_pnl: 'number',
  currency: 'text',
  leverage: 'number',
};
const POSITION: Shape = {
  id: 'text',
  symbol: 'text',
  side: 'text',
  type: 'text',
  status: 'text',
  lots: 'number',
  open_price: 'number',
  open_time: 'text',
  current_price: 'number',
  sl: 'number',
  tp: 'number',
  trailing: 'number',
  swap: 'number',
  pnl: 'number',
};
const DEAL: Shape = {
  id: 'text',
  symbol: 'text',
  side: 'text',
  lots: 'number',
  open_time: 'text',
  close_time: 'text',
  open_price: 'number',
  close_price: 'number|null',
  sl: 'number',
  tp: 'number',
  commission: 'number',
  swap: 'number',
  pnl: 'number',
  comment: 'text',
};
const MAIL: Shape = { id: 'text', sent_by: 'text', subject: 'text', body: 'text', created_at: 'text', read_at: 'text' };
const NOTIFICATION: Shape = { id: 'text', sent_by: 'text', title: 'text', body: 'text', created_at: 'text', read_at: 'text' };
const EVENT: Shape = { time: 'text', country: 'text', impact: 'text', title: 'text', actual: 'text|number', forecast: 'text|number', previous: 'text|number' };
const NEWS: Shape = { id: 'text', category: 'text', title: 'text', time: 'text', body: 'text' };
const ARTICLE: Shape = { id: 'text', title: 'text', admin_name: 'text', time: 'text', body: 'text' };
const SCRIPT: Shape = { name: 'text', source: 'text', kind: 'text' };
const BOT: Shape = {
  id: 'text',
  script: 'text',
  symbol: 'text',
  tf: 'text',
  lots: 'number',
  account_no: 'text',
  active: 'boolean',
  trades: 'integer',
  in_position: 'boolean',
  last_error: 'text',
  last_log: 'text',
};
const STUDY: Shape = {
  kind: 'text',
  title: 'text',
  overlay: 'boolean',
  inputs: 'list',
  times: 'list',
  plots: 'list',
  hlines: 'list',
  shapes: 'list',
  alerts: 'list',
  trades: 'list',
  summary: 'record|null',
  warnings: 'list',
};
const STRATEGY: Shape = {
  id: 'text',
  name: 'text',
  description: 'text',
  rank: 'integer',
  tier: 'text',
  trades: 'integer',
  return_pct: 'number',
  win_rate: 'number',
  max_drawdown: 'number',
  followers: 'integer',
  followers_hidden: 'boolean',
  profit_share: 'number',
  min_deposit: 'number',
  trader_username: 'text',
};
const SUBSCRIPTION: Shape = {
  strategy_id: 'text',
  name: 'text',
  account_no: 'text',
  multiplier: 'number',
  return_pct: 'number',
  profit_share: 'number',
  created_at: 'text',
};
const PROVIDER: Shape = {
  id: 'text',
  account_no: 'text',
  name: 'text',
  description: 'text',
  profit_share: 'integer',
  min_deposit: 'integer',
  status: 'text',
  is_active: 'boolean',
  review_note: 'text',
  followers: 'integer',
  earned: 'number',
};

describe('records the terminal reads', () => {
  it('serves every named field with the type the terminal reads', async () => {
    const token = await login('20001', 'live-pass');
    const get = async (path: string, who: string | undefined = token) => {
      const reply = await call({ method: 'GET', path }, who);
      expect(reply.status, path).toBe(200);
      return reply.json?.data;
    };
    const post = async (path: string, body: Record<string, unknown>, who: string | undefined = token) => {
      const reply = await call({ method: 'POST', path, body }, who);
      expect(reply.status, `${path} ${JSON.stringify(reply.json)}`).toBe(200);
      return reply.json?.data;
    };
    const each = (list: unknown, shape: Shape, what: string, atLeast = 1) => {
      expect(Array.isArray(list), what).toBe(true);
      expect((list as unknown[]).length, what).toBeGreaterThanOrEqual(atLeast);
      (list as unknown[]).forEach((item, i) => expectShape(item, shape, `${what}[${i}]`));
    };

    const reply = await post('/api/v1/auth/login', { login: '20001', email: '20001', password: 'live-pass', totp: '' }, undefined);
    expectShape(reply, { requires_2fa: 'boolean', mode: 'text', account_id: 'text', read_only: 'boolean', user: 'record', tokens: 'record' }, 'login');
    expectShape((reply as Record<string, unknown>).user, { first_name: 'text', last_name: 'text', email: 'text' }, 'login.user');
    expectShape((reply as Record<string, unknown>).tokens, { access_token: 'text' }, 'login.tokens');

    const instruments = (await get('/api/v1/market/instruments', undefined)) as { symbol: string }[];
    each(instruments, INSTRUMENT, 'instruments', 20);
    const ticks = (await get('/api/v1/market/ticks')) as Record<string, unknown>;
    expect(Object.keys(ticks).sort()).toEqual(instruments.map((i) => i.symbol).sort());
    for (const [symbol, quote] of Object.entries(ticks)) expectShape(quote, QUOTE, `ticks.${symbol}`);
    each(await get('/api/v1/market/candles?symbol=XAUUSD&tf=D1&limit=5', undefined), BAR, 'candles', 5);

    // A position and a pending order, so that both kinds of the list are checked.
    await post('/api/v1/orders', { ...ORDER, price: 0 });
    await post('/api/v1/orders', { ...ORDER, type: 'LIMIT', price: 1 });
    expectShape(await get('/api/v1/account'), ACCOUNT, 'account');
    const positions = (await get('/api/v1/positions')) as { status: string }[];
    each(positions, POSITION, 'positions', 2);
    expect(positions.map((p) => p.status)).toEqual(['OPEN', expect.stringMatching(/^PENDING/)]);
    each(await get('/api/v1/history?range=3m'), DEAL, 'history', 5);

    each(await get('/api/v1/mail'), MAIL, 'mail');
    each(await get('/api/v1/notifications'), NOTIFICATION, 'notifications');
    each(await get('/api/v1/calendar', undefined), EVENT, 'calendar');
    each(await get('/api/v1/news', undefined), NEWS, 'news');
    each(await get('/api/v1/analysis', undefined), ARTICLE, 'analysis');

    each(await get('/api/v1/accounts'), { account_no: 'text', type: 'text' }, 'myAccounts', 2);
    each(await get('/api/v1/accounts/readonly-password'), { account_no: 'text', type: 'text', has_readonly: 'boolean' }, 'readonlyStatus', 2);

    each(await get('/api/v1/scripts/library', undefined), SCRIPT, 'library');
    const saved = (await post('/api/v1/scripts', { name: 'Close', source: RUN.source })) as { id: unknown };
    expectShape(saved, { id: 'text' }, 'saveScript');
    each(await get('/api/v1/scripts'), { ...SCRIPT, id: 'text' }, 'scripts');
    expectShape(await post('/api/v1/scripts/run', RUN), STUDY, 'runScript');
    const strategy = (await get('/api/v1/scripts/library', undefined)) as { name: string; source: string; kind: string }[];
    const lib = strategy.find((s) => s.kind === 'strategy');
    expect(lib).toBeDefined();
    const backtest = (await post('/api/v1/scripts/run', { ...RUN, source: lib?.source })) as Record<string, unknown>;
    expectShape(backtest.summary, { net_profit: 'number', trades: 'integer', win_rate: 'number', max_drawdown: 'number', open_lots: 'number', open_pnl: 'number' }, 'summary');
    const stored = (await post('/api/v1/scripts', { name: lib?.name, source: lib?.source })) as { id: string };
    const bot = (await post('/api/v1/bots', { script_id: stored.id, symbol: 'EURUSD', tf: 'H1', lots: 0.1 })) as { id: string };
    expectShape(bot, { id: 'text' }, 'createBot');
    each(await get('/api/v1/bots'), BOT, 'bots');
    await post('/api/v1/bots/state', { id: bot.id, active: true });
    each(await get(`/api/v1/bots/logs?id=${bot.id}`), { at: 'text', message: 'text' }, 'botLogs');

    each(await get('/api/v1/copy/strategies', undefined), STRATEGY, 'copyStrategies');
    await post('/api/v1/copy/follow', { strategy_id: 'st-101', account_no: '20001', multiplier: 1.5 });
    each(await get('/api/v1/copy/following'), SUBSCRIPTION, 'copyFollowing');
    const applied = await post('/api/v1/copy/provider/register', { account_no: '20001', name: 'Lee Swing', description: '', profit_share: 20, min_deposit: 100 });
    expectShape(applied, { message: 'text' }, 'applyProvider');
    each(await get('/api/v1/copy/my-strategies'), PROVIDER, 'myStrategies');
    expectShape(await post('/api/v1/accounts/readonly-password', { account_no: '20001', current_password: 'live-pass', password: 'view-again' }), { message: 'text' }, 'setReadonlyPassword');
    expect(await post('/api/v1/account/password', { account_no: '20001', new_password: 'live-pass-2' })).toEqual({ message: 'password updated' });
  });
});

describe('what each login sees of experts and copy trading', () => {
  // 10001 (demo) and 20001 (live) belong to one client, 20002 to another. The client's master logins made an
  // expert on each of its accounts, copy st-101 into 20001 and applied to list 20001 as a strategy.
  async function tradeOnBothAccounts() {
    const strategy = (await call({ method: 'GET', path: '/api/v1/scripts/library' })).json?.data as { name: string; source: string; kind: string }[];
    const lib = strategy.find((s) => s.kind === 'strategy');
    const post = async (path: string, body: Record<string, unknown>, token: string) => {
      const reply = await call({ method: 'POST', path, body }, token);
      expect(reply.status, `${path} ${JSON.stringify(reply.json)}`).toBe(200);
      return reply.json?.data as { id: string };
    };
    const live = await login('20001', 'live-pass');
    const demo = await login('10001', 'demo-pass');
    const script = await post('/api/v1/scripts', { name: lib?.name, source: lib?.source }, live);
    const liveBot = await post('/api/v1/bots', { script_id: script.id, symbol: 'EURUSD', tf: 'H1', lots: 0.1 }, live);
    const demoBot = await post('/api/v1/bots', { script_id: script.id, symbol: 'GBPUSD', tf: 'M5', lots: 0.2 }, demo);
    await post('/api/v1/copy/follow', { strategy_id: 'st-101', account_no: '20001', multiplier: 2 }, live);
    await post('/api/v1/copy/provider/register', { account_no: '20001', name: 'Lee Swing', description: '', profit_share: 20, min_deposit: 0 }, live);
    return { script: script.id, bots: { '20001': liveBot.id, '10001': demoBot.id } as Record<string, string> };
  }

  it.each([
    // login, password, accounts of the experts it lists, of the subscriptions, of the provider strategies
    ['an investor login of 10001', '10001', 'demo-view', ['10001'], [], []],
    ['an investor login of 20001', '20001', 'live-view', ['20001'], ['20001'], ['20001']],
    ['a master login of 10001', '10001', 'demo-pass', ['20001', '10001'], ['20001'], ['20001']],
    ['a master login of 20001', '20001', 'live-pass', ['20001', '10001'], ['20001'], ['20001']],
    ['an investor login of another client', '20002', 'totp-view', [], [], ['20002']],
    ['a master login of another client', '20002', 'totp-pass', [], [], ['20002']],
  ])('%s sees the experts, logs and subscriptions of its accounts only', async (_who, account, password, botAccounts, copyAccounts, providerAccounts) => {
    const made = await tradeOnBothAccounts();
    const token = await login(account, password);
    const get = (path: string) => call({ method: 'GET', path }, token);

    const bots = (await get('/api/v1/bots')).json?.data as { id: string; account_no: string }[];
    expect(bots.map((b) => [b.account_no, b.id])).toEqual(botAccounts.map((a) => [a, made.bots[a]]));
    for (const [botAccount, botId] of Object.entries(made.bots)) {
      const log = await get(`/api/v1/bots/logs?id=${botId}`);
      if (botAccounts.includes(botAccount)) {
        expect(log.status).toBe(200);
        expect((log.json?.data as { message: string }[])[0].message).toMatch(/^created on /);
      } else {
        expect(log).toEqual({ status: 400, json: { error: `Unknown bot id: ${botId}` } });
      }
    }
    const following = (await get('/api/v1/copy/following')).json?.data as { strategy_id: string; account_no: string }[];
    expect(following.map((f) => [f.strategy_id, f.account_no])).toEqual(copyAccounts.map((a) => ['st-101', a]));
    const mine = (await get('/api/v1/copy/my-strategies')).json?.data as { account_no: string }[];
    expect(mine.map((p) => p.account_no)).toEqual(providerAccounts);
    // Saved scripts belong to the person: every login of the client sees them (the Navigator lists them).
    const scripts = (await get('/api/v1/scripts')).json?.data as { id: string }[];
    expect(scripts.map((s) => s.id)).toEqual(account === '20002' ? [] : [made.script]);
  });

  it.each([
    ['/api/v1/bots/state', (bot: string) => ({ id: bot, active: true })],
    ['/api/v1/bots/delete', (bot: string) => ({ id: bot })],
    ['/api/v1/copy/unfollow', () => ({ strategy_id: 'st-101' })],
  ])('refuses %s for the other account of its client to an investor login, and changes nothing', async (path, body) => {
    const made = await tradeOnBothAccounts();
    const investor = await login('10001', 'demo-view');
    const reply = await call({ method: 'POST', path, body: body(made.bots['20001']) }, investor);
    expect(reply.status).toBe(403);
    const master = await login('20001', 'live-pass');
    const bots = (await call({ method: 'GET', path: '/api/v1/bots' }, master)).json?.data as { id: string; active: boolean }[];
    expect(bots.map((b) => [b.id, b.active])).toEqual([[made.bots['20001'], false], [made.bots['10001'], false]]);
    expect((await call({ method: 'GET', path: '/api/v1/copy/following' }, master)).json?.data).toHaveLength(1);
  });
});

describe('absurd prices over the wire', () => {
  it.each([
    ['a buy with take profit 1e308', '/api/v1/orders', { ...ORDER, tp: 1e308 }],
    ['a buy stop at 1e308', '/api/v1/orders', { ...ORDER, type: 'STOP', price: 1e308 }],
    ['a sell with stop loss 1.7e308', '/api/v1/orders', { ...ORDER, side: 'SELL', sl: 1.7e308 }],
    ['a take profit moved to 1e308', '/api/v1/orders/modify', { sl: 0, tp: 1e308 }],
    ['a stop loss moved to 1.7e308', '/api/v1/orders/modify', { sl: 1.7e308, tp: 0 }],
  ])('refuse %s with 400, and the positions keep numbers only', async (_name, path, body) => {
    const token = await login('10001', 'demo-pass');
    const placed = await call({ method: 'POST', path: '/api/v1/orders', body: ORDER }, token);
    const orderId = (placed.json?.data as { id: string }).id;
    const reply = await call({ method: 'POST', path, body: { ...body, order_id: orderId } }, token);
    expect(reply.status).toBe(400);
    expect(String(reply.json?.error)).toMatch(/^Invalid (price|stop loss|take profit): [\d.e+]+ is out of range for EURUSD \(/);
    const positions = (await call({ method: 'GET', path: '/api/v1/positions' }, token)).json?.data as Record<string, unknown>[];
    expect(positions).toEqual([expect.objectContaining({ id: orderId, sl: 0, tp: 0 })]);
    for (const field of ['open_price', 'current_price', 'sl', 'tp', 'lots']) expect(typeof positions[0][field]).toBe('number');
  });
});
