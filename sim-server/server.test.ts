import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { WebSocket } from 'ws';
import { tokenFingerprint } from './eventLog';
import { MAX_BODY_BYTES, startSimServer, type SimServer } from './server';
import { base32Decode, totpAt } from './totp';

let sim: SimServer;
let plain: SimServer;

async function call(method: string, path: string, body?: unknown, token?: string, raw?: string) {
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (body !== undefined || raw !== undefined) headers['Content-Type'] = 'application/json';
  if (token) headers.Authorization = `Bearer ${token}`;
  const reply = await fetch(sim.url + path, { method, headers, body: raw ?? (body === undefined ? undefined : JSON.stringify(body)) });
  const text = await reply.text();
  return { status: reply.status, json: text ? JSON.parse(text) : null, headers: reply.headers };
}

async function login(account: string, password: string): Promise<string> {
  const totp = account === '20002' ? totpAt(base32Decode('JBSWY3DPEHPK3PXP') as Buffer, Date.now()) : '';
  const reply = await call('POST', '/api/v1/auth/login', { login: account, email: account, password, totp });
  expect(reply.status).toBe(200);
  return reply.json.data.tokens.access_token as string;
}

function openStream(): Promise<{ ws: WebSocket; frames: Record<string, unknown>[] }> {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(sim.url.replace('http', 'ws') + '/ws');
    const frames: Record<string, unknown>[] = [];
    ws.on('message', (data) => frames.push(JSON.parse(data.toString())));
    ws.on('open', () => resolve({ ws, frames }));
    ws.on('error', reject);
  });
}

/** Waits until the check holds, running `look` (when given) before each check. */
const until = async (check: () => boolean, ms = 2000, look?: () => Promise<unknown>) => {
  const end = Date.now() + ms;
  for (;;) {
    await look?.();
    if (check()) return;
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 10));
  }
};

beforeAll(async () => {
  const web = mkdtempSync(join(tmpdir(), 'sim-web-'));
  mkdirSync(join(web, 'assets'));
  writeFileSync(join(web, 'index.html'), '<!doctype html><title>Quorvex</title>');
  writeFileSync(join(web, 'assets', 'app.js'), 'console.log(1)');
  writeFileSync(join(web, 'logo.svg'), '<svg xmlns="http://www.w3.org/2000/svg"/>');
  writeFileSync(join(tmpdir(), 'sim-secret.txt'), 'secret');
  sim = await startSimServer({ port: 0, testApi: true, seed: 7, webDir: web, walk: false });
  plain = await startSimServer({ port: 0, walk: false });
});

afterAll(async () => {
  await sim?.close();
  await plain?.close();
});

beforeEach(async () => {
  await call('POST', '/__sim/reset');
});

describe('protocol basics', () => {
  it('answers a CORS preflight for any origin with the bearer and JSON headers allowed', async () => {
    const reply = await fetch(sim.url + '/api/v1/orders', {
      method: 'OPTIONS',
      headers: { Origin: 'http://elsewhere.example', 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'authorization,content-type' },
    });
    expect(reply.status).toBe(204);
    expect(reply.headers.get('access-control-allow-origin')).toBe('*');
    expect(reply.headers.get('access-control-allow-headers')).toMatch(/Authorization/);
    expect(reply.headers.get('access-control-allow-headers')).toMatch(/Content-Type/);
    const get = await call('GET', '/api/v1/market/instruments');
    expect(get.headers.get('access-control-allow-origin')).toBe('*');
    expect(get.json.data.length).toBeGreaterThanOrEqual(20);
  });

  it.each([
    ['401 without a token', 'GET', '/api/v1/account', undefined, 401],
    ['400 on bad input', 'POST', '/api/v1/auth/login', '{"login":', 400],
    ['401 on wrong credentials', 'POST', '/api/v1/auth/login', '{"login":"10001","password":"nope"}', 401],
    ['404 on an unknown operation', 'GET', '/api/v1/nothing', undefined, 404],
    ['405 on a wrong method', 'GET', '/api/v1/orders', undefined, 405],
  ])('lets a page of another origin read the error text of a %s', async (_name, method, path, raw, status) => {
    const reply = await fetch(sim.url + path, {
      method,
      headers: { Origin: 'http://elsewhere.example', ...(raw ? { 'Content-Type': 'application/json' } : {}) },
      body: raw,
    });
    expect(reply.status).toBe(status);
    expect(reply.headers.get('access-control-allow-origin')).toBe('*');
    expect(typeof ((await reply.json()) as { error: unknown }).error).toBe('string');
  });

  it('wraps replies in data and failures in error, with 404 and 405 for unknown routes', async () => {
    expect((await call('GET', '/api/v1/nothing')).status).toBe(404);
    expect((await call('GET', '/api/v1/nothing')).json.error).toMatch(/Unknown operation/);
    expect((await call('GET', '/api/v1/orders')).status).toBe(405);
    expect((await call('GET', '/elsewhere')).status).toBe(404);
  });

  it.each([
    ['GET', '/api/v1/account'],
    ['GET', '/api/v1/market/ticks'],
    ['GET', '/api/v1/positions'],
    ['POST', '/api/v1/orders'],
    ['GET', '/api/v1/bots'],
  ])('refuses %s %s without a token or with an unknown one (401)', async (method, path) => {
    const body = method === 'POST' ? {} : undefined;
    expect((await call(method, path, body)).status).toBe(401);
    expect((await call(method, path, body, 'made-up')).status).toBe(401);
  });

  it('lets public routes through whatever token is sent', async () => {
    const reply = await call('GET', '/api/v1/market/candles?symbol=EURUSD&tf=M5&limit=3', undefined, 'made-up');
    expect(reply.status).toBe(200);
    expect(reply.json.data).toHaveLength(3);
  });

  it('expires every token on request: the next call gets 401', async () => {
    const token = await login('10001', 'demo-pass');
    expect((await call('GET', '/api/v1/account', undefined, token)).status).toBe(200);
    await call('POST', '/__sim/expire-tokens');
    expect((await call('GET', '/api/v1/account', undefined, token)).status).toBe(401);
  });
});

