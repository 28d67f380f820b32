import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, logIn, openTerminal, setUpTerminal, sim } from './harness';

// The terminal window in a small desktop window (1024 by 700): with eight chart windows open every tab, close
// mark and the "+" of the chart tab strip stay on screen and the page never scrolls sideways; with the left
// column at its widest or narrowest the tab strips beside it keep every tab within reach.

/** Elements under `selector` whose right edge lies past the window's right edge, by their text. */
const pastRightEdge = (page: Page, selector: string) =>
  page
    .locator(selector)
    .evaluateAll((els) => els.filter((e) => e.getBoundingClientRect().right > window.innerWidth + 0.5).map((e) => e.textContent));

describe('a narrow terminal window', () => {
  const terminal = setUpTerminal({
    ready: async (page) => {
      await page.setViewportSize({ width: 1024, height: 700 });
      await logIn(page);
      for (const symbol of ['USDCHF', 'AUDUSD', 'USDCAD', 'NZDUSD']) {
        await page.locator('.tab-add').click();
        await page.locator('.nc-menu > div', { hasText: new RegExp(`^${symbol}$`) }).click();
      }
      await page.locator('.tabs.charts > span', { hasText: 'NZDUSD,M15' }).waitFor();
    },
  });

  it('shows eight chart tabs', async () => {
    const { page } = terminal;
    expect(await page.locator('.tabs.charts > span:not(.tab-add)').count()).toBe(8);
  });

  it.each([
    ['chart tabs', '.tabs.charts > span'],
    ['close marks', '.tabs.charts .tab-x'],
    ['Toolbox tabs', '.toolbox .tabs > *'],
    ['status bar', '.statusbar > *'],
  ])('keeps the %s inside the window', async (_name, selector) => {
    const { page } = terminal;
    expect(await pastRightEdge(page, selector)).toEqual([]);
  });

  it('cuts long tab names with an ellipsis rather than wrapping them', async () => {
    const { page } = terminal;
    const heights = await page.locator('.tabs.charts > span').evaluateAll((els) => els.map((e) => Math.round(e.getBoundingClientRect().height)));
    expect(new Set(heights).size).toBe(1);
  });

  it('keeps each tiled chart\'s one-click panel inside its own window', async () => {
    const { page } = terminal;
    // A point just inside each window's left edge, at the height of its one-click panel, belongs to that window.
    const owners = await page.locator('.charts-area .cwin').evaluateAll((wins) =>
      wins.map((win) => {
        const panel = win.querySelector('.oneclick');
        if (!panel) return true;
        const box = win.getBoundingClientRect();
        const y = panel.getBoundingClientRect().top + 10;
        return document.elementFromPoint(box.left + 4, y)?.closest('.cwin') === win;
      }),
    );
    expect(owners).toEqual(owners.map(() => true));
  });

  it('opens a ninth window from the "+" tab, which drops the oldest', async () => {
    const { page } = terminal;
    await page.locator('.tab-add').click();
    await page.locator('.nc-menu > div', { hasText: /^EURJPY$/ }).click();
    await expect.poll(() => page.locator('.tabs.charts > span.on').textContent()).toBe('EURJPY,M15×');
    expect(await page.locator('.tabs.charts > span:not(.tab-add)').count()).toBe(8);
    expect(await page.evaluate(() => [document.documentElement.scrollLeft, document.body.scrollLeft])).toEqual([0, 0]);
  });
});

describe('tab strips beside a wide or narrow left column', () => {
  let browser: Browser;

  beforeAll(async () => {
    await sim('reset');
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
  });

  /** Tabs of a strip that end past the right edge of the box they are shown in. */
  const cutOff = (page: Page, box: string, tabs: string) =>
    page.locator(box).evaluate((el, selector) => {
      const right = el.getBoundingClientRect().right;
      return [...el.querySelectorAll(selector)].filter((t) => t.getBoundingClientRect().right > right + 0.5).map((t) => t.textContent);
    }, tabs);

  it.each([
    [640, '.toolbox', '.tabs.bottom > *'],
    [170, '.left > .slot:first-child', '.tabs.small > *'],
  ])('with a left column %i px wide every tab of %s lies inside it', async (leftW, box, tabs) => {
    const { context, page } = await openTerminal(browser);
    try {
      await page.setViewportSize({ width: 1024, height: 700 });
      await page.evaluate((w) => localStorage.setItem('qv_layout', JSON.stringify({ leftW: w })), leftW);
      await page.reload();
      await logIn(page);
      await page.locator(`${box} ${tabs}`).first().waitFor();
      expect(await cutOff(page, box, tabs)).toEqual([]);
      // Every tab still answers a click on what is left of it.
      const last = page.locator(`${box} ${tabs}`).last();
      await last.click();
      expect(await last.getAttribute('class')).toContain('on');
    } finally {
      await context.close();
    }
  });
});
