import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { WebSocket } from 'ws';
import { evaluatePine } from './pine';
import { DEFAULT_LIMITS } from './pineLimits';
import { runShare } from './routes';
import { TOO_MANY_RUNS } from './scriptPool';
import { LIBRARY, ScriptStore, isStrategySource } from './scripts';
import { startSimServer, type SimServer } from './server';

let sim: SimServer;

async function call(method: string, path: string, body?: unknown, token?: string, server = sim) {
  const headers: Record<string, string> = { Accept: 'application/json', 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const reply = await fetch(server.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  const text = await reply.text();
  return { status: reply.status, json: text ? JSON.parse(text) : null };
}

async function login(account: string, password: string, server = sim): Promise<string> {
  const reply = await call('POST', '/api/v1/auth/login', { login: account, email: account, password, totp: '' }, undefined, server);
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

describe('script runs beside the other requests', () => {
  const SPIN = '//@version=5\nindicator("Spin")\ni = 0\nwhile true\n    i += 1\nplot(i)\n';
  const RUN = { symbol: 'EURUSD', tf: 'M1', limit: 5000, inputs: {} };

  it('answers requests and streams quotes while 32 runs of one login are in flight, refuses its 33rd with 429 but not a run of the master login, and ends runs and threads on close', async () => {
    // Runs that end only when the server does, so that 32 stay in flight for as long as the test needs.
    const endless = { ...DEFAULT_LIMITS, operations: 1e15, wallMs: 1e9, loopIterations: 1e15 };
    const server = await startSimServer({ port: 0, seed: 3, testApi: true, walk: false, scriptPool: { threads: 2, limits: endless } });
    let open = true;
    try {
      const investor = await login('20001', 'live-view', server);
      const held = Array.from({ length: 32 }, () => call('POST', '/api/v1/scripts/run', { ...RUN, source: SPIN }, investor, server));
      const inFlight = (token: string) => server.sim.scriptPool.runsInFlight(runShare(server.sim.auth.session(token)!));
      await expect.poll(() => inFlight(investor)).toBe(32);

      expect((await call('GET', '/api/v1/market/instruments', undefined, undefined, server)).status).toBe(200);
      expect((await call('GET', '/api/v1/account', undefined, investor, server)).status).toBe(200);
      expect((await call('GET', '/api/v1/market/candles?symbol=EURUSD&tf=M1&limit=5000', undefined, undefined, server)).json.data).toHaveLength(5000);
      const ws = new WebSocket(server.url.replace('http', 'ws') + '/ws');
      const bids: number[] = [];
      ws.on('message', (data) => {
        const frame = JSON.parse(data.toString());
        if (frame.type === 'tick' && frame.symbol === 'EURUSD') bids.push(frame.payload.bid);
      });
      await new Promise((resolve) => ws.on('open', resolve));
      ws.send(JSON.stringify({ type: 'subscribe_all' }));
      await expect.poll(() => bids.length).toBe(1);
      await call('POST', '/__sim/tick', { symbol: 'EURUSD', bid: 1.2345, ask: 1.2347 }, undefined, server);
      await expect.poll(() => bids.at(-1)).toBe(1.2345);
      ws.close();

      const over = await call('POST', '/api/v1/scripts/run', { ...RUN, source: SPIN }, investor, server);
      expect(over).toEqual({ status: 429, json: { error: TOO_MANY_RUNS } });
      // The investor login's runs at their limit leave the master login of the same client its own.
      const master = await login('10001', 'demo-pass', server);
      held.push(call('POST', '/api/v1/scripts/run', { ...RUN, source: SPIN }, master, server));
      await expect.poll(() => inFlight(master)).toBe(1);

      open = false;
      await server.close();
      expect(server.sim.scriptPool.workers).toBe(0);
      expect(server.sim.candlePool.workers).toBe(0);
      for (const reply of await Promise.all(held)) expect(reply).toEqual({ status: 503, json: { error: 'The server is stopping' } });
    } finally {
      if (open) await server.close();
    }
  });

  describe('with room to run', () => {
    let roomy: SimServer;
    beforeAll(async () => {
      // A wall limit the heaviest result below keeps within on a busy machine: these cases are about replies.
      roomy = await startSimServer({ port: 0, seed: 3, walk: false, scriptPool: { threads: 2, limits: { ...DEFAULT_LIMITS, wallMs: 30_000 } } });
    });
    afterAll(async () => {
      await roomy?.close();
    });

    const plots = (n: number, color: string) => Array.from({ length: n }, (_, i) => `plot(close, "P${i + 1}", color=${color})`).join('\n');
    // Eight plots whose colour alternates between two 9,999-character texts over 5,000 bars.
    const bomb = `var a = "#"\nvar b = "#"\nif barstate.isfirst\n    for i = 1 to 9998\n        a := a + "a"\n        b := b + "b"\nc = bar_index % 2 == 0 ? a : b\n${plots(8, 'c')}`;
    it.each([
      ['the reply bomb', bomb, /^Line 10: "#aaaaaaaaaaa…" is not a colour \(#RRGGBB or #RRGGBBAA\)$/],
      ['64 plots with a colour per bar', `x = close * 1.000000123456789\nc = bar_index % 2 == 0 ? #FF525280 : #4CAF5080\n${plots(64, 'c').replaceAll('plot(close', 'plot(x')}`, /^The result of the script is larger than 8 MB, the limit of one reply$/],
      ['a long shape text', `plotshape(true, "S", text="${'x'.repeat(1001)}")`, /^Line 3: a shape text is longer than 1000 characters, the limit of a text kept for a bar$/],
      ['a long alert message', `alertcondition(true, "A", "${'x'.repeat(5000)}")`, /^Line 3: an alert message is longer than 1000 characters, the limit of a text kept for a bar$/],
    ])('refuses %s with 400 naming the limit', async (_name, body, message) => {
      const token = await login('10001', 'demo-pass', roomy);
      const reply = await call('POST', '/api/v1/scripts/run', { ...RUN, source: `//@version=5\nindicator("X")\n${body}\n` }, token, roomy);
      expect(reply.status).toBe(400);
      expect(reply.json.error).toMatch(message);
    });

    it('tells how many alerts fired besides the 1,000 it keeps', async () => {
      const token = await login('10001', 'demo-pass', roomy);
      const source = '//@version=5\nindicator("Alerts")\nalertcondition(bar_index >= 3500, "A", "fired")\nplot(close)\n';
      const reply = await call('POST', '/api/v1/scripts/run', { ...RUN, source }, token, roomy);
      expect(reply.json.data.alerts).toHaveLength(1000);
      expect(reply.json.data.alerts_fired).toBe(1500);
    });
  });
});
