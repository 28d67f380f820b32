import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { settleFrames, setUpTerminal, sim } from './harness';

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
