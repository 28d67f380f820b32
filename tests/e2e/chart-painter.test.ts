import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { PAINTER_FAILED_LINE } from '../../ui/chart/painter';
import { chartPixels, journal } from './chartFixture';
import { launchBrowser, logIn, openTerminal, sim, type PainterCanvases } from './harness';

// Where the charts' painter worker cannot draw, the charts are drawn on the page, and look as the worker draws
// them. A page without canvases a worker can draw draws them so from the start; a painter that fails to start,
// throws on its messages or never answers its first paint is given up (the last after 3 s of the page's clock):
// the charts get fresh canvases, the journal says so once, and a chart's picture is still saved, one asked for
// while the painter hung among them. The random walk is paused and the countdown off, so that two pages show one
// picture.

const LAYOUT = (context: BrowserContext) =>
  context.addInitScript(() => {
    localStorage.setItem('qv_wins', JSON.stringify([{ id: 'w0', symbol: 'EURUSD', tf: 'H1' }]));
    localStorage.setItem('qv_win_active', 'w0');
    localStorage.setItem('qv_chart_cfg', JSON.stringify({ countdown: false }));
  });

/** A page whose workers run `source` instead of their own script. */
const workersRunning = (source: string) => (context: BrowserContext) =>
  context.addInitScript((body) => {
    const Native = window.Worker;
    window.Worker = class extends Native {
      constructor(_url: string | URL, options?: WorkerOptions) {
        super(URL.createObjectURL(new Blob([body], { type: 'text/javascript' })), options);
      }
    };
  }, source);

const WITHOUT_OFFSCREEN = (context: BrowserContext) =>
  context.addInitScript(() => {
    delete (HTMLCanvasElement.prototype as Partial<HTMLCanvasElement>).transferControlToOffscreen;
  });

async function openChart(browser: Browser, prepare: (context: BrowserContext) => Promise<unknown>): Promise<{ context: BrowserContext; page: Page }> {
  const opened = await openTerminal(browser, '/', {
    beforeLoad: async (context) => {
      await context.clock.install();
      await LAYOUT(context);
      await prepare(context);
    },
  });
  await logIn(opened.page);
  await opened.page.locator('.chart[data-bars]:not([data-bars="0"])').waitFor();
  await opened.page.mouse.move(1, 1);
  return opened;
}

/** Pixels of two pictures of one chart that differ by more than a blended pixel's rounding. */
function differing(a: readonly number[], b: readonly number[]): number {
  let count = 0;
  for (let i = 0; i < a.length; i++) if (Math.abs(a[i] - b[i]) > 8) count++;
  return count;
}

const savePicture = (page: Page) => page.locator('.toolbar button[title="Save chart as picture"]').click();

describe.each<[string, (context: BrowserContext) => Promise<unknown>, boolean]>([
  ['a page whose canvases no worker can draw', WITHOUT_OFFSCREEN, false],
  ['a painter that fails to start', workersRunning("throw new Error('the painter cannot start');"), true],
  ['a painter that throws on its messages', workersRunning("onmessage = () => { throw new Error('the painter broke'); };"), true],
  ['a painter that never answers', workersRunning('onmessage = () => {};'), true],
])('the chart on %s', (_name, prepare, givenUp) => {
  let browser: Browser;
  let reference: number[];
  let context: BrowserContext | undefined;

  beforeAll(async () => {
    await sim('reset');
    await sim('pause', { paused: true });
    browser = await launchBrowser();
    // The chart as the painter draws it.
    const drawn = await openChart(browser, () => Promise.resolve());
    reference = await chartPixels(drawn.page, 0, null, null);
    await drawn.context.close();
  });

  afterEach(async () => {
    await context?.close();
  });

  afterAll(async () => {
    await sim('pause', { paused: false });
    await browser?.close();
  });

  it('is drawn on the page as the painter draws it, says so when the painter was given up, and saves its picture', async () => {
    const opened = await openChart(browser, prepare);
    context = opened.context;
    const { page } = opened;
    // Asked for before the page's clock passes the painter's 3 s: answered once the chart is on the page.
    const download = page.waitForEvent('download');
    await savePicture(page);
    await page.clock.runFor(3_000);
    expect((await download).suggestedFilename()).toMatch(/^EURUSD_H1_.*\.png$/);
    if (givenUp) await expect.poll(() => journal(page)).toContain(PAINTER_FAILED_LINE);
    const drawn = await chartPixels(page, 0, null, null);
    expect(drawn.length).toBe(reference.length);
    expect(differing(drawn, reference)).toBe(0);
    // One canvas for the chart and one for its pointer: the fresh ones took the worker's places.
    expect(await page.locator('.chart-canvas canvas').count()).toBe(2);
    await page.clock.runFor(3_000);
    expect((await journal(page)).filter((line) => line === PAINTER_FAILED_LINE)).toHaveLength(givenUp ? 1 : 0);
    expect(await page.evaluate(() => (window as unknown as { painterCanvases: PainterCanvases }).painterCanvases())).toBeNull();
  });
});
