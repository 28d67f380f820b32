import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { PRICE_AXIS_WIDTH } from '../../ui/chart/constants';
import type { Bar } from '../../ui/session/types';
import { baseUrl, holdServerClockInNextMinute, serverClock, settleFrames, setUpTerminal, sim } from './harness';
import { boxAt, chartPixels, chartSession, rowsOfColour } from './chartFixture';
import { fetchesOf } from './pageTraffic';

// How often the chart windows of the default layout ask for their newest page of candles: once each after
// login, although the price stream connects only after the charts have asked; once more each after the stream
// was lost and came back, for the ticks missed meanwhile.

// Counts, in the page, the candle requests without `before` by symbol and timeframe as they are made.
const COUNT_FIRST_PAGES = `
(() => {
  const counts = (window.__firstPages = {});
  const fetchOriginal = window.fetch;
  window.fetch = function (input, init) {
    const url = new URL(typeof input === 'string' ? input : input.url, location.href);
    if (url.pathname.endsWith('/market/candles') && !url.searchParams.has('before')) {
      const key = url.searchParams.get('symbol') + ',' + url.searchParams.get('tf');
      counts[key] = (counts[key] ?? 0) + 1;
    }
    return fetchOriginal.call(this, input, init);
  };
})();
`;

async function serverCandles(symbol: string, tf: string): Promise<Bar[]> {
  const reply = await fetch(`${baseUrl()}/api/v1/market/candles?symbol=${symbol}&tf=${tf}`);
  return ((await reply.json()) as { data: Bar[] }).data;
}

const firstPages = (page: Page) => page.evaluate(() => (window as unknown as { __firstPages: Record<string, number> }).__firstPages);

/** The window titles of the tiled charts, as "SYMBOL,TF". */
const windowTitles = (page: Page) => page.locator('.chart .chart-head b').allTextContents();

describe('first pages of the chart windows', () => {
  const terminal = setUpTerminal({
    login: true,
    // The page's clock runs as the wall clock's until the test moves it on past the 3 s before a reconnection.
    beforeLoad: async (context) => {
      await context.clock.install();
      await context.addInitScript({ content: COUNT_FIRST_PAGES });
    },
  });

  it('asks once per window after login, and once more per window after the stream was lost and came back', async () => {
    const { page } = terminal;
    await page.locator('.net.ok').waitFor();
    const charts = page.locator('.chart');
    await page.waitForFunction(
      () => [...document.querySelectorAll('.chart')].every((c) => Number(c.getAttribute('data-bars')) > 0),
    );
    await settleFrames(page);
    const titles = await windowTitles(page);
    expect(titles.length).toBe(await charts.count());
    expect(titles.length).toBeGreaterThan(1);
    const once = Object.fromEntries(titles.map((t) => [t, 1]));
    expect(await firstPages(page)).toEqual(once);

    await sim('drop-stream');
    await page.locator('.net.bad').waitFor();
    await page.clock.runFor(3_000);
    await page.locator('.net.ok').waitFor();
    const twice = Object.fromEntries(titles.map((t) => [t, 2]));
    await page.waitForFunction(
      (keys) => keys.every((k) => (window as unknown as { __firstPages: Record<string, number> }).__firstPages[k] === 2),
      titles,
    );
    await settleFrames(page);
    expect(await firstPages(page)).toEqual(twice);
  });
});

// A server that sends far more bars than the page asked for, out of order: a reply this large is read in a
// worker, and the chart shows every bar of it, sorted, with the newest bar's prices in the header.
const LARGE_REPLY_BARS = 5000;
const H1 = 3_600_000;

function largeReply(): string {
  const newest = Math.floor(Date.now() / H1) * H1;
  const records: string[] = [];
  for (let k = 0; k < LARGE_REPLY_BARS; k++) {
    const newestBar = k === 0;
    const c = newestBar ? '2.675' : (1.1 + (k % 50) * 0.0001).toFixed(5);
    records.push(`{"time":${newest - k * H1},"o":${newestBar ? '1.005' : c},"h":${newestBar ? '2.675' : c},"l":${newestBar ? '1.005' : c},"c":${c},"v":${k}}`);
  }
  return `{"data":[${records.join(',')}]}`;
}

// Counts the workers the page hands candle replies to, their answers and the failures of any worker: a reader
// that fails leaves the reply to the page, which would show the same chart. (The charts' painter is a worker too.)
const COUNT_WORKERS = `
(() => {
  window.__workers = { readers: 0, answers: 0, failures: 0 };
  const WorkerOriginal = window.Worker;
  window.Worker = class extends WorkerOriginal {
    constructor(...args) {
      super(...args);
      let reader = false;
      const post = this.postMessage;
      this.postMessage = (m, ...rest) => {
        if (!reader && m && m.bytes) { reader = true; window.__workers.readers++; }
        return post.call(this, m, ...rest);
      };
      this.addEventListener('message', (e) => { if (e.data && e.data.cols) window.__workers.answers++; });
      this.addEventListener('error', () => window.__workers.failures++);
      this.addEventListener('messageerror', () => window.__workers.failures++);
    }
  };
})();
`;

