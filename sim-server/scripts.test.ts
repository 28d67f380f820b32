import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { evaluatePine } from './pine';
import { LIBRARY, ScriptStore, isStrategySource } from './scripts';
import { startSimServer, type SimServer } from './server';

let sim: SimServer;

async function call(method: string, path: string, body?: unknown, token?: string) {
  const headers: Record<string, string> = { Accept: 'application/json', 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const reply = await fetch(sim.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await reply.text();
  return { status: reply.status, json: text ? JSON.parse(text) : null };
}

async function login(account: string, password: string): Promise<string> {
  const reply = await call('POST', '/api/v1/auth/login', { login: account, email: account, password, totp: '' });
  expect(reply.status).toBe(200);
  return reply.json.data.tokens.access_token as string;
}

beforeAll(async () => {
  sim = await startSimServer({ port: 0, testApi: true, seed: 3, walk: false });
});

afterAll(async () => {
  await sim?.close();
});

describe('stored scripts', () => {
  it.each([
    ['//@version=5\nstrategy("S")\n', true],
    ['//@version=5\n    strategy ( "S", overlay=true)\n', true],
    ['//@version=5\nindicator("I")\nif close > open\n    strategy.entry("L", strategy.long)\n', false],
    ['//@version=5\n// strategy("old")\nindicator("I")\n', false],
    ['//@version=5\r\nstrategy("S")\r\n', true],
  ])('derives the kind of %j', (source, strategy) => {
    expect(isStrategySource(source)).toBe(strategy);
    const store = new ScriptStore(() => 0, () => 'id1');
    store.save('c', undefined, 'x', source);
    expect(store.scripts[0].kind).toBe(strategy ? 'strategy' : 'indicator');
  });

  it('offers a library whose every script runs', () => {
    const bars = Array.from({ length: 300 }, (_, i) => ({ time: i * 60_000, o: 1 + Math.sin(i / 7) / 100, h: 1.02, l: 0.98, c: 1 + Math.sin(i / 6) / 100, v: 5 }));
    for (const entry of LIBRARY) {
      const out = evaluatePine(entry.source, bars, {});
      expect(out.kind).toBe(entry.kind);
      expect(out.warnings).toEqual([]);
    }
  });
});

describe('script operations', () => {
  const RUN = { source: '//@version=5\nindicator("C")\nplot(close)\n', symbol: 'EURUSD', tf: 'H1', limit: 300, inputs: {} };

  it('runs over the bars the candles operation serves, times equal to bar times', async () => {
    const run = (await call('POST', '/api/v1/scripts/run', RUN, await login('10001', 'demo-pass'))).json.data;
    const candles = (await call('GET', '/api/v1/market/candles?symbol=EURUSD&tf=H1&limit=300')).json.data as { time: number; c: number }[];
    const times = candles.map((c) => (c.time < 1e11 ? c.time * 1000 : c.time));
    expect(run.times).toEqual(times);
    expect(run.plots[0].values).toEqual(candles.map((c) => c.c));
  });

  it.each([
    [{ ...RUN, source: `//@version=5\nindicator("X")\n//${'x'.repeat(70_000)}\n` }, /^source is too long/],
    [{ ...RUN, limit: 5001 }, 'limit must be a whole number from 1 to 5000'],
    [{ ...RUN, source: '//@version=5\nindicator("X")\nplot(close\n' }, /^Line 3: Syntax error/],
  ])('refuses a bad run with 400: %#', async (body, message) => {
    const reply = await call('POST', '/api/v1/scripts/run', body, await login('10001', 'demo-pass'));
    expect(reply.status).toBe(400);
    expect(reply.json.error).toMatch(message);
  });

  it('refuses every script write of an investor login with 403, but runs its scripts', async () => {
    const token = await login('20001', 'live-view');
    for (const [path, body] of [['/api/v1/scripts', { name: 'x', source: RUN.source }], ['/api/v1/scripts/delete', { id: 'x' }]] as const) {
      const reply = await call('POST', path, body, token);
      expect(reply.status).toBe(403);
      expect(reply.json.error).toMatch(/read-only/);
    }
    expect((await call('POST', '/api/v1/scripts/run', RUN, token)).status).toBe(200);
  });

  it('ends a runaway script with 400 and keeps answering other requests meanwhile', async () => {
    const token = await login('20001', 'live-view');
    const lines = ['f0(x) => x + 1'];
    for (let i = 1; i < 40; i++) lines.push(`f${i}(x) => f${i - 1}(x) + f${i - 1}(x)`);
    const loop = 'i = 0\nwhile true\n    i := i + 1\nplot(i)';
    const hostile = [
      `//@version=5\nindicator("Boom")\n${lines.join('\n')}\nplot(f39(close))\n`,
      `//@version=5\nindicator("Spin")\n${loop}\n`,
      `//@version=5\nindicator("Busy")\ns = 0.0\nfor i = 1 to 9000\n    for j = 1 to 9000\n        s += j\nplot(s)\n`,
    ];
    const started = Date.now();
    const runs = hostile.map((source) => call('POST', '/api/v1/scripts/run', { ...RUN, source, limit: 5000 }, token));
    const other = call('GET', '/api/v1/market/instruments').then((r) => ({ ...r, at: Date.now() - started }));
    const answered = await other;
    expect(answered.status).toBe(200);
    expect(answered.at).toBeLessThan(1000);
    for (const reply of await Promise.all(runs)) {
      expect(reply.status).toBe(400);
      expect(reply.json.error).toMatch(/^Line \d+: (function calls are nested|the script expands|the loop runs more than|the script needs more than|the script runs longer than)/);
    }
  });
});
