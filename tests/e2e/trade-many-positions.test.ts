import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { journal, rest, tokenFor } from './chartFixture';
import { setUpTerminal, sim } from './harness';

// The Trade tab with more positions than a screen holds: it scrolls over all of them, draws those in view (and a
// few beside them), and every drawn row, the head, the summary, the trailing-stop menu and the keys work as with
// a handful of rows.

const COUNT = 1200;

const view = (page: Page) => page.locator('.toolbox-body .trade-view');
const rowAt = (page: Page, index: number) => page.locator(`.trade-view tbody tr[data-row="${index}"]`);
const cells = (page: Page, index: number) => rowAt(page, index).locator('td').allTextContents();
const ticketOf = (id: string) => id.replaceAll('-', '').slice(0, 8).toUpperCase();

/** The places of the drawn rows, first and last, and how far the box scrolls against how high it is. */
const drawn = (page: Page) =>
  view(page).evaluate((box) => {
    const rows = [...box.querySelectorAll('tbody tr[data-row]')].map((tr) => Number(tr.getAttribute('data-row')));
    return { first: rows[0], last: rows.at(-1), count: rows.length, scrollHeight: box.scrollHeight, height: box.clientHeight };
  });

/** Scrolls the box so that the row at `index` is at its top, as a user's scroll would. */
const scrollToRow = (page: Page, index: number) =>
  view(page).evaluate((box, i) => {
    const row = box.querySelector('tbody tr[data-row]');
    const height = row ? row.getBoundingClientRect().height : 20;
    box.scrollTop = i * height;
  }, index);

describe('Trade tab with many positions', () => {
  let token = '';
  let ids: { id: string; symbol: string; side: string }[] = [];
  const terminal = setUpTerminal({
    paused: true,
    prepare: async () => {
      await sim('positions', { account: '10001', count: COUNT });
      token = await tokenFor('10001', 'demo-pass');
      ids = await rest<{ id: string; symbol: string; side: string }[]>('GET', '/api/v1/positions', token);
    },
    login: true,
  });

  it('scrolls over every position while drawing a screenful, with the summary after the last', async () => {
    const { page } = terminal;
    await rowAt(page, 0).waitFor();
    const top = await drawn(page);
    expect(top.first).toBe(0);
    expect(top.count).toBeLessThan(40);
    const rowHeight = await rowAt(page, 0).evaluate((tr) => tr.getBoundingClientRect().height);
    expect(top.scrollHeight).toBeGreaterThan(COUNT * rowHeight);
    expect(top.scrollHeight).toBeLessThan((COUNT + 4) * rowHeight);
    expect((await cells(page, 0)).slice(0, 2)).toEqual([ids[0].symbol.toLowerCase(), ticketOf(ids[0].id)]);

    await view(page).evaluate((box) => (box.scrollTop = box.scrollHeight));
    await rowAt(page, COUNT - 1).waitFor();
    const end = await drawn(page);
    expect(end.last).toBe(COUNT - 1);
    expect(end.count).toBeLessThan(40);
    expect((await cells(page, COUNT - 1)).slice(0, 2)).toEqual([ids[COUNT - 1].symbol.toLowerCase(), ticketOf(ids[COUNT - 1].id)]);
    // The head stays over the rows, the summary follows the last one, both in view.
    const placed = await view(page).evaluate((box) => {
      const b = box.getBoundingClientRect();
      const head = box.querySelector('thead th')!.getBoundingClientRect();
      const summary = box.querySelector('tr.summary')!.getBoundingClientRect();
      return { headAtTop: Math.abs(head.top - b.top) < 1, summaryInView: summary.top >= b.top && summary.bottom <= b.bottom + 1 };
    });
    expect(placed).toEqual({ headAtTop: true, summaryInView: true });
    expect(await page.locator('.trade-view tr.summary td').first().textContent()).toMatch(/^Balance: 10 000\.00 USD/);
  });

  it('shows a row scrolled into view at its newest price, and moves it with the next tick', async () => {
    const { page } = terminal;
    const index = 600;
    const { symbol, id, side } = ids[index];
    const digits = (await rest<{ symbol: string; digits: number }[]>('GET', '/api/v1/market/instruments', token)).find((i) => i.symbol === symbol)!.digits;
    const quote = (await rest<Record<string, { bid: number; ask: number }>>('GET', '/api/v1/market/ticks', token))[symbol];
    const point = 10 ** -digits;
    // A few points' move: far less than would stop the account out.
    const move = async (points: number) => {
      const bid = Number((quote.bid + points * point).toFixed(digits));
      const ask = Number((quote.ask + points * point).toFixed(digits));
      await sim('tick', { symbol, bid, ask });
      return { bid: bid.toFixed(digits), current: (side === 'BUY' ? bid : ask).toFixed(digits) };
    };
    const { bid, current: shown } = await move(7);
    // The page has the quote once Market Watch shows it; the row, not drawn yet, has not.
    const quoteRow = page.locator('.grid.mw tbody tr').filter({ has: page.locator('td', { hasText: new RegExp(`^${symbol}$`) }) });
    await expect.poll(() => quoteRow.locator('td').nth(1).textContent()).toBe(bid);
    expect(await rowAt(page, index).count()).toBe(0);
    await scrollToRow(page, index);
    await rowAt(page, index).waitFor();
    expect((await cells(page, index))[1]).toBe(ticketOf(id));
    expect((await cells(page, index))[8]).toBe(shown);
    const { current: next } = await move(-4);
    await expect.poll(async () => (await cells(page, index))[8]).toBe(next);
    // A row far from the view is not on the page at all.
    expect(await rowAt(page, 0).count()).toBe(0);
  });

  it('opens the trailing-stop menu of a row far down and sets that position\'s stop', async () => {
    const { page } = terminal;
    const index = 1000;
    const { id, symbol } = ids[index];
    await scrollToRow(page, index);
    await rowAt(page, index).waitFor();
    await rowAt(page, index).locator('td').first().click({ button: 'right' });
    const menu = page.locator('.modal-bg.clear .ctx');
    await menu.getByText('50 points', { exact: true }).click();
    await expect.poll(() => journal(page)).toContain(`trailing stop 50 points for #${id.slice(0, 8)} ${symbol}`);
  });

  it('scrolls to the last position with the End key and back with Home', async () => {
    const { page } = terminal;
    await rowAt(page, 0).waitFor();
    await rowAt(page, 0).locator('td').nth(2).click();
    await page.keyboard.press('End');
    await rowAt(page, COUNT - 1).waitFor();
    await page.keyboard.press('Home');
    await rowAt(page, 0).waitFor();
    expect((await drawn(page)).first).toBe(0);
  });
});
