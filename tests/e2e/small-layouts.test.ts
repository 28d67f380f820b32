import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { figureMisfits } from './figureBoxes';
import { setUpTerminal } from './harness';

// What a trader must be able to read at the small sizes, measured on the page's boxes in both themes: the
// Navigator's "connected" tag of a read-only login at the default column width, Market Watch's Ask and spread
// columns at the narrowest left column, the symbol and timeframe of eight chart tabs in a 1024 px window, and
// buttons that look disabled when they are.

type Theme = 'light' | 'dark';

const READ_ONLY = { account: '10001', password: 'demo-view' };

/** Theme and, when given, the left column's width, stored before the page starts. */
function storedChoices(theme: Theme, leftW?: number) {
  return {
    context: { viewport: { width: 1024, height: 700 } },
    beforeLoad: (context: import('playwright-core').BrowserContext) =>
      context.addInitScript(
        ([t, width]) => {
          localStorage.setItem('qv_theme', t as string);
          if (width) localStorage.setItem('qv_layout', JSON.stringify({ mw: true, nav: true, tb: true, leftW: width, tbH: 240, mwFrac: 0.58 }));
        },
        [theme, leftW ?? 0] as const,
      ),
  };
}

/** Elements under the selector whose content is wider than their box (cut off or cut with an ellipsis), by text. */
const cutOff = (page: Page, selector: string) =>
  page.locator(selector).evaluateAll((els) => els.filter((e) => e.scrollWidth > e.clientWidth).map((e) => e.textContent));

/** Elements under the selector that reach past the right edge of their closest `within` ancestor, by text. */
const pastRightOf = (page: Page, selector: string, within: string) =>
  page.locator(selector).evaluateAll(
    (els, outer) =>
      els
        .filter((e) => e.getBoundingClientRect().right > (e.closest(outer)?.getBoundingClientRect().right ?? Infinity) + 0.5)
        .map((e) => e.textContent),
    within,
  );

