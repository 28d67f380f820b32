import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { baseUrl, launchBrowser, logIn, setUpTerminal, sim } from './harness';
import { fetchesOf, framesSent, recordTraffic, traffic } from './pageTraffic';
import { startFixtureServer } from './fixtures/devServer';
import { RECORDING_STUBS, recorded } from './fixtures/recordingStubs';
import { tokenFingerprint } from '../../sim-server/eventLog';

// The live data of a running session against the simulated server: the price stream's handshake, ping and
// reconnection, the session ending on an expired token, requotes, and a price alert firing. The page runs on the
// test's clock, moved on where a rule counts seconds; the page notes the time of what it sends by that clock.

type HttpEntry = { seq: number; t: number; kind: 'http'; method: string; path: string; body: string | null; status: number };
type FrameEntry = { seq: number; t: number; kind: 'ws-in' | 'ws-out'; conn: number | 'all'; frame: string };
type SocketEntry = { seq: number; t: number; kind: 'ws-open' | 'ws-close'; conn: number };
type LogEntry = HttpEntry | FrameEntry | SocketEntry;

/** The simulated server's log of requests, stream frames and connections, oldest first. */
const log = async () => (await sim<{ data: LogEntry[] }>('log')).data;
const lastSeq = async (): Promise<number> => (await log()).at(-1)?.seq ?? 0;

/** The frames the page sent on one connection, in order. */
async function framesFrom(conn: number): Promise<{ t: number; type: string; token?: string }[]> {
  return (await log())
    .filter((e): e is FrameEntry => e.kind === 'ws-in' && e.conn === conn)
    .map((e) => ({ t: e.t, ...(JSON.parse(e.frame) as { type: string; token?: string }) }));
}

/** The newest stream connection opened after the given log position. */
function latestOpen(after = 0): Promise<SocketEntry> {
  return waitFor(async () => (await log()).filter((e): e is SocketEntry => e.kind === 'ws-open' && e.seq > after).at(-1), 'a stream connection', 20_000);
}

async function waitFor<T>(probe: () => Promise<T | undefined>, what: string, timeoutMs = 10_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await probe();
    if (value !== undefined) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  // The server's view of what happened, for the failure report.
  const seen = (await log()).filter((e) => e.kind !== 'ws-out').map((e) => `${e.t} ${e.kind} ${'path' in e ? `${e.path} ${e.status}` : e.conn}`);
  throw new Error(`timed out waiting for ${what}; the server saw:\n${seen.join('\n')}`);
}

describe('live market data', () => {
  const terminal = setUpTerminal({
    beforeLoad: async (context) => {
      await recordTraffic(context);
      await context.clock.install();
    },
  });

  it('opens the stream with auth, subscribe_all and ping in that order, then pings every 5 seconds', async () => {
    const { page } = terminal;
    const mark = await lastSeq();
    await logIn(page);
    const opened = await latestOpen(mark);
    const token = await page.evaluate(() => sessionStorage.getItem('qv_token'));
    // The server's log shows a token only by its fingerprint.
    const tokenSeen = token === null ? null : tokenFingerprint(token);
    const first = await waitFor(async () => {
      const frames = await framesFrom(opened.conn);
      return frames.length >= 3 ? frames : undefined;
    }, 'the handshake');
    expect(first.slice(0, 3).map(({ type, token: t }) => ({ type, token: t }))).toEqual([
      { type: 'auth', token: tokenSeen },
      { type: 'subscribe_all', token: undefined },
      { type: 'ping', token: undefined },
    ]);
    const handshake = await framesSent(page);
    expect(handshake[2].t - handshake[0].t).toBeLessThan(200);

    await page.clock.runFor(10_000);
    const pings = (await framesSent(page)).filter((f) => f.type === 'ping').map((f) => f.t);
    expect(pings.length).toBeGreaterThanOrEqual(3);
    for (let i = 1; i < pings.length; i++) expect(Math.abs(pings[i] - pings[i - 1] - 5_000)).toBeLessThan(50);
    // and they reached the server
    await waitFor(async () => ((await framesFrom(opened.conn)).filter((f) => f.type === 'ping').length >= 3 ? true : undefined), 'three pings');
  });

  it('reconnects 3 seconds after the server drops the stream, and shakes hands again', async () => {
    const { page } = terminal;
    const before = await latestOpen();
    // the status bar shows the measured round trip while the stream is up
    await page.getByText(/^\d+\.\d ms$/).waitFor();
    await sim('drop-stream');
    await page.getByText('No connection', { exact: true }).waitFor();
    await page.clock.runFor(3_000);
    const reopened = await waitFor(
      async () => (await log()).find((e): e is SocketEntry => e.kind === 'ws-open' && e.seq > before.seq),
      'a new connection',
    );
    const sockets = (await traffic(page)).filter((e) => e.kind === 'ws-close' || e.kind === 'ws-new');
    const [closed, renewed] = sockets.slice(-2);
    expect([closed.kind, renewed.kind]).toEqual(['ws-close', 'ws-new']);
    expect(Math.abs(renewed.t - closed.t - 3_000)).toBeLessThan(50);
    const frames = await waitFor(async () => {
      const f = await framesFrom(reopened.conn);
      return f.length >= 3 ? f : undefined;
    }, 'the second handshake');
    expect(frames.slice(0, 3).map((f) => f.type)).toEqual(['auth', 'subscribe_all', 'ping']);
    await page.getByText(/^\d+\.\d ms$/).waitFor();
  });

  it('ends the session when the server no longer takes the token', async () => {
    const { page } = terminal;
    await sim('expire-tokens');
    // The next account poll (every 2 seconds) gets 401.
    await page.clock.runFor(2_000);
    await page.getByLabel('Password', { exact: true }).waitFor();
    expect(await page.evaluate(() => sessionStorage.getItem('qv_token'))).toBeNull();
    // the polls stopped with the session: no further account requests
    const polled = (await fetchesOf(page, '/api/v1/account')).length;
    await page.clock.runFor(4_500);
    expect((await fetchesOf(page, '/api/v1/account')).length).toBe(polled);
  });
});

