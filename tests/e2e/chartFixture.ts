import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { baseUrl, launchBrowser, logIn, openTerminal, sim, type CanvasPixels } from './harness';
import { recordTraffic } from './pageTraffic';

// Shared by the chart browser tests: a logged-in terminal with chosen chart windows, REST calls with the test's
// own token, the journal, and reading the chart canvas (where a colour is drawn).

/** A REST call to the simulated server with the given token; resolves to the reply's `data`. */
export async function rest<T = unknown>(method: 'GET' | 'POST', path: string, token: string, body?: unknown): Promise<T> {
  const reply = await fetch(baseUrl() + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await reply.json()) as { data?: T; error?: string };
  if (!reply.ok) throw new Error(`${path}: ${reply.status} ${json.error}`);
  return json.data as T;
}

export async function tokenFor(login: string, password: string): Promise<string> {
  const reply = await fetch(`${baseUrl()}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ login, email: login, password, totp: '' }),
  });
  return ((await reply.json()) as { data: { tokens: { access_token: string } } }).data.tokens.access_token;
}

export interface ChartStart {
  /** Chart windows as [symbol, timeframe]; tiled. */
  windows: [string, string][];
  /** Further local storage entries (for example `qv_chart_cfg`). */
  stored?: Record<string, string>;
  login?: string;
  password?: string;
  /** Installs the test's clock in the page, which then runs on with real time until the test moves it. */
  pageClock?: boolean;
  /** Waits until every chart shows its bars; on unless false (a chart without history shows none). */
  waitForBars?: boolean;
}

/** A fresh browser context logged in with the given chart windows, each showing its bars (see `waitForBars`), its traffic recorded. */
export async function openCharts(browser: Browser, start: ChartStart): Promise<{ context: BrowserContext; page: Page }> {
  const { context, page } = await openTerminal(browser, '/', {
    beforeLoad: async (ctx) => {
      await recordTraffic(ctx);
      if (start.pageClock) await ctx.clock.install();
    },
  });
  const wins = start.windows.map(([symbol, tf], i) => ({ id: `w${i}`, symbol, tf }));
  await page.evaluate(
    (entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    },
    { qv_wins: JSON.stringify(wins), qv_win_active: 'w0', qv_tile: '1', ...start.stored },
  );
  await page.reload();
  await logIn(page, start.login, start.password);
  if (start.waitForBars !== false) for (let i = 0; i < wins.length; i++) await chartLoaded(page, i);
  else await page.locator('.charts-area .cwin').nth(wins.length - 1).locator('.chart-canvas').waitFor();
  return { context, page };
}

/**
 * Registers the hooks of a chart test file: the server reset with its random walk stopped and one browser for
 * the file, each test's page closed after it. `open` logs in with the given chart windows.
 */
export function chartSession(): { open: (start: ChartStart) => Promise<Page> } {
  let browser: Browser | undefined;
  let context: BrowserContext | undefined;
  beforeAll(async () => {
    await sim('reset');
    await sim('pause', { paused: true });
    browser = await launchBrowser();
  });
  afterEach(async () => {
    await context?.close();
    context = undefined;
  });
  afterAll(async () => {
    await sim('pause', { paused: false });
    await browser?.close();
  });
  return {
    open: async (start) => {
      if (!browser) throw new Error('no browser: open is for the tests of the file');
      const opened = await openCharts(browser, start);
      context = opened.context;
      return opened.page;
    },
  };
}

/** The canvas box of the i-th chart window. */
export const chartBox = (page: Page, i = 0): Locator => page.locator('.charts-area .cwin').nth(i).locator('.chart-canvas');

/** Waits until the i-th chart shows its bars (the header then carries the last bar's prices). */
export async function chartLoaded(page: Page, i = 0): Promise<void> {
  await page.locator('.charts-area .cwin').nth(i).locator('.chart-head', { hasText: /,\w+ \d/ }).waitFor({ timeout: 20_000 });
}

/** The position of the i-th chart's canvas box in the page. */
export async function boxAt(page: Page, i = 0): Promise<{ x: number; y: number; w: number; h: number }> {
  const box = await chartBox(page, i).boundingBox();
  if (!box) throw new Error('chart canvas box not on screen');
  return { x: box.x, y: box.y, w: box.width, h: box.height };
}

/**
 * The RGBA pixels of a column (`y` null), one point, or all of the i-th chart (`x` null too) as the user sees
 * them without the pointer: the chart's canvas once everything drawn on it so far is in it. The test page runs at
 * a device pixel ratio of 1.
 */
export function chartPixels(page: Page, i: number, x: number | null, y: number | null): Promise<number[]> {
  return composedChart(page, i, [x === null ? null : Math.round(x), y === null ? null : Math.round(y)], false) as Promise<number[]>;
}

/** The i-th chart as the user sees it without the pointer (see `chartPixels`), as a PNG data URL. */
export function chartPicture(page: Page, i = 0): Promise<string> {
  return composedChart(page, i, [null, null], true) as Promise<string>;
}

function composedChart(page: Page, i: number, at: readonly [number | null, number | null], asPicture: boolean): Promise<number[] | string> {
  return chartBox(page, i).evaluate(
    async (box: HTMLElement, [[col, row], picture]) => {
      const base = box.querySelector('canvas:not(.chart-pointer)') as HTMLCanvasElement;
      const drawn = await (window as unknown as { canvasPixels: CanvasPixels }).canvasPixels(base);
      const shot = document.createElement('canvas');
      shot.width = drawn.width;
      shot.height = drawn.height;
      const ctx = shot.getContext('2d');
      if (!ctx) return [];
      ctx.putImageData(drawn, 0, 0);
      if (picture) return shot.toDataURL();
      if (col === null) return [...ctx.getImageData(0, 0, shot.width, shot.height).data];
      return [...ctx.getImageData(col, row ?? 0, 1, row === null ? shot.height : 1).data];
    },
    [at, asPicture] as const,
  );
}

/**
 * The canvas rows (CSS px from the top of the chart) at which the given colour is drawn in the column x of the
 * i-th chart, each channel within `tolerance` (sloped lines are smoothed into their background).
 */
export async function rowsOfColour(page: Page, rgb: [number, number, number], x: number, i = 0, tolerance = 0): Promise<number[]> {
  const data = await chartPixels(page, i, x, null);
  const near = (v: number, want: number) => Math.abs(v - want) <= tolerance;
  const rows: number[] = [];
  for (let y = 0; y * 4 < data.length; y++) if (near(data[y * 4], rgb[0]) && near(data[y * 4 + 1], rgb[1]) && near(data[y * 4 + 2], rgb[2])) rows.push(y);
  return rows;
}

/**
 * The y (page coordinates) of a price line, found from the solid box that labels it (lines at fractional ys are
 * smoothed): the price tag on the axis, whose top is 9 px above the line, or a trade level's label at the left,
 * whose top is 14 px above it.
 */
export async function lineY(page: Page, rgb: [number, number, number], label: 'tag' | 'level'): Promise<number> {
  const box = await boxAt(page);
  const column = label === 'tag' ? box.w - 9 : 6;
  let rows: number[] = [];
  await expect.poll(async () => (rows = await rowsOfColour(page, rgb, column)).length, { timeout: 10_000 }).toBeGreaterThan(0);
  return box.y + rows[0] + (label === 'tag' ? 9 : 14);
}

/** The colour of one pixel of the i-th chart, as "r,g,b". */
export async function pixelAt(page: Page, x: number, y: number, i = 0): Promise<string> {
  const d = await chartPixels(page, i, x, y);
  return d.length >= 3 ? `${d[0]},${d[1]},${d[2]}` : '';
}

/** Drags with the primary button from one page point to another in small steps. */
export async function drag(page: Page, from: [number, number], to: [number, number], steps = 8): Promise<void> {
  await page.mouse.move(from[0], from[1]);
  await page.mouse.down();
  await page.mouse.move(to[0], to[1], { steps });
  await page.mouse.up();
}

export const storedJson = async <T = unknown>(page: Page, key: string): Promise<T> =>
  page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), key);

/** The journal's messages, newest first, without their times (read from the Journal tab). */
export async function journal(page: Page): Promise<string[]> {
  const tabs = page.locator('.toolbox .tabs.bottom > span');
  const back = await page.locator('.toolbox .tabs.bottom > .on').textContent();
  await tabs.filter({ hasText: /^Journal$/ }).click();
  const lines = await page.locator('.toolbox-body .journal > *').allTextContents();
  if (back && back !== 'Journal') await tabs.filter({ hasText: new RegExp(`^${back}$`) }).click();
  return lines.map((line) => line.replace(/^.*? {2}/, ''));
}