describe('login over HTTP', () => {
  const code = (offsetSeconds: number) => totpAt(base32Decode('JBSWY3DPEHPK3PXP') as Buffer, Date.now() + offsetSeconds * 1000);
  it.each([
    ['a wrong password', '10001', 'demo-passs', () => '', 401, { error: 'Invalid credentials' }],
    ['an unknown account', '30001', 'demo-pass', () => '', 401, { error: 'Invalid credentials' }],
    ['another account\'s password', '20001', 'demo-pass', () => '', 401, { error: 'Invalid credentials' }],
    ['the authenticator account without a code', '20002', 'totp-pass', () => '', 200, { data: { requires_2fa: true } }],
    ['a wrong password and no code', '20002', 'wrong-pass', () => '', 401, { error: 'Invalid credentials' }],
    ['a code two steps off', '20002', 'totp-pass', () => code(-75), 401, { error: 'Invalid authenticator code' }],
    ['the code of the step before', '20002', 'totp-pass', () => code(-30), 200, { data: expect.objectContaining({ account_id: '20002', read_only: false }) }],
    ['the code of the step after', '20002', 'totp-view', () => code(30), 200, { data: expect.objectContaining({ account_id: '20002', read_only: true }) }],
  ])('answers %s', async (_name, account, password, totp, status, reply) => {
    const answer = await call('POST', '/api/v1/auth/login', { login: account, email: account, password, totp: totp() });
    expect(answer.status).toBe(status);
    expect(answer.json).toEqual(reply);
  });
});

