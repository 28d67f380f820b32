import { connect } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { REPLY_TAKE_MS } from './heldReply';
import { DEFAULT_LIMITS } from './pineLimits';
import { runShare } from './routes';
import { packBars } from './scriptJob';
import { TOO_MANY_PAGES, TOO_MANY_RUNS } from './scriptPool';
import { startSimServer, type SimServer } from './server';

// What one caller may ask of the server at once, through its HTTP side: candle pages made off the server's
// thread and bounded per caller, and script replies that hold their run's place until they are taken.

let server: SimServer;

async function call(method: string, path: string, body?: unknown, token?: string) {
  const headers: Record<string, string> = { Accept: 'application/json', 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const reply = await fetch(server.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: reply.status, text: await reply.text() };
}

async function login(account: string, password: string): Promise<string> {
  const reply = await call('POST', '/api/v1/auth/login', { login: account, password });
  return JSON.parse(reply.text).data.tokens.access_token as string;
}

beforeAll(async () => {
  server = await startSimServer({
    port: 0,
    seed: 5,
    testApi: true,
    walk: false,
    // One run of a login in flight at once, and a wall limit that the large reply below keeps on a busy machine.
    scriptPool: { threads: 2, perClient: 1, pagesPerCaller: 2, limits: { ...DEFAULT_LIMITS, wallMs: 30_000 } },
  });
});
afterAll(async () => {
  await server?.close();
});

describe('candle pages', () => {
  it.each([
    ['the newest page', 'EURUSD', 'M1', 500, '', undefined],
    ['a page far back', 'XAUUSD', 'H4', 5000, '&before=1500000000000', 1_500_000_000_000],
    ['a page before a time in seconds', 'US30', 'D1', 300, '&before=1400000000', 1_400_000_000_000],
  ] as const)('%s is the same page as the server derives on its own thread', async (_name, symbol, tf, limit, before, beforeMs) => {
    const reply = await call('GET', `/api/v1/market/candles?symbol=${symbol}&tf=${tf}&limit=${limit}${before}`);
    expect(reply.status).toBe(200);
    expect(reply.text).toBe(JSON.stringify({ data: server.sim.candles.candles(symbol, tf, limit, beforeMs) }));
  });

  it('refuses a caller with 429 while it has its share of pages under way, and serves it again once one is taken', async () => {
    // Pages of this caller (the test's own address) whose replies are not yet taken.
    const page = () => ({ kind: 'candles' as const, bars: { live: packBars([]), history: null } });
    const held = [await server.sim.candlePool.candles('127.0.0.1', page()), await server.sim.candlePool.candles('127.0.0.1', page())];
    expect(await call('GET', '/api/v1/market/candles?symbol=EURUSD&tf=M1&limit=10')).toEqual({
      status: 429,
      text: JSON.stringify({ error: TOO_MANY_PAGES }),
    });
    held[0].release();
    expect((await call('GET', '/api/v1/market/candles?symbol=EURUSD&tf=M1&limit=10')).status).toBe(200);
    held[1].release();
    expect(server.sim.candlePool.pagesInFlight('127.0.0.1')).toBe(0);
  });
});

describe('a script reply nobody reads', () => {
  // About 7.6 MB of reply, more than the connection's buffers take in without a reader: 2,000 shapes and 1,000
  // alerts with a text of 1,000 characters, and 50 plots.
  const plots = Array.from({ length: 50 }, (_, i) => `plot(c, "P${i + 1}")`).join('\n');
  const WIDE = `//@version=5\nindicator("Wide")\nvar t = "x"\nif barstate.isfirst\n    for i = 1 to 999\n        t := t + "x"\nplotshape(bar_index % 2 == 0, "S", text = t)\nif bar_index % 5 == 0\n    alert(t)\nc = close / 3\n${plots}\n`;
  const RUN = { symbol: 'EURUSD', tf: 'M1', limit: 5000, inputs: {} };

  /**
   * Asks for a run over a connection that reads the reply's first bytes and nothing more until `readOn`; `cut`
   * tells, once the connection has closed, whether it closed before the whole reply came.
   */
  function askWithoutReading(token: string, source: string) {
    const { hostname, port } = new URL(server.url);
    const body = JSON.stringify({ ...RUN, source });
    const socket = connect(Number(port), hostname);
    const chunks: Buffer[] = [];
    socket.on('data', (chunk: Buffer) => chunks.push(chunk));
    const status = new Promise<number>((resolve) => {
      socket.once('data', (chunk: Buffer) => {
        socket.pause();
        resolve(Number(/^HTTP\/1\.1 (\d+)/.exec(chunk.toString('latin1'))?.[1] ?? 0));
      });
    });
    const cut = new Promise<boolean>((resolve) => {
      socket.once('close', () => {
        const whole = Buffer.concat(chunks).toString('latin1');
        const length = Number(/content-length: (\d+)/i.exec(whole)?.[1]);
        resolve(whole.length - whole.indexOf('\r\n\r\n') - 4 < length);
      });
    });
    socket.write(
      `POST /api/v1/scripts/run HTTP/1.1\r\nHost: ${hostname}:${port}\r\nAuthorization: Bearer ${token}\r\n` +
        `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`,
    );
    return { socket, status, cut, readOn: () => socket.resume() };
  }

  it('counts against the runs of its login until the server drops it, the time limit after it began on its clock', async () => {
    const token = await login('10001', 'demo-pass');
    const inFlight = () => server.sim.scriptPool.runsInFlight(runShare(server.sim.auth.session(token)!));
    await call('POST', '/__sim/clock', { advance: 0 });
    const unread = askWithoutReading(token, WIDE);
    try {
      expect(await unread.status).toBe(200);
      const next = { ...RUN, source: '//@version=5\nindicator("Close")\nplot(close)\n' };
      expect(await call('POST', '/api/v1/scripts/run', next, token)).toEqual({ status: 429, text: JSON.stringify({ error: TOO_MANY_RUNS }) });

      await call('POST', '/__sim/clock', { advance: REPLY_TAKE_MS - 1 });
      expect(inFlight()).toBe(1);
      await call('POST', '/__sim/clock', { advance: 1 });
      expect(inFlight()).toBe(0);
      unread.readOn();
      expect(await unread.cut).toBe(true);
      expect((await call('POST', '/api/v1/scripts/run', next, token)).status).toBe(200);
    } finally {
      unread.socket.destroy();
      await call('POST', '/__sim/clock', { run: true });
    }
  });
});
