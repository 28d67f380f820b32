import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import type { Bar } from '../../ui/session/types';
import { baseUrl, launchBrowser, logIn, openTerminal, sim } from './harness';

// The chart view against the simulated server: the first page and its last bar, live ticks into the forming
// bar and across a period boundary, paging back to the end of the history, a failed first page that
// recovers, chart-script plots and the closed deals of the symbol.

async function serverCandles(symbol: string, tf: string, limit: number): Promise<Bar[]> {
  const reply = await fetch(`${baseUrl()}/api/v1/market/candles?symbol=${symbol}&tf=${tf}&limit=${limit}`);
  return ((await reply.json()) as { data: Bar[] }).data;
}

/** A fresh context showing one chart window, logged in; `stored` is put in local storage before login. */
async function openChart(
  browser: Browser,
  symbol: string,
  tf: string,
  stored: Record<string, string> = {},
  account = '10001',
  password = 'demo-pass',
): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await openTerminal(browser);
  await page.evaluate(
    (entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    },
    { qv_wins: JSON.stringify([{ id: 'w0', symbol, tf }]), qv_win_active: 'w0', ...stored },
  );
  await page.reload();
  await logIn(page, account, password, { server: account.startsWith('1') ? 'demo' : 'live' });
  await page.locator('.chart[data-bars]:not([data-bars="0"])').waitFor();
  return { context, page };
}

const barCount = (page: Page) => page.locator('.chart').getAttribute('data-bars').then(Number);
const header = (page: Page) => page.locator('.chart-head').textContent();

/** Pixels of the chart canvas in exactly this colour. */
function countColour(page: Page, hex: string): Promise<number> {
  return page.evaluate((colour) => {
    const canvas = document.querySelector('.chart .chart-canvas canvas') as HTMLCanvasElement;
    const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    const [r, g, b] = [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
    let n = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] === r && data[i + 1] === g && data[i + 2] === b) n++;
    return n;
  }, hex);
}

/** Drags the chart to the right (towards older bars) by the given pixels. */
async function dragRight(page: Page, px: number): Promise<void> {
  const box = (await page.locator('.chart .chart-canvas').boundingBox())!;
  const y = box.y + box.height / 3;
  await page.mouse.move(box.x + 40, y);
  await page.mouse.down();
  for (let step = 1; step <= 10; step++) await page.mouse.move(box.x + 40 + (px * step) / 10, y);
  await page.mouse.up();
}

const until = async (check: () => Promise<boolean>, ms = 15_000) => {
  const deadline = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 100));
  }
};

/** Waits until 300 ms into the next minute. */
const nextMinute = () => new Promise((r) => setTimeout(r, 60_000 - (Date.now() % 60_000) + 300));

/** Waits into the next minute unless at least `room` ms of this one are left. */
async function nextMinuteUnlessRoom(room: number): Promise<void> {
  if (60_000 - (Date.now() % 60_000) < room) await nextMinute();
}