describe('a first page far larger than asked for', () => {
  const body = largeReply();
  const terminal = setUpTerminal({
    login: true,
    // No ticks: the newest bar keeps the reply's prices.
    paused: true,
    beforeLoad: async (context) => {
      await context.addInitScript({ content: COUNT_WORKERS });
      await context.route('**/api/v1/market/candles?*', (route) =>
        route.fulfill({
          contentType: 'application/json',
          body: new URL(route.request().url()).searchParams.has('before') ? '{"data":[]}' : body,
        }),
      );
    },
  });

  it('is read in a worker and shown whole, oldest first, the newest bar in the header', async () => {
    const { page } = terminal;
    const eurusd = page.locator('.chart', { has: page.locator('.chart-head b', { hasText: /^EURUSD,/ }) });
    await expect.poll(() => eurusd.getAttribute('data-bars')).toBe(String(LARGE_REPLY_BARS));
    await expect.poll(() => eurusd.locator('.chart-head').textContent()).toContain('1.00500 2.67500 1.00500 2.67500');
    const workers = await page.evaluate(() => (window as unknown as { __workers: Record<string, number> }).__workers);
    expect(workers.readers).toBe(1);
    expect(workers.failures).toBe(0);
    expect(workers.answers).toBeGreaterThan(0);
  });
});

// A symbol the server has no history of yet: its first page is an empty list. That is no failure: the chart
// shows its empty plot, not the loading text, ticks build its bars from the first one on, and it asks for no
// older page. A first page that fails still shows its failure and builds nothing.
describe('an empty first page', () => {
  const session = chartSession();
  // Axes and texts in magenta, the grid in cyan: the loading text is the only magenta while there are no bars.
  const STORED = { qv_chart_cfg: JSON.stringify({ colors: { fg: '#ff00ff', grid: '#00ffff', bg: '#000000' } }) };
  const GRID: [number, number, number] = [0, 255, 255];
  const chart = (page: Page) => page.locator('.charts-area .chart').first();
  const open = () => session.open({ windows: [['EURUSD', 'M1']], stored: STORED, waitForBars: false });
  /** Pixels of the chart's canvas near the text colour, magenta (smoothed text mixes it into the background). */
  const textPixels = async (page: Page) => {
    const data = await chartPixels(page, 0, null, null);
    let count = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i] > 60 && data[i + 2] > 60 && data[i + 1] < 30) count++;
    return count;
  };

  beforeEach(async () => {
    await sim('reset');
    await sim('pause', { paused: true });
  });

  it('shows the empty plot, then the bars that ticks build, the newest in the header, and asks for nothing older', async () => {
    await sim('drop-history', { symbol: 'EURUSD' });
    const minute = await holdServerClockInNextMinute();
    const page = await open();
    const { w } = await boxAt(page);
    // The price axis's border is drawn: the empty plot is on show, and no loading text with it.
    await expect.poll(async () => (await rowsOfColour(page, GRID, Math.floor(w) - PRICE_AXIS_WIDTH)).length).toBeGreaterThan(0);
    expect(await textPixels(page)).toBe(0);
    expect(await chart(page).getAttribute('data-bars')).toBe('0');

    await sim('tick', { symbol: 'EURUSD', bid: 1.0851, ask: 1.0852 });
    await expect.poll(() => chart(page).locator('.chart-head').textContent()).toBe('EURUSD,M1 1.08510 1.08510 1.08510 1.08510');
    await serverClock({ set: minute + 70_000 });
    await sim('tick', { symbol: 'EURUSD', bid: 1.0849, ask: 1.085 });
    await expect.poll(() => chart(page).locator('.chart-head').textContent()).toBe('EURUSD,M1 1.08510 1.08510 1.08490 1.08490');
    expect(await chart(page).getAttribute('data-bars')).toBe('2');
    await settleFrames(page);
    const pages = await fetchesOf(page, '/api/v1/market/candles');
    expect(pages.length).toBeGreaterThan(0);
    expect(pages.filter((p) => new URL(p.url ?? '').searchParams.has('before'))).toEqual([]);
    // The server built the same bars from the same quotes.
    expect(await serverCandles('EURUSD', 'M1')).toEqual([
      { time: minute, o: 1.0851, h: 1.0851, l: 1.0851, c: 1.0851, v: 1 },
      { time: minute + 60_000, o: 1.0851, h: 1.0851, l: 1.0849, c: 1.0849, v: 1 },
    ]);
  });

  it('differs from a failed first page, which shows its failure and builds no bars from ticks', async () => {
    await sim('fail', { path: '/api/v1/market/candles', status: 500, body: { error: 'Candle store offline' }, times: 1000 });
    const page = await open();
    await expect.poll(() => chart(page).getAttribute('data-status')).toBe('Chart data could not be loaded: Candle store offline');
    await sim('tick', { symbol: 'EURUSD', bid: 1.0851, ask: 1.0852 });
    await expect.poll(() => page.locator('.oneclick .oc.sell').first().textContent()).toContain('1.08510');
    await settleFrames(page);
    expect(await chart(page).getAttribute('data-bars')).toBe('0');
    expect(await chart(page).locator('.chart-head').textContent()).toBe('EURUSD,M1');
    expect(await textPixels(page)).toBeGreaterThan(0);
  });
});