describe.each<Theme>(['light', 'dark'])('a 1024 by 700 window in the %s theme', (theme) => {
  describe('a read-only login at the default column width with eight chart windows', () => {
    const terminal = setUpTerminal({
      ...storedChoices(theme),
      login: READ_ONLY,
      ready: async (page) => {
        for (const symbol of ['USDCHF', 'AUDUSD', 'USDCAD', 'NZDUSD']) {
          await page.locator('.tab-add').click();
          await page.locator('.nc-menu > div', { hasText: new RegExp(`^${symbol}$`) }).click();
        }
        await page.locator('.tabs.charts > span', { hasText: 'NZDUSD,M15' }).waitFor();
      },
    });

    it('shows the Navigator\'s "connected" tag and the read-only mark whole', async () => {
      const { page } = terminal;
      const row = page.locator('.nav .tn.acct.cur');
      expect(await row.locator('.tn-tag').textContent()).toBe('connected');
      expect(await row.textContent()).toBe('10001: Dana Demo (Demo) (read only)connected');
      expect(await pastRightOf(page, '.nav .tn.acct.cur > *', '.tree')).toEqual([]);
      expect(await cutOff(page, '.nav .tn.acct.cur > .tn-tag, .nav .tn.acct.cur > .marks')).toEqual([]);
    });

    it('shows every chart tab\'s symbol and timeframe whole, with its close mark inside the tab', async () => {
      const { page } = terminal;
      expect(await page.locator('.tabs.charts > span:not(.tab-add)').count()).toBe(8);
      expect(await cutOff(page, '.tabs.charts > span > :first-child')).toEqual([]);
      expect(await pastRightOf(page, '.tabs.charts .tab-x', '.tabs.charts > span')).toEqual([]);
      expect(await pastRightOf(page, '.tabs.charts > span', '.tabs.charts')).toEqual([]);
    });

    it('draws a disabled "Create alert" and a disabled small button faded, an enabled one not', async () => {
      const { page } = terminal;
      await page.locator('.toolbox .tabs > span', { hasText: /^Alerts$/ }).click();
      const create = page.getByRole('button', { name: 'Create alert' });
      await page.getByPlaceholder('price').fill('abc');
      const look = (selector: string) => page.locator(selector).evaluate((e) => [getComputedStyle(e).opacity, getComputedStyle(e).cursor]);
      expect(await create.isDisabled()).toBe(true);
      expect(await create.evaluate((e) => [getComputedStyle(e).opacity, getComputedStyle(e).cursor])).toEqual(['0.55', 'default']);
      await page.getByPlaceholder('price').fill('1.2');
      expect(await create.evaluate((e) => getComputedStyle(e).opacity)).toBe('1');
      // The Bots tab's small buttons, as the script editor writes them.
      await page.evaluate(() => {
        const box = document.createElement('div');
        box.id = 'mini-probe';
        box.innerHTML = '<button type="button" class="mini" disabled>Stop</button><button type="button" class="mini">Log</button>';
        document.body.append(box);
      });
      expect(await look('#mini-probe .mini:disabled')).toEqual(['0.55', 'default']);
      expect(await look('#mini-probe .mini:enabled')).toEqual(['1', 'pointer']);
      await page.evaluate(() => document.getElementById('mini-probe')?.remove());
    });
  });

  describe('a read-only login at the narrowest left column', () => {
    const terminal = setUpTerminal({
      ...storedChoices(theme, 170),
      login: READ_ONLY,
      ready: (page) => page.locator('.grid.mw tbody tr', { hasText: 'BTCUSD' }).waitFor(),
    });

    it('shows Market Watch\'s Bid, Ask and spread columns whole', async () => {
      const { page } = terminal;
      expect(await page.locator('.left').evaluate((e) => Math.round(e.getBoundingClientRect().width))).toBe(170);
      expect(await cutOff(page, '.grid.mw')).toEqual([]);
      expect(await pastRightOf(page, '.grid.mw th, .grid.mw td', '.grid.mw')).toEqual([]);
      // The widest figures of the list: BTCUSD's price and spread.
      const btc = await page.locator('.grid.mw tbody tr', { hasText: 'BTCUSD' }).locator('td').allTextContents();
      expect(btc[1]).toMatch(/^\d{5}\.\d\d$/);
      expect(btc[3]).toMatch(/^\d{4}$/);
    });

    it('still shows the Navigator\'s "connected" tag whole', async () => {
      const { page } = terminal;
      expect(await pastRightOf(page, '.nav .tn.acct.cur > .tn-tag', '.tree')).toEqual([]);
      expect(await cutOff(page, '.nav .tn.acct.cur > .tn-tag')).toEqual([]);
    });
  });
});

describe('Market Watch while its column narrows to a smaller font and widens again', () => {
  // The market stands still: no quote rewrites a figure, so only the new size can measure the figures again.
  const terminal = setUpTerminal({
    ...storedChoices('light'),
    login: READ_ONLY,
    paused: true,
    ready: (page) => page.locator('.grid.mw tbody tr', { hasText: 'BTCUSD' }).waitFor(),
  });

  it('keeps every quote figure exactly as wide as its text', async () => {
    const { page } = terminal;
    const figures = '.grid.mw .fig';
    const fontSize = () => page.locator('.grid.mw tbody td').first().evaluate((cell) => getComputedStyle(cell).fontSize);
    const width = () => page.locator('.left').evaluate((e) => Math.round(e.getBoundingClientRect().width));
    /** Drags the splitter right of the left column by dx pixels. */
    const dragColumn = async (dx: number) => {
      const box = (await page.locator('.split-v').boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2 + dx, box.y + box.height / 2, { steps: 4 });
      await page.mouse.up();
    };
    await expect.poll(() => figureMisfits(page, figures)).toEqual([]);
    const wide = await fontSize();
    const start = await width();
    await dragColumn(-1000);
    await expect.poll(width).toBe(170);
    expect(await fontSize()).not.toBe(wide);
    await expect.poll(() => figureMisfits(page, figures)).toEqual([]);
    await dragColumn(start - 170);
    await expect.poll(width).toBe(start);
    expect(await fontSize()).toBe(wide);
    await expect.poll(() => figureMisfits(page, figures)).toEqual([]);
  });
});
