import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { WebSocket } from 'ws';
import { AuthService, MAX_TOKENS_PER_ACCOUNT } from './auth';
import { EventLog, MAIN_LOG_KEPT, TICK_LOG_KEPT } from './eventLog';
import { Market } from './market';
import { startSimServer, type SimServer } from './server';
import { HISTORY_KEPT, MAX_ORDERS, TradingEngine } from './trading';

// A demo server runs for days and browser tests hit one server for a whole run: every store that grows with use
// must stop at its bound, and a tick must cost the same however many clients watch.

describe('stores that grow with use stay bounded', () => {
  it("forgets an account's oldest tokens past its limit", () => {
    const auth = new AuthService();
    const first = auth.login('10001', 'demo-pass', '');
    for (let i = 0; i < MAX_TOKENS_PER_ACCOUNT; i++) auth.login('10001', 'demo-pass', '');
    const last = auth.login('10001', 'demo-pass', '');
    if (first.requires_2fa || last.requires_2fa) throw new Error('no code was asked for');
    expect(auth.session(first.tokens.access_token)).toBeUndefined();
    expect(auth.session(last.tokens.access_token)).toBeDefined();
  });

  it('keeps the newest deals of an account and refuses orders past the limit', () => {
    const market = new Market(1);
    const engine = new TradingEngine(market);
    engine.addAccount('1', 1e9, 0, 100, 'USD');
    const order = { symbol: 'EURUSD', side: 'BUY' as const, type: 'MARKET' as const, lots: 0.01, price: 0, sl: 0, tp: 0 };
    let lastId = '';
    for (let i = 0; i <= HISTORY_KEPT; i++) lastId = engine.close('1', engine.placeOrder('1', order).id).id;
    const history = engine.account('1').history;
    expect(history).toHaveLength(HISTORY_KEPT);
    expect(history.at(-1)?.id).toBe(lastId);
    for (let i = 0; i < MAX_ORDERS; i++) engine.placeOrder('1', order);
    expect(() => engine.placeOrder('1', order)).toThrow(/Too many/);
  });

  it('keeps the test log to its two rings, requests apart from the flood of ticks', () => {
    const log = new EventLog();
    log.add({ kind: 'http', method: 'POST', path: '/api/v1/auth/login', headers: {}, body: null, status: 200 });
    for (let i = 0; i < TICK_LOG_KEPT * 3; i++) log.add({ kind: 'ws-out', conn: 'all', frame: '{}' }, true);
    expect(log.entries()).toHaveLength(1 + TICK_LOG_KEPT);
    expect(log.entries()[0]).toMatchObject({ kind: 'http', seq: 1 });
    for (let i = 0; i < MAIN_LOG_KEPT; i++) log.add({ kind: 'ws-open', conn: i });
    expect(log.entries()).toHaveLength(MAIN_LOG_KEPT + TICK_LOG_KEPT);
    expect(log.entries().some((e) => e.kind === 'http')).toBe(false);
  });
});

describe('the stream under many clients', () => {
  let sim: SimServer;

  beforeAll(async () => {
    sim = await startSimServer({ port: 0, testApi: true, walk: false });
  });

  afterAll(async () => {
    await sim?.close();
  });

  const control = (name: string, body: unknown = {}) =>
    fetch(`${sim.url}/__sim/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

  function connect(): Promise<{ ws: WebSocket; texts: string[]; binaries: number }> {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(sim.url.replace('http', 'ws') + '/ws');
      const client = { ws, texts: [] as string[], binaries: 0 };
      ws.on('message', (data, isBinary) => {
        if (isBinary) client.binaries++;
        else client.texts.push(data.toString());
      });
      ws.on('open', () => resolve(client));
      ws.on('error', reject);
    });
  }

  const until = async (check: () => boolean) => {
    const end = Date.now() + 3000;
    while (!check()) {
      if (Date.now() > end) throw new Error('timed out');
      await new Promise((r) => setTimeout(r, 10));
    }
  };

  it('sends every subscriber the same text frame and logs a broadcast once', async () => {
    await control('reset');
    const clients = await Promise.all([connect(), connect(), connect()]);
    const idle = await connect();
    for (const c of clients) c.ws.send('{"type":"subscribe_all"}');
    await until(() => clients.every((c) => c.texts.length >= 20));
    for (const c of clients) c.texts.length = 0;
    await control('tick', { symbol: 'USDJPY', bid: 155.123, ask: 155.135 });
    await until(() => clients.every((c) => c.texts.length === 1));
    const frames = clients.map((c) => c.texts[0]);
    expect(new Set(frames).size).toBe(1);
    expect(JSON.parse(frames[0])).toEqual({
      type: 'tick',
      symbol: 'USDJPY',
      payload: { symbol: 'USDJPY', bid: 155.123, ask: 155.135, timestamp: expect.any(Number) },
    });
    expect(clients.every((c) => c.binaries === 0)).toBe(true);
    expect(idle.texts).toEqual([]);
    const log = (await (await fetch(`${sim.url}/__sim/log`)).json()) as { data: { kind: string; conn: unknown; frame?: string }[] };
    expect(log.data.filter((e) => e.kind === 'ws-out' && e.frame?.includes('155.123'))).toEqual([
      expect.objectContaining({ conn: 'all', frame: frames[0] }),
    ]);
    for (const c of [...clients, idle]) c.ws.close();
  });

  it('keeps requests in the log however often clients subscribe', async () => {
    await control('reset');
    await fetch(`${sim.url}/api/v1/market/instruments`);
    const c = await connect();
    const rounds = Math.ceil(MAIN_LOG_KEPT / 20);
    for (let i = 0; i < rounds; i++) c.ws.send('{"type":"subscribe_all"}');
    await until(() => c.texts.length >= rounds * 20);
    const log = (await (await fetch(`${sim.url}/__sim/log`)).json()) as { data: { kind: string; path?: string }[] };
    expect(log.data.some((e) => e.kind === 'http' && e.path === '/api/v1/market/instruments')).toBe(true);
    c.ws.close();
  });
});
