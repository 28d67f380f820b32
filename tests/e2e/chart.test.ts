import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import type { Bar } from '../../ui/session/types';
import { baseUrl, holdServerClockInNextMinute, launchBrowser, logIn, openTerminal, pausePageClock, serverClock, settleFrames, sim, type CanvasPixels } from './harness';
import { fetchesOf, recordTraffic } from './pageTraffic';
import { chartPicture } from './chartFixture';

// The chart view against the simulated server: the first page and its last bar, live ticks into the forming
// bar and across a period boundary, paging back to the end of the history, a failed first page that
// recovers, chart-script plots and the closed deals of the symbol.

async function serverCandles(symbol: string, tf: string, limit: number): Promise<Bar[]> {
  const reply = await fetch(`${baseUrl()}/api/v1/market/candles?symbol=${symbol}&tf=${tf}&limit=${limit}`);
  return ((await reply.json()) as { data: Bar[] }).data;
}

interface ChartChoices {
  /** Put in local storage before login. */
  stored?: Record<string, string>;
  account?: string;
  password?: string;
  /** Installs the test's clock in the page, which then runs on with real time until the test moves it. */
  pageClock?: boolean;
}

/** A fresh context showing one chart window, logged in, its page's traffic recorded. */
async function openChart(browser: Browser, symbol: string, tf: string, choices: ChartChoices = {}): Promise<{ context: BrowserContext; page: Page }> {
  const { account = '10001', password = 'demo-pass' } = choices;
  const { context, page } = await openTerminal(browser, '/', {
    beforeLoad: async (ctx) => {
      await recordTraffic(ctx);
      if (choices.pageClock) await ctx.clock.install();
    },
  });
  await page.evaluate(
    (entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    },
    { qv_wins: JSON.stringify([{ id: 'w0', symbol, tf }]), qv_win_active: 'w0', ...choices.stored },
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
  return page.evaluate(async (colour) => {
    const canvas = document.querySelector('.chart .chart-canvas canvas') as HTMLCanvasElement;
    const { data } = await (window as unknown as { canvasPixels: CanvasPixels }).canvasPixels(canvas);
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

/** The header's closing price, once it shows one. */
const headerClose = async (page: Page) => (await header(page))?.split(' ').at(-1);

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

  it('paints a resized chart at its new size in the frame that lays the new size out', async () => {
    const opened = await openChart(browser, 'EURUSD', 'M15');
    context = opened.context;
    await opened.page.locator('.chart[data-bars="500"]').waitFor();
    // The box shrinks in one frame's callbacks; the next frame's first callback asks for the canvas's picture,
    // which holds whatever was drawn before it. A chart that waits for a frame of its own to repaint has drawn
    // nothing at the new size by then.
    const seen = await opened.page.locator('.chart .chart-canvas').evaluate(
      (box: HTMLElement) =>
        new Promise<{ box: number[]; canvas: number[]; shown: number[]; drawn: boolean }>((resolve) => {
          const canvas = box.querySelector('canvas')!;
          const read = (window as unknown as { canvasPixels: CanvasPixels }).canvasPixels;
          requestAnimationFrame(() => {
            const [width, height] = [box.clientWidth - 120, box.clientHeight - 60];
            Object.assign(box.style, { flex: 'none', width: `${width}px`, height: `${height}px` });
            requestAnimationFrame(() => {
              const shown = canvas.getBoundingClientRect();
              const laidOut = [box.clientWidth, box.clientHeight];
              void read(canvas).then(({ data, width: w, height: h }) => {
                let drawn = false;
                for (let i = 3; i < data.length && !drawn; i += 4) drawn = data[i] !== 0;
                resolve({ box: laidOut, canvas: [w / devicePixelRatio, h / devicePixelRatio], shown: [shown.width, shown.height], drawn });
              });
            });
          });
        }),
    );
    expect(seen.box[0]).toBeGreaterThan(300);
    expect(seen.canvas).toEqual(seen.box);
    expect(seen.shown).toEqual(seen.box);
    expect(seen.drawn).toBe(true);
  });

  it('moves the close with a pushed tick and opens a new bar at the period boundary', async () => {
    // The server's clock stands in one minute while the page loads and the first ticks come, then moves on.
    const minute = await holdServerClockInNextMinute();
    await sim('tick', { symbol: 'EURUSD', bid: 1.2343, ask: 1.2345 });
    const opened = await openChart(browser, 'EURUSD', 'M1');
    context = opened.context;
    const { page } = opened;
    expect(await header(page)).toMatch(/ 1\.23430$/);
    const n = await barCount(page);
    await sim('tick', { symbol: 'EURUSD', bid: 1.2345, ask: 1.2347 });
    await expect.poll(() => headerClose(page)).toBe('1.23450');
    expect(await barCount(page)).toBe(n);
    await sim('tick', { symbol: 'EURUSD', bid: 1.2341, ask: 1.2343 });
    await expect.poll(() => headerClose(page)).toBe('1.23410');
    expect(await barCount(page)).toBe(n);
    expect(await header(page)).toMatch(/ 1\.23450 [\d.]+ 1\.23410$/); // high and low hold both ticks

    await serverClock({ set: minute + 60_000 });
    await sim('tick', { symbol: 'EURUSD', bid: 1.2352, ask: 1.2354 });
    await expect.poll(() => barCount(page)).toBe(n + 1);
    // The new bar opens at the previous close.
    expect(await header(page)).toBe('EURUSD,M1 1.23410 1.23520 1.23410 1.23520');
    const [last] = (await serverCandles('EURUSD', 'M1', 1)).slice(-1);
    expect(last).toMatchObject({ time: minute + 60_000, o: 1.2341, c: 1.2352 });
  });

  it('merges in the newest page after a stream reconnection, keeping an extreme it missed', async () => {
    // The high and the check fall into one minute: the server's clock stands still meanwhile.
    await serverClock({ advance: 0 });
    const opened = await openChart(browser, 'EURUSD', 'M1', { pageClock: true });
    context = opened.context;
    const { page } = opened;
    await sim('tick', { symbol: 'EURUSD', bid: 1.2345, ask: 1.2347 });
    await expect.poll(() => headerClose(page)).toBe('1.23450');
    await sim('drop-stream');
    await page.locator('.statusbar', { hasText: 'No connection' }).waitFor();
    // While the chart is cut off, the price spikes and comes back.
    await sim('tick', { symbol: 'EURUSD', bid: 1.2999, ask: 1.3001 });
    await sim('tick', { symbol: 'EURUSD', bid: 1.2346, ask: 1.2348 });
    expect(await header(page)).toMatch(/ 1\.23450$/);
    // The page connects again 3 seconds after the loss.
    await page.clock.runFor(3_000);
    await expect.poll(async () => header(page)).toMatch(/ 1\.29990 [\d.]+ 1\.23460$/);
  });

  it('redraws every second of the page’s time, so the countdown to the bar’s close goes on without ticks', async () => {
    const opened = await openChart(browser, 'EURUSD', 'M1', { pageClock: true });
    context = opened.context;
    const { page } = opened;
    const picture = () => chartPicture(page);
    await pausePageClock(page);
    // The pause fired the timer's beat, whose frame is drawn in the next second: from then on each second of the
    // page holds one redraw, with another countdown. Nothing else redraws here; a slower beat would skip seconds.
    await page.clock.runFor(1_000);
    const pictures = [await picture()];
    for (let second = 1; second <= 4; second++) {
      await page.clock.runFor(1_000);
      pictures.push(await picture());
    }
    for (let i = 1; i < pictures.length; i++) expect(pictures[i], `second ${i}`).not.toBe(pictures[i - 1]);
  });

  it('pages older bars in while scrolling back, until the history ends', async () => {
    const opened = await openChart(browser, 'EURUSD', 'MN');
    context = opened.context;
    const { page } = opened;
    const total = (await serverCandles('EURUSD', 'MN', 5000)).length;
    expect(total).toBeGreaterThan(500);
    expect(await barCount(page)).toBe(500);
    for (let i = 0; i < 40 && (await barCount(page)) < total; i++) await dragRight(page, 600);
    await expect.poll(() => barCount(page), { timeout: 15_000 }).toBe(total);
    const pagesAsked = async () => (await fetchesOf(page, '/api/v1/market/candles')).filter((e) => e.url?.includes('before=')).length;
    await settleFrames(page);
    const asked = await pagesAsked();
    expect(asked).toBeGreaterThan(0);
    await dragRight(page, 600);
    await dragRight(page, 600);
    // The drags are drawn, and an older page would be asked for right after the drawing.
    await settleFrames(page);
    expect(await pagesAsked()).toBe(asked); // the history has ended: no more pages
  });

  it('shows the crosshair while the chart is dragged, and none of it stays on the chart after the release', async () => {
    // The countdown is off: it would change the chart between the pictures.
    const opened = await openChart(browser, 'EURUSD', 'M15', { stored: { qv_chart_cfg: JSON.stringify({ countdown: false }) } });
    context = opened.context;
    const { page } = opened;
    const pointerLayer = page.locator('.chart canvas.chart-pointer');
    // What the chart shows, kept in the page under a name: its canvas, with the pointer layer over it when that is
    // on show.
    const keep = (name: string, withPointer: boolean) =>
      page.locator('.chart .chart-canvas').evaluate(
        async (box: HTMLElement, [name, withPointer]) => {
          const [base, pointer] = [...box.querySelectorAll('canvas')];
          const read = (window as unknown as { canvasPixels: CanvasPixels }).canvasPixels;
          const shot = document.createElement('canvas');
          const below = await read(base);
          [shot.width, shot.height] = [below.width, below.height];
          const ctx = shot.getContext('2d')!;
          ctx.putImageData(below, 0, 0);
          if (withPointer && pointer.style.display !== 'none') ctx.drawImage(await createImageBitmap(await read(pointer)), 0, 0);
          const kept = ((window as unknown as { kept?: Record<string, Uint8ClampedArray> }).kept ??= {});
          kept[name] = ctx.getImageData(0, 0, shot.width, shot.height).data;
        },
        [name, withPointer] as const,
      );
    /** Channels of two kept pictures further apart than two paints of one picture may round a blended pixel. */
    const differing = (a: string, b: string) =>
      page.evaluate(
        ([a, b]) => {
          const kept = (window as unknown as { kept: Record<string, Uint8ClampedArray> }).kept;
          let n = 0;
          for (let i = 0; i < kept[a].length; i++) if (Math.abs(kept[a][i] - kept[b][i]) > 8) n++;
          return n;
        },
        [a, b] as const,
      );
    const box = (await page.locator('.chart .chart-canvas').boundingBox())!;
    const [x, y] = [box.x + 300, box.y + box.height / 3];
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let step = 1; step <= 5; step++) await page.mouse.move(x + step * 16, y);
    await settleFrames(page);
    await keep('dragged', true);
    await page.mouse.up();
    await pointerLayer.waitFor({ state: 'visible' });
    await settleFrames(page);
    await keep('released', true);
    await keep('releasedChart', false);
    await page.mouse.move(1, 1);
    await pointerLayer.waitFor({ state: 'hidden' });
    await settleFrames(page);
    await keep('withoutPointer', false);
    // Released where the drag ended, the chart shows what it showed while dragged, crosshair and all; the
    // crosshair is on the layer over the chart by then, and the chart itself is what it is without the pointer.
    expect(await differing('withoutPointer', 'dragged')).toBeGreaterThan(100);
    expect(await differing('released', 'dragged')).toBe(0);
    expect(await differing('releasedChart', 'withoutPointer')).toBe(0);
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
      stored: { qv_chart_scripts: JSON.stringify([script]), qv_indicators: '[]' },
    });
    context = opened.context;
    await expect.poll(() => countColour(opened.page, '#ff00ff'), { timeout: 15_000 }).toBeGreaterThan(100);
  });

  it('marks the closed deals of the symbol while the history option is on', async () => {
    const marks = (page: Page) => Promise.all([countColour(page, '#2f7bf5'), countColour(page, '#ef5350')]).then(([a, b]) => a + b);
    const open = (history: boolean) =>
      openChart(browser, 'EURUSD', 'W1', { stored: { qv_chart_cfg: JSON.stringify({ history, levels: false }) }, account: '20001', password: 'live-pass' });

    const off = await open(false);
    context = off.context;
    // Deals come only from the history request: without one, the drawn chart is all there will be.
    await settleFrames(off.page);
    expect(await fetchesOf(off.page, '/api/v1/history')).toEqual([]);
    expect(await marks(off.page)).toBe(0);
    await off.context.close();

    const on = await open(true);
    context = on.context;
    await expect.poll(() => fetchesOf(on.page, '/api/v1/history').then((f) => f.length)).toBeGreaterThan(0);
    await expect.poll(() => marks(on.page)).toBeGreaterThan(20);
  });
});