describe('read-only logins', () => {
  it.each([
    ['/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 0, sl: 0, tp: 0 }],
    ['/api/v1/orders/close', { order_id: 'x' }],
    ['/api/v1/orders/cancel', { order_id: 'x' }],
    ['/api/v1/orders/modify', { order_id: 'x', trailing: 20 }],
    ['/api/v1/accounts/readonly-password', { account_no: '10001', current_password: 'demo-pass', password: 'abcdefg' }],
    ['/api/v1/account/password', { account_no: '10001', new_password: 'abcdefg' }],
    ['/api/v1/scripts', { name: 'x', source: 'y' }],
    ['/api/v1/copy/provider/pause', { strategy_id: 'x', active: false }],
  ])('get 403 with a clear text on POST %s', async (path, body) => {
    const token = await login('10001', 'demo-view');
    const reply = await call('POST', path, body, token);
    expect(reply.status).toBe(403);
    expect(reply.json.error).toMatch(/read-only/);
  });

  it('may still read the account and run scripts', async () => {
    const token = await login('10001', 'demo-view');
    expect((await call('GET', '/api/v1/account', undefined, token)).status).toBe(200);
    const run = await call('POST', '/api/v1/scripts/run', { source: '//@version=5\nindicator("X")\nplot(close)\n', symbol: 'EURUSD', tf: 'H1', limit: 50, inputs: {} }, token);
    expect(run.status).toBe(200);
  });
});

describe('bad input', () => {
  it('answers a burst of malformed requests with 400 and leaves the account untouched', async () => {
    const token = await login('10001', 'demo-pass');
    const before = (await call('GET', '/api/v1/account', undefined, token)).json.data;
    const cases: [string, unknown, string?][] = [
      ['/api/v1/orders', undefined, '{"symbol": "EURUSD", '],
      ['/api/v1/orders', undefined, '[1,2,3]'],
      ['/api/v1/orders', undefined, 'null'],
      ['/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: '1' }],
      ['/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET' }],
      ['/api/v1/orders', { symbol: 'NOPE', side: 'BUY', type: 'MARKET', lots: 1 }],
      ['/api/v1/orders', { symbol: 'EURUSD', side: 'UP', type: 'MARKET', lots: 1 }],
      ['/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.001 }],
      ['/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 1e308 }],
      ['/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 1, sl: 'low' }],
      ['/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 1, trailing: -5 }],
      ['/api/v1/orders/close', { order_id: 'missing' }],
      ['/api/v1/orders/close', { order_id: { $ne: 1 } }],
      ['/api/v1/orders/cancel', {}],
      ['/api/v1/orders/modify', { order_id: 'missing', sl: 1 }],
      ['/api/v1/messages/read', { message_id: 'missing' }],
      ['/api/v1/bots/state', { id: 'missing', active: 'yes' }],
      ['/api/v1/copy/follow', { strategy_id: 'st-101', account_no: '20001', multiplier: 'x' }],
    ];
    for (const [path, body, raw] of cases) {
      const reply = await call('POST', path, body, token, raw);
      expect(reply.status, `${path} ${raw ?? JSON.stringify(body)}`).toBe(400);
      expect(typeof reply.json.error).toBe('string');
    }
    const huge = await call('POST', '/api/v1/orders', undefined, token, JSON.stringify({ pad: 'x'.repeat(MAX_BODY_BYTES) }));
    expect(huge.status).toBe(400);
    expect(huge.json.error).toMatch(/too large/);
    for (const query of ['symbol=EURUSD&tf=M2', 'symbol=NOPE&tf=M1', 'tf=M1', 'symbol=EURUSD&tf=M1&limit=abc', 'symbol=EURUSD&tf=M1&limit=0', 'symbol=EURUSD&tf=M1&before=yesterday']) {
      expect((await call('GET', `/api/v1/market/candles?${query}`)).status, query).toBe(400);
    }
    expect((await call('GET', '/api/v1/history?range=year', undefined, token)).status).toBe(400);
    const after = (await call('GET', '/api/v1/account', undefined, token)).json.data;
    expect(after).toEqual(before);
    expect((await call('GET', '/api/v1/positions', undefined, token)).json.data).toEqual([]);
  });
});

describe('trading over HTTP and the stream', () => {
  it('shows the fresh price on the stream before refusing a stale market order with 409', async () => {
    const token = await login('10001', 'demo-pass');
    const { ws, frames } = await openStream();
    ws.send(JSON.stringify({ type: 'auth', token }));
    ws.send(JSON.stringify({ type: 'subscribe_all' }));
    await until(() => frames.some((f) => f.type === 'tick' && f.symbol === 'EURUSD'));
    await call('POST', '/__sim/tick', { symbol: 'EURUSD', bid: 1.2, ask: 1.2001, push: false });
    frames.length = 0;
    const reply = await call('POST', '/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 1.1, sl: 0, tp: 0 }, token);
    expect(reply.status).toBe(409);
    expect(reply.json.error).toMatch(/Requote/);
    expect(frames).toContainEqual(expect.objectContaining({ type: 'tick', symbol: 'EURUSD', payload: expect.objectContaining({ bid: 1.2, ask: 1.2001 }) }));
    const retry = await call('POST', '/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 1.2001, sl: 0, tp: 0 }, token);
    expect(retry.status).toBe(200);
    ws.close();
  });

  it('answers ping with pong, ignores unreadable frames, and pushes test ticks with the frame shape the client reads', async () => {
    const { ws, frames } = await openStream();
    ws.send('not json');
    ws.send(JSON.stringify({ type: 'mystery' }));
    ws.send(JSON.stringify({ type: 'ping' }));
    await until(() => frames.some((f) => f.type === 'pong'));
    ws.send(JSON.stringify({ type: 'subscribe_all' }));
    await until(() => frames.filter((f) => f.type === 'tick').length >= 20);
    frames.length = 0;
    await call('POST', '/__sim/tick', { symbol: 'XAUUSD', bid: 2400.5, ask: 2400.8 });
    await until(() => frames.length > 0);
    expect(frames[0]).toEqual({ type: 'tick', symbol: 'XAUUSD', payload: { symbol: 'XAUUSD', bid: 2400.5, ask: 2400.8, timestamp: expect.any(Number) } });
    ws.close();
  });

  it('shows a pushed price in the newest bar of every timeframe', async () => {
    await call('POST', '/__sim/tick', { symbol: 'GBPUSD', bid: 1.3123, ask: 1.3125 });
    for (const tf of ['M1', 'H4', 'MN']) {
      const bars = (await call('GET', `/api/v1/market/candles?symbol=GBPUSD&tf=${tf}&limit=2`)).json.data;
      expect(bars.at(-1).c, tf).toBe(1.3123);
      expect(bars.at(-1).h).toBeGreaterThanOrEqual(1.3123);
    }
  });

  it('closes every stream connection on drop-stream', async () => {
    const { ws } = await openStream();
    const closed = new Promise((r) => ws.on('close', r));
    await call('POST', '/__sim/drop-stream');
    await closed;
  });

  it('runs a position through modify, trailing and close, and lists the deal in history', async () => {
    const token = await login('10001', 'demo-pass');
    await call('POST', '/__sim/tick', { symbol: 'EURUSD', bid: 1.1, ask: 1.1001 });
    await call('POST', '/api/v1/orders', { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 1, price: 1.1001, sl: 0, tp: 0 }, token);
    const [position] = (await call('GET', '/api/v1/positions', undefined, token)).json.data;
    expect(position).toMatchObject({ symbol: 'EURUSD', side: 'BUY', status: 'OPEN', open_price: 1.1001, contract_size: 100000 });
    expect((await call('POST', '/api/v1/orders/modify', { order_id: position.id, sl: 1.09, tp: 1.12 }, token)).status).toBe(200);
    expect((await call('POST', '/api/v1/orders/modify', { order_id: position.id, trailing: 30 }, token)).status).toBe(200);
    expect((await call('GET', '/api/v1/positions', undefined, token)).json.data[0]).toMatchObject({ sl: 1.09, tp: 1.12, trailing: 30 });
    await call('POST', '/__sim/tick', { symbol: 'EURUSD', bid: 1.1051, ask: 1.1052 });
    expect((await call('POST', '/api/v1/orders/close', { order_id: position.id, price: 1.1051 }, token)).status).toBe(200);
    const account = (await call('GET', '/api/v1/account', undefined, token)).json.data;
    expect(account).toMatchObject({ balance: 10500, equity: 10500, used_margin: 0, currency: 'USD' });
    const history = (await call('GET', '/api/v1/history?range=month', undefined, token)).json.data;
    expect(history).toEqual([expect.objectContaining({ id: position.id, pnl: 500, close_price: 1.1051 })]);
  });
});

describe('information, scripts and copy trading', () => {
  it('serves the calendar of the current week, news and analysis publicly', async () => {
    const events = (await call('GET', '/api/v1/calendar')).json.data as Record<string, string>[];
    expect(events.length).toBeGreaterThanOrEqual(14);
    const times = events.map((e) => Date.parse(e.time));
    expect(Math.max(...times) - Math.min(...times)).toBeLessThan(7 * 86400000);
    expect(events[0]).toEqual(expect.objectContaining({ country: expect.any(String), impact: expect.stringMatching(/^(High|Medium|Low)$/), title: expect.any(String) }));
    expect((await call('GET', '/api/v1/news')).json.data[0]).toEqual(expect.objectContaining({ id: expect.any(String), title: expect.any(String), body: expect.any(String), time: expect.any(String) }));
    expect((await call('GET', '/api/v1/analysis')).json.data.some((a: Record<string, unknown>) => a.symbol === 'XAUUSD' && a.signal)).toBe(true);
  });

  it('keeps mail read once marked, per account', async () => {
    const token = await login('10001', 'demo-pass');
    const mail = (await call('GET', '/api/v1/mail', undefined, token)).json.data as Record<string, string>[];
    const notes = (await call('GET', '/api/v1/notifications', undefined, token)).json.data as Record<string, string>[];
    expect(notes[0]).toEqual(expect.objectContaining({ title: expect.any(String), created_at: expect.any(String) }));
    const unread = mail.find((m) => !m.read_at)!;
    expect((await call('POST', '/api/v1/messages/read', { message_id: unread.id }, token)).status).toBe(200);
    const again = (await call('GET', '/api/v1/mail', undefined, token)).json.data as Record<string, string>[];
    expect(again.find((m) => m.id === unread.id)?.read_at).not.toBe('');
    expect((await call('POST', '/api/v1/messages/read', { message_id: '20001-m2' }, token)).status).toBe(400);
  });

  it('stores, runs and deletes scripts, and manages experts of strategies only', async () => {
    const token = await login('20001', 'live-pass');
    const source = '//@version=5\nstrategy("Mine")\nif close > open\n    strategy.entry("L", strategy.long)\n';
    const { id } = (await call('POST', '/api/v1/scripts', { name: ' Mine ', source }, token)).json.data;
    expect((await call('GET', '/api/v1/scripts', undefined, await login('10001', 'demo-pass'))).json.data).toEqual([
      expect.objectContaining({ id, name: 'Mine', kind: 'strategy' }),
    ]);
    const run = (await call('POST', '/api/v1/scripts/run', { source, symbol: 'EURUSD', tf: 'M5', limit: 200, inputs: {} }, token)).json.data;
    expect(run).toMatchObject({ kind: 'strategy', title: 'Mine' });
    expect(run.times).toHaveLength(200);
    const bot = (await call('POST', '/api/v1/bots', { script_id: id, symbol: 'EURUSD', tf: 'M5', lots: 0.05 }, token)).json.data;
    expect((await call('POST', '/api/v1/bots/state', { id: bot.id, active: true }, token)).status).toBe(200);
    expect((await call('GET', '/api/v1/bots', undefined, token)).json.data).toEqual([
      expect.objectContaining({ id: bot.id, script: 'Mine', symbol: 'EURUSD', tf: 'M5', lots: 0.05, account_no: '20001', active: true, trades: 0, in_position: false }),
    ]);
    const logs = (await call('GET', `/api/v1/bots/logs?id=${bot.id}`, undefined, token)).json.data;
    expect(logs.map((l: { message: string }) => l.message)).toEqual(['created on EURUSD,M5 with 0.05 lots', 'started']);
    const indicator = (await call('POST', '/api/v1/scripts', { name: 'Ind', source: '//@version=5\nindicator("I")\nplot(close)\n' }, token)).json.data;
    expect((await call('POST', '/api/v1/bots', { script_id: indicator.id, symbol: 'EURUSD', tf: 'M5', lots: 0.05 }, token)).status).toBe(400);
    expect((await call('POST', '/api/v1/scripts/delete', { id }, token)).status).toBe(200);
    expect((await call('GET', '/api/v1/bots', undefined, token)).json.data).toEqual([]);
    expect((await call('GET', '/api/v1/scripts/library')).json.data.some((s: { name: string }) => s.name.endsWith(' (strategy)'))).toBe(true);
  });

  it('follows and unfollows strategies from live accounts only, and lets a provider pause', async () => {
    const live = await login('20001', 'live-pass');
    expect((await call('POST', '/api/v1/copy/follow', { strategy_id: 'st-101', account_no: '10001', multiplier: 1 }, live)).status).toBe(400);
    expect((await call('POST', '/api/v1/copy/follow', { strategy_id: 'st-101', account_no: '20002', multiplier: 1 }, live)).status).toBe(403);
    expect((await call('POST', '/api/v1/copy/follow', { strategy_id: 'st-101', account_no: '20001', multiplier: 1.5 }, live)).status).toBe(200);
    expect((await call('GET', '/api/v1/copy/following', undefined, live)).json.data).toEqual([
      expect.objectContaining({ strategy_id: 'st-101', name: 'Steady Majors', account_no: '20001', multiplier: 1.5, created_at: expect.any(String) }),
    ]);
    expect((await call('POST', '/api/v1/copy/unfollow', { strategy_id: 'st-101' }, live)).status).toBe(200);
    expect((await call('POST', '/api/v1/copy/unfollow', { strategy_id: 'st-101' }, live)).status).toBe(400);

    const applied = await call('POST', '/api/v1/copy/provider/register', { account_no: '20001', name: ' Lee Swing ', description: 'd', profit_share: 20, min_deposit: 100 }, live);
    expect(applied.json.data.message).toBe('Your strategy was sent for review.');
    expect((await call('GET', '/api/v1/copy/my-strategies', undefined, live)).json.data).toEqual([
      expect.objectContaining({ account_no: '20001', name: 'Lee Swing', status: 'pending', is_active: false }),
    ]);
    const tara = (await call('GET', '/api/v1/copy/my-strategies', undefined, await login('20002', 'totp-view'))).json.data;
    expect(tara).toEqual([expect.objectContaining({ id: 'st-103', status: 'approved', is_active: true })]);
    const taraToken = await login('20002', 'totp-pass');
    expect((await call('POST', '/api/v1/copy/provider/pause', { strategy_id: 'st-103', active: false }, taraToken)).status).toBe(200);
    expect((await call('GET', '/api/v1/copy/my-strategies', undefined, taraToken)).json.data[0].is_active).toBe(false);
    expect((await call('POST', '/api/v1/copy/provider/pause', { strategy_id: 'st-103', active: true }, live)).status).toBe(400);
  });
});

describe('test controls', () => {
  it('forces the next replies of a route, then lets it answer again', async () => {
    await call('POST', '/__sim/fail', { path: '/api/v1/market/instruments', status: 502, body: '<html>bad gateway</html>', times: 2 });
    const first = await fetch(sim.url + '/api/v1/market/instruments?x=1');
    expect(first.status).toBe(502);
    expect(await first.text()).toBe('<html>bad gateway</html>');
    expect((await fetch(sim.url + '/api/v1/market/instruments')).status).toBe(502);
    expect((await call('GET', '/api/v1/market/instruments')).status).toBe(200);
    await call('POST', '/__sim/fail', { path: '/api/v1/news', delay_ms: 150 });
    const start = Date.now();
    expect((await call('GET', '/api/v1/news')).status).toBe(200);
    expect(Date.now() - start).toBeGreaterThanOrEqual(140);
  });

  it('drops the history of a known symbol, which then pages from its first live bar', async () => {
    expect((await call('POST', '/__sim/drop-history', { symbol: 'gbpusd' })).json.data).toEqual({ symbol: 'GBPUSD' });
    expect((await call('POST', '/__sim/drop-history', { symbol: 'NOPE' })).json).toEqual({ error: 'Unknown symbol: NOPE' });
    expect((await call('GET', '/api/v1/market/candles?symbol=GBPUSD&tf=M1')).json.data).toEqual([]);
    await call('POST', '/__sim/tick', { symbol: 'GBPUSD', bid: 1.3123, ask: 1.3125 });
    expect((await call('GET', '/api/v1/market/candles?symbol=GBPUSD&tf=H1')).json.data).toEqual([
      expect.objectContaining({ o: 1.3123, h: 1.3123, l: 1.3123, c: 1.3123, v: 1 }),
    ]);
    expect((await call('GET', '/api/v1/market/candles?symbol=EURUSD&tf=M1&limit=3')).json.data).toHaveLength(3);
  });

  it('opens positions for an account past what a client may open, and lists them on its positions route', async () => {
    const token = await login('10001', 'demo-pass');
    expect((await call('POST', '/__sim/positions', { account: '10001', count: 600 })).json.data).toEqual({ opened: 600 });
    const positions = (await call('GET', '/api/v1/positions', undefined, token)).json.data as Record<string, unknown>[];
    expect(positions).toHaveLength(600);
    expect(positions[0]).toMatchObject({ status: 'OPEN', type: 'MARKET', lots: 0.01 });
    expect((await call('POST', '/__sim/positions', { account: '10001', count: 2, lots: 0.5 })).status).toBe(200);
    expect((await call('GET', '/api/v1/positions', undefined, token)).json.data.at(-1)).toMatchObject({ lots: 0.5 });
  });

  it.each([
    [{ account: '99999', count: 1 }, 'Unknown account: 99999'],
    [{ account: 10001, count: 1 }, 'Unknown account: 10001'],
    [{ account: '10001', count: 0 }, 'count must be a whole number from 1 to 10000'],
    [{ account: '10001', count: 1.5 }, 'count must be a whole number from 1 to 10000'],
    [{ account: '10001', count: 10001 }, 'count must be a whole number from 1 to 10000'],
    [{ account: '10001', count: 1, lots: '1' }, 'lots must be a number'],
    [{ account: '10001', count: 1, lots: 0.001 }, 'lots must be between 0.01 and 100'],
  ])('refuses to open positions for %j and opens none', async (body, message) => {
    const reply = await call('POST', '/__sim/positions', body);
    expect([reply.status, reply.json.error]).toEqual([400, message]);
    expect((await call('GET', '/api/v1/positions', undefined, await login('10001', 'demo-pass'))).json.data).toEqual([]);
  });

  it('logs requests with headers and bodies, and stream frames', async () => {
    await call('POST', '/api/v1/auth/login', { login: '10001', email: '10001', password: 'demo-pass', totp: '' });
    const { ws, frames } = await openStream();
    ws.send(JSON.stringify({ type: 'ping' }));
    await until(() => frames.length > 0);
    ws.close();
    const log = (await call('GET', '/__sim/log')).json.data as Record<string, unknown>[];
    const loginEntry = log.find((e) => e.kind === 'http' && e.path === '/api/v1/auth/login');
    expect(loginEntry).toMatchObject({ method: 'POST', status: 200, headers: expect.objectContaining({ 'content-type': 'application/json' }) });
    expect(JSON.parse(loginEntry?.body as string)).toMatchObject({ login: '10001' });
    expect(log).toContainEqual(expect.objectContaining({ kind: 'ws-in', frame: '{"type":"ping"}' }));
    expect(log).toContainEqual(expect.objectContaining({ kind: 'ws-out', frame: '{"type":"pong"}' }));
  });

  it('restores passwords, balances and prices on reset', async () => {
    const token = await login('10001', 'demo-pass');
    await call('POST', '/api/v1/account/password', { account_no: '10001', new_password: 'changed-1' }, token);
    expect((await call('POST', '/api/v1/auth/login', { login: '10001', password: 'demo-pass' })).status).toBe(401);
    await call('POST', '/__sim/tick', { symbol: 'EURUSD', bid: 1.3, ask: 1.3001 });
    await call('POST', '/__sim/reset');
    await login('10001', 'demo-pass');
    const ticks = (await call('GET', '/api/v1/market/ticks', undefined, await login('10001', 'demo-pass'))).json.data;
    expect(ticks.EURUSD.bid).toBeLessThan(1.2);
  });

  it.each([
    ['a preflight', 'OPTIONS', 'reset', { 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'content-type' }],
    ['the log', 'GET', 'log', {}],
    ['a control', 'POST', 'pause', { 'Content-Type': 'application/json' }],
    ['an unknown control', 'POST', 'nothing', {}],
  ])('gives a web page no CORS headers for %s', async (_name, method, name, headers) => {
    const reply = await fetch(`${sim.url}/__sim/${name}`, {
      method,
      headers: { Origin: 'http://elsewhere.example', ...headers },
      body: method === 'POST' ? JSON.stringify({ paused: false }) : undefined,
    });
    expect([...reply.headers.keys()].filter((h) => h.startsWith('access-control-'))).toEqual([]);
    expect(reply.status).not.toBe(204);
  });

  it('logs no password, code or working token', async () => {
    const token = await login('10001', 'demo-pass');
    const change = { account_no: '10001', current_password: 'demo-pass', password: 'viewer-9' };
    expect((await call('POST', '/api/v1/accounts/readonly-password', change, token)).status).toBe(200);
    const { ws, frames } = await openStream();
    ws.send(JSON.stringify({ type: 'auth', token }));
    ws.send(JSON.stringify({ type: 'ping' }));
    await until(() => frames.some((f) => f.type === 'pong'));
    ws.close();
    const text = JSON.stringify((await call('GET', '/__sim/log')).json.data);
    for (const secret of [token, 'demo-pass', 'viewer-9']) expect(text).not.toContain(secret);
    expect(text).toContain(`Bearer ${tokenFingerprint(token)}`);
    expect(text).toContain(JSON.stringify(JSON.stringify({ type: 'auth', token: tokenFingerprint(token) })).slice(1, -1));
  });

  it.each([
    ['POST', 'tick', { symbol: 'EURUSD', bid: 2, ask: 2.0001 }],
    ['POST', 'fail', { path: '/api/v1/market/instruments', status: 500 }],
    ['POST', 'drop-history', { symbol: 'EURUSD' }],
    ['POST', 'drop-stream', {}],
    ['POST', 'expire-tokens', {}],
    ['POST', 'positions', { account: '10001', count: 1 }],
    ['POST', 'pause', { paused: true }],
    ['POST', 'reset', {}],
    ['POST', 'clock', { advance: 3_600_000 }],
    ['GET', 'log', undefined],
  ])('is absent without --test-api: %s /__sim/%s does nothing', async (method, name, body) => {
    const reply = await fetch(`${plain.url}/__sim/${name}`, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    expect(reply.status).toBe(404);
    expect(plain.sim.market.quote('EURUSD')?.bid).toBeLessThan(1.5);
    expect(plain.sim.market.paused).toBe(false);
    expect(Math.abs(plain.sim.now() - Date.now())).toBeLessThan(1000);
    expect((await fetch(`${plain.url}/api/v1/market/instruments`)).status).toBe(200);
  });
});

describe('the clock under test control', () => {
  const moveClock = async (body: unknown) => (await call('POST', '/__sim/clock', body)).json.data as { now: number; running: boolean; waiting: number };
  const tick = (bid: number) => call('POST', '/__sim/tick', { symbol: 'EURUSD', bid, ask: bid + 0.0002 });
  const bars = async (tf: string) => (await call('GET', `/api/v1/market/candles?symbol=EURUSD&tf=${tf}&limit=5`)).json.data as { time: number; o: number; c: number }[];
  /** Holds the clock 10 seconds into the next minute; returns that minute's start. */
  async function holdIntoNextMinute(): Promise<number> {
    const { now } = await moveClock({ advance: 0 });
    const minute = Math.floor(now / 60_000) * 60_000 + 60_000;
    await moveClock({ set: minute + 10_000 });
    return minute;
  }

  it.each([
    ['set to a time', (m: number) => ({ set: m + 10_000 }), (m: number) => m + 10_000, false],
    ['set to a date text', (m: number) => ({ set: new Date(m + 20_000).toISOString() }), (m: number) => m + 20_000, false],
    ['advanced', () => ({ advance: 61_000 }), (m: number) => m + 71_000, false],
  ])('stands where it was %s, and the ticks carry its time', async (_name, body, expected, running) => {
    const minute = await holdIntoNextMinute();
    expect(await moveClock(body(minute))).toEqual({ now: expected(minute), running, waiting: 0 });
    const { json } = await tick(1.2345);
    expect(json.data.timestamp).toBe(expected(minute));
  });

  it('runs on from where it stood when told, and a reset returns it to real time', async () => {
    const minute = await holdIntoNextMinute();
    const { now, running } = await moveClock({ run: true });
    expect(running).toBe(true);
    expect(now).toBeGreaterThanOrEqual(minute + 10_000);
    expect((await moveClock({})).now).toBeGreaterThanOrEqual(now);
    await moveClock({ advance: 3_600_000 });
    await call('POST', '/__sim/reset');
    const after = await moveClock({});
    expect(after.running).toBe(true);
    expect(Math.abs(after.now - Date.now())).toBeLessThan(1000);
  });

  it.each([
    [{ set: 'soon' }, 'set must be epoch milliseconds or a date text'],
    [{ set: 1000 }, /^the clock never runs back: 1000 is before the server's time \d+$/],
    [{ advance: -5 }, 'advance must be a number of milliseconds, 0 or more'],
    [{ advance: '60000' }, 'advance must be a number of milliseconds'],
    [{ set: Date.now() + 60_000, advance: 1 }, 'Give one of set, advance and run'],
    [{ run: false }, 'run must be true'],
  ])('refuses %j with 400 and keeps its time', async (body, message) => {
    const minute = await holdIntoNextMinute();
    const reply = await call('POST', '/__sim/clock', body);
    expect(reply.status).toBe(400);
    expect(reply.json.error).toMatch(message);
    expect(await moveClock({})).toEqual({ now: minute + 10_000, running: false, waiting: 0 });
  });

  it('closes a bar once when moved across its end: the next changed quote opens the next bar', async () => {
    const minute = await holdIntoNextMinute();
    await tick(1.2345);
    await moveClock({ advance: 40_000 });
    await tick(1.2347);
    expect((await bars('M1')).slice(-1)).toEqual([expect.objectContaining({ time: minute, c: 1.2347 })]);
    await moveClock({ set: minute + 60_000 });
    expect((await bars('M1')).at(-1)?.time).toBe(minute); // no quote yet: no bar
    await tick(1.2351);
    await moveClock({ advance: 30_000 });
    await tick(1.2349);
    const [closed, forming] = (await bars('M1')).slice(-2);
    expect(closed).toMatchObject({ time: minute, c: 1.2347 });
    expect(forming).toMatchObject({ time: minute + 60_000, o: 1.2347, c: 1.2349 });
    expect((await bars('H1')).at(-1)?.c).toBe(1.2349);
  });

  it('lets a running expert act at the close of a bar before the reply, and once for a step over several bars', async () => {
    const token = await login('10001', 'demo-pass');
    // Long on even minutes, short on odd ones: every evaluation of a new bar turns the position.
    const source = '//@version=5\nstrategy("Turn")\nodd = math.floor(time / 60000) % 2 == 1\nif not odd\n    strategy.entry("L", strategy.long)\nif odd\n    strategy.entry("S", strategy.short)\n';
    const script = (await call('POST', '/api/v1/scripts', { name: 'Turn', source }, token)).json.data;
    const bot = (await call('POST', '/api/v1/bots', { script_id: script.id, symbol: 'EURUSD', tf: 'M1', lots: 0.1 }, token)).json.data;
    const trades = async () => ((await call('GET', '/api/v1/bots', undefined, token)).json.data as { trades: number }[])[0].trades;
    const minute = await holdIntoNextMinute();
    await call('POST', '/api/v1/bots/state', { id: bot.id, active: true }, token);
    await tick(1.2345);
    await moveClock({ advance: 45_000 });
    expect(await trades()).toBe(0);
    await moveClock({ set: minute + 60_000 });
    expect(await trades()).toBe(1);
    await moveClock({ advance: 0 });
    await tick(1.2346);
    await moveClock({ advance: 10_000 });
    expect(await trades()).toBe(1);
    await tick(1.2347);
    await moveClock({ set: minute + 5 * 60_000 });
    expect(await trades()).toBe(2);
    const [position] = (await call('GET', '/api/v1/positions', undefined, token)).json.data;
    expect(position).toMatchObject({ comment: 'expert Turn', side: minute % 120_000 === 0 ? 'SELL' : 'BUY' });
  });

  it('answers a request held by a failure rule once the clock has moved past its delay', async () => {
    await moveClock({ advance: 0 });
    await call('POST', '/__sim/fail', { path: '/api/v1/news', delay_ms: 1_000 });
    let answered = false;
    const reply = call('GET', '/api/v1/news').then((r) => {
      answered = true;
      return r;
    });
    let waiting = 0;
    await until(() => waiting === 1, 2000, async () => (waiting = (await moveClock({})).waiting));
    expect(await moveClock({ advance: 999 })).toMatchObject({ waiting: 1 });
    expect(answered).toBe(false);
    expect(await moveClock({ advance: 1 })).toMatchObject({ waiting: 0 });
    expect((await reply).status).toBe(200);
  });
});

describe('built page', () => {
  it('serves index.html for / and files with their content types', async () => {
    const index = await fetch(sim.url + '/');
    expect(index.headers.get('content-type')).toMatch(/text\/html/);
    expect(await index.text()).toContain('Quorvex');
    expect((await fetch(sim.url + '/logo.svg')).headers.get('content-type')).toBe('image/svg+xml');
    expect((await fetch(sim.url + '/assets/app.js')).headers.get('content-type')).toMatch(/javascript/);
    expect((await fetch(sim.url + '/missing.js')).status).toBe(404);
  });

  it.each(['/../sim-secret.txt', '/%2e%2e/sim-secret.txt', '/assets/..%2f..%2fsim-secret.txt', '/%E0%A4%A', '/..%5csim-secret.txt'])(
    'never reads outside the page folder: %s',
    async (path) => {
      // Sent raw: fetch would normalise the dots away before they reach the server.
      const status = await new Promise<number>((resolve, reject) => {
        const url = new URL(sim.url);
        const req = request({ host: url.hostname, port: url.port, path, method: 'GET' }, (res) => {
          res.resume();
          resolve(res.statusCode ?? 0);
        });
        req.on('error', reject);
        req.end();
      });
      expect([400, 404]).toContain(status);
    },
  );
});
