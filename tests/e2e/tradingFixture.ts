import type { Browser, BrowserContextOptions, Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { startFixtureServer } from './fixtures/devServer';
import { baseUrl, launchBrowser, sim } from './harness';
import { recordTraffic } from './pageTraffic';

// Shared by the Market Watch and order ticket browser tests: the trading fixture page and the simulated
// server's log of the orders it was sent.

export type HttpEntry = { seq: number; t: number; kind: 'http'; method: string; path: string; body: string | null; status: number };
type LogEntry = HttpEntry | { seq: number; t: number; kind: string };

export const serverLog = async (): Promise<LogEntry[]> => (await sim<{ data: LogEntry[] }>('log')).data;
export const lastSeq = async (): Promise<number> => (await serverLog()).at(-1)?.seq ?? 0;

/** Requests of one method and path answered after the given log position, oldest first. */
export async function requests(method: string, path: string, after: number): Promise<HttpEntry[]> {
  return (await serverLog()).filter(
    (e): e is HttpEntry => e.seq > after && e.kind === 'http' && (e as HttpEntry).method === method && (e as HttpEntry).path === path,
  );
}

/** The order requests sent after the given log position, as their status and parsed body. */
export async function orderPosts(after: number): Promise<{ status: number; body: Record<string, unknown>; t: number; seq: number }[]> {
  return (await requests('POST', '/api/v1/orders', after)).map((e) => ({ status: e.status, body: JSON.parse(e.body ?? '{}'), t: e.t, seq: e.seq }));
}

/** Sets a quote at the server and on the stream. */
export const setQuote = (symbol: string, bid: number, ask: number) => sim('tick', { symbol, bid, ask });

export interface TradingPageChoices {
  /** Over the 1200 by 900 window, e.g. a time zone. */
  context?: BrowserContextOptions;
  /** Installs the test's clock in the page at this time (true: now); it runs on with real time until moved. */
  clock?: true | number | string;
}

export interface TradingFixture {
  browser: () => Browser;
  /** A page with Market Watch and the order ticket, logged in with the given account, its traffic recorded. */
  open: (login: string, password: string, choices?: TradingPageChoices) => Promise<Page>;
}

/**
 * Registers the hooks of a test file that uses the trading page: a reset server, a browser and the fixture
 * server before the tests, and afterwards the random walk running again for the next file.
 */
export function setUpTradingFixture(): TradingFixture {
  let browser: Browser;
  let fixture: Awaited<ReturnType<typeof startFixtureServer>>;
  beforeAll(async () => {
    await sim('reset');
    [browser, fixture] = await Promise.all([launchBrowser(), startFixtureServer(baseUrl())]);
  });
  afterAll(async () => {
    await sim('pause', { paused: false });
    await browser?.close();
    await fixture?.close();
  });
  return {
    browser: () => browser,
    open: (login, password, choices) => openTradingPage(browser, fixture.url(`trading.html?login=${login}&password=${password}`), choices),
  };
}

async function openTradingPage(browser: Browser, url: string, choices: TradingPageChoices = {}): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 900 }, ...choices.context });
  await recordTraffic(context);
  if (choices.clock !== undefined) await context.clock.install(choices.clock === true ? {} : { time: choices.clock });
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.title !== 'Trading fixture');
  if (!(await page.title()).startsWith('ready')) throw new Error(await page.title());
  await page.locator('.grid.mw tbody tr').first().waitFor();
  return page;
}

/** The journal lines written so far, newest first, without their time. */
export async function journalLines(page: Page): Promise<string[]> {
  const text = (await page.locator('#journal').textContent()) ?? '';
  return text.split('\n').filter(Boolean).map((line) => line.replace(/^.*? {2}/, ''));
}