describe('price alerts', () => {
  const terminal = setUpTerminal({ beforeLoad: (context) => context.addInitScript(RECORDING_STUBS, 'granted') });

  it('fires a rule once: one beep, one notification titled Quorvex, and the rule switched off and stamped in storage', async () => {
    const { page } = terminal;
    const rule = { id: 'e2e1', symbol: 'EURUSD', field: 'bid', cond: '>', value: 50, enabled: true, note: 'far away' };
    await page.evaluate((r) => localStorage.setItem('qv_alerts', JSON.stringify([r])), rule);
    await page.reload();
    await logIn(page);
    await latestOpen();
    await sim('pause', { paused: true });

    await sim('tick', { symbol: 'EURUSD', bid: 51, ask: 51.0002 });
    const notes = await waitFor(async () => {
      const n = (await recorded(page)).notes;
      return n.length ? n : undefined;
    }, 'the notification');
    await sim('tick', { symbol: 'EURUSD', bid: 52, ask: 52.0002 });
    // The rules are checked as the tick comes in, before Market Watch shows it.
    await page.locator('.grid.mw tbody tr', { hasText: 'EURUSD' }).getByText('52.00000').waitFor();

    const announced = await recorded(page);
    expect(notes).toEqual([{ title: 'Quorvex', body: 'Alert: EURUSD bid > 50 — far away (now 51)' }]);
    expect(announced.notes).toHaveLength(1);
    expect(announced.tones).toEqual([880]);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qv_alerts') ?? '[]'));
    expect(stored).toEqual([{ ...rule, enabled: false, triggered: expect.any(Number) }]);
  });
});

describe('market orders with requotes', () => {
  let browser: Browser;
  let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
  let page: Page;

  beforeAll(async () => {
    await sim('reset');
    [browser, fixture] = await Promise.all([launchBrowser(), startFixtureServer(baseUrl())]);
    const context = await browser.newContext();
    await recordTraffic(context);
    page = await context.newPage();
    await page.goto(fixture.url('liveData.html?login=10001&password=demo-pass'));
    await page.waitForFunction(() => document.title === 'ready' && document.getElementById('quote')?.dataset.ask);
    await sim('pause', { paused: true });
  });
  afterAll(async () => {
    await browser?.close();
    await fixture?.close();
  });

  /** Moves EURUSD at the server without telling the stream, so the page's price is stale. */
  async function moveSilently(by: number) {
    const bid = Number(await page.locator('#quote').getAttribute('data-bid'));
    const fresh = { bid: Number((bid + by).toFixed(5)), ask: Number((bid + by + 0.0002).toFixed(5)) };
    await sim('tick', { symbol: 'EURUSD', ...fresh, push: false });
    return fresh;
  }

  async function orderPosts(after: number) {
    return (await log()).filter(
      (e): e is HttpEntry => e.seq > after && e.kind === 'http' && e.method === 'POST' && e.path === '/api/v1/orders',
    );
  }

  async function result() {
    await page.waitForFunction(() => document.getElementById('result')?.dataset.done === 'yes');
    return page.locator('#result').textContent();
  }

  it('asks on a requote and, on consent, deals once more at the price shown', async () => {
    const stale = Number(await page.locator('#quote').getAttribute('data-ask'));
    const fresh = await moveSilently(0.005);
    const mark = await lastSeq();
    let question = '';
    page.once('dialog', (dialog) => {
      question = dialog.message();
      void dialog.accept();
    });
    await page.click('#buy');
    expect(await result()).toBe('ok');
    expect(question).toBe(`Requote\n\nThe price for EURUSD moved to ${fresh.ask.toFixed(5)}.\nBuy 0.10 lots at the new price?`);
    const posts = await orderPosts(mark);
    expect(posts.map((p) => [p.status, JSON.parse(p.body ?? '{}').price])).toEqual([
      [409, stale],
      [expect.any(Number), fresh.ask],
    ]);
    expect(posts[1].status).toBeLessThan(300);
  });

  it('sends nothing more when the requote is declined', async () => {
    const fresh = await moveSilently(-0.005);
    const mark = await lastSeq();
    let question = '';
    page.once('dialog', (dialog) => {
      question = dialog.message();
      void dialog.dismiss();
    });
    const sent = (await fetchesOf(page, '/api/v1/orders')).length;
    await page.click('#sell');
    expect(await result()).toBe('Order cancelled (requote declined)');
    expect(question).toBe(`Requote\n\nThe price for EURUSD moved to ${fresh.bid.toFixed(5)}.\nSell 0.10 lots at the new price?`);
    expect((await fetchesOf(page, '/api/v1/orders')).length).toBe(sent + 1);
    expect((await orderPosts(mark)).map((p) => p.status)).toEqual([409]);
  });
});