describe('chart view', () => {
  let browser: Browser;
  let context: BrowserContext | undefined;

  beforeAll(async () => {
    browser = await launchBrowser();
  });
  beforeEach(async () => {
    await sim('reset');
    await sim('pause', { paused: true });
  });
  afterEach(async () => {
    await context?.close();
    context = undefined;
  });
  afterAll(async () => {
    await sim('pause', { paused: false });
    await browser?.close();
  });

  it('loads 500 bars and shows the server’s last bar in the header', async () => {
    const opened = await openChart(browser, 'EURUSD', 'M15');
    context = opened.context;
    const [last] = (await serverCandles('EURUSD', 'M15', 1)).slice(-1);
    expect(await barCount(opened.page)).toBe(500);
    const prices = [last.o, last.h, last.l, last.c].map((v) => v.toFixed(5)).join(' ');
    expect(await header(opened.page)).toBe(`EURUSD,M15 ${prices}`);
  });

  it('moves the close with a pushed tick and opens a new bar at the period boundary', async () => {
    // The stopped walk leaves the server's newest bar in the minute of the reset. A quote of this minute makes it
    // the forming bar, so the page loads it as its last bar and the ticks below fall into it. Loading and both
    // ticks must fit into what is left of the minute.
    await nextMinuteUnlessRoom(25_000);
    await sim('tick', { symbol: 'EURUSD', bid: 1.2343, ask: 1.2345 });
    const opened = await openChart(browser, 'EURUSD', 'M1');
    context = opened.context;
    const { page } = opened;
    expect(await header(page)).toMatch(/ 1\.23430$/);
    const n = await barCount(page);
    await sim('tick', { symbol: 'EURUSD', bid: 1.2345, ask: 1.2347 });
    await until(async () => (await header(page))?.endsWith(' 1.23450') ?? false);
    expect(await barCount(page)).toBe(n);
    await sim('tick', { symbol: 'EURUSD', bid: 1.2341, ask: 1.2343 });
    await until(async () => (await header(page))?.endsWith(' 1.23410') ?? false);
    expect(await barCount(page)).toBe(n);
    expect(await header(page)).toMatch(/ 1\.23450 [\d.]+ 1\.23410$/); // high and low hold both ticks

    await nextMinute();
    await sim('tick', { symbol: 'EURUSD', bid: 1.2352, ask: 1.2354 });
    await until(async () => (await barCount(page)) === n + 1);
    // The new bar opens at the previous close.
    expect(await header(page)).toBe('EURUSD,M1 1.23410 1.23520 1.23410 1.23520');
    const [last] = (await serverCandles('EURUSD', 'M1', 1)).slice(-1);
    expect(last).toMatchObject({ o: 1.2341, c: 1.2352 });
  }, 150_000);

  it('merges in the newest page after a stream reconnection, keeping an extreme it missed', async () => {
    const opened = await openChart(browser, 'EURUSD', 'M1');
    context = opened.context;
    const { page } = opened;
    // The high and the check must fall into one minute: start with at least 20 seconds of it left.
    await nextMinuteUnlessRoom(20_000);
    await sim('tick', { symbol: 'EURUSD', bid: 1.2345, ask: 1.2347 });
    await until(async () => (await header(page))?.endsWith(' 1.23450') ?? false);
    await sim('drop-stream');
    // While the chart is cut off, the price spikes and comes back.
    await sim('tick', { symbol: 'EURUSD', bid: 1.2999, ask: 1.3001 });
    await sim('tick', { symbol: 'EURUSD', bid: 1.2346, ask: 1.2348 });
    await until(async () => / 1\.29990 [\d.]+ 1\.23460$/.test((await header(page)) ?? ''), 12_000);
  });

  it('pages older bars in while scrolling back, until the history ends', async () => {
    const opened = await openChart(browser, 'EURUSD', 'MN');
    context = opened.context;
    const { page } = opened;
    const total = (await serverCandles('EURUSD', 'MN', 5000)).length;
    expect(total).toBeGreaterThan(500);
    expect(await barCount(page)).toBe(500);
    for (let i = 0; i < 40 && (await barCount(page)) < total; i++) await dragRight(page, 600);
    await until(async () => (await barCount(page)) === total);
    const pagesAsked = async () =>
      ((await sim<{ data: { kind: string; path: string }[] }>('log')).data ?? []).filter(
        (e) => e.kind === 'http' && e.path.includes('/market/candles') && e.path.includes('tf=MN') && e.path.includes('before='),
      ).length;
    const asked = await pagesAsked();
    await dragRight(page, 600);
    await dragRight(page, 600);
    await new Promise((r) => setTimeout(r, 500));
    expect(await pagesAsked()).toBe(asked); // the history has ended: no more pages
  });

  it('shows a failed first page in the chart and recovers by itself', async () => {
    // Three failures: the development build mounts the chart twice and drops the first mount's request.
    await sim('fail', { path: '/api/v1/market/candles', status: 500, body: { error: 'Candle store offline' }, times: 3 });
    const { context: ctx, page } = await openTerminal(browser);
    context = ctx;
    await page.evaluate(() => {
      localStorage.setItem('qv_wins', JSON.stringify([{ id: 'w0', symbol: 'GBPUSD', tf: 'H1' }]));
      localStorage.setItem('qv_win_active', 'w0');
    });
    await page.reload();
    await logIn(page);
    await page.locator('.chart[data-status]').waitFor();
    expect(await page.locator('.chart').getAttribute('data-status')).toBe(
      'Chart data could not be loaded: Candle store offline',
    );
    // Tried again after 1, 2 and 4 seconds.
    await page.locator('.chart[data-bars="500"]:not([data-status])').waitFor({ timeout: 15_000 });
  });

  it('draws the plots of a chart script', async () => {
    const script = {
      key: 'plot-test',
      name: 'Plot test',
      source: '//@version=5\nindicator("Plot test", overlay=true)\nplot(close, "Close", color=#ff00ff, linewidth=2)\n',
      inputs: {},
    };
    const opened = await openChart(browser, 'EURUSD', 'H1', {
      qv_chart_scripts: JSON.stringify([script]),
      qv_indicators: '[]',
    });
    context = opened.context;
    await until(async () => (await countColour(opened.page, '#ff00ff')) > 100);
  });

  it('marks the closed deals of the symbol while the history option is on', async () => {
    const colours = async (history: boolean) => {
      const opened = await openChart(
        browser,
        'EURUSD',
        'W1',
        { qv_chart_cfg: JSON.stringify({ history, levels: false }) },
        '20001',
        'live-pass',
      );
      await new Promise((r) => setTimeout(r, 1500));
      const counts = (await countColour(opened.page, '#2f7bf5')) + (await countColour(opened.page, '#ef5350'));
      await opened.context.close();
      return counts;
    };
    expect(await colours(false)).toBe(0);
    expect(await colours(true)).toBeGreaterThan(20);
  });
});
