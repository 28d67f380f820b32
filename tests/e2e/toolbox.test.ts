import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Locator, Page } from 'playwright-core';
import { journal, rest, tokenFor } from './chartFixture';
import { figureMisfits } from './figureBoxes';
import { answerHeldRequests, launchBrowser, logIn, openTerminal, setUpTerminal, sim, withServerClockHeld } from './harness';
import { lastSeq, requests } from './tradingFixture';

// The Toolbox at the bottom of the terminal window: its tabs, and trading from the Trade tab against the
// simulated server (close, cancel, trailing stop), the Exposure sums, the History tab and the Journal.

const posts = (path: string, after: number) => requests('POST', path, after);

const toolbox = (page: Page) => page.locator('.toolbox');
const tab = (page: Page, name: string) => page.locator('.toolbox .tabs.bottom > span', { hasText: new RegExp(`^${name}$`) });
const activeTab = (page: Page) => page.locator('.toolbox .tabs.bottom > .on').textContent();
const bodyRows = (page: Page) => page.locator('.toolbox-body table.grid.trade tbody tr:not(.summary)');
const rowOf = (page: Page, ticket: string) => bodyRows(page).filter({ has: page.locator('td', { hasText: new RegExp(`^${ticket}$`) }) });
const cellTexts = (row: Locator) => row.locator('td').allTextContents();
const ticketOf = (id: string) => id.replaceAll('-', '').slice(0, 8).toUpperCase();

async function waitForJournal(page: Page, line: string): Promise<void> {
  await expect.poll(() => journal(page), { timeout: 10_000 }).toContain(line);
}

describe('Toolbox', () => {
  let token: string;
  const ids = { buy: '', sell: '', pending: '' };
  const terminal = setUpTerminal({
    paused: true,
    prepare: () => sim('tick', { symbol: 'EURUSD', bid: 1.1, ask: 1.1001 }),
    login: true,
    ready: async () => {
      token = await tokenFor('10001', 'demo-pass');
    },
  });

  it('starts on the Trade tab with the eleven tabs after the close mark', async () => {
    const { page } = terminal;
    const strip = await page.locator('.toolbox .tabs.bottom > span').allTextContents();
    expect(strip).toEqual(['×', 'Trade', 'Exposure', 'History', 'News', 'Mailbox', 'Company', 'Alerts', 'Articles', 'Code Base', 'Experts', 'Journal']);
    expect(await activeTab(page)).toBe('Trade');
    expect(await page.locator('.toolbox .tb-x').getAttribute('title')).toBe('Close Toolbox (Ctrl+T)');
  });

  it('lists two positions and a pending order with a live profit and the account summary', async () => {
    const { page } = terminal;
    const order = (o: object) => rest<{ id: string }>('POST', '/api/v1/orders', token, { symbol: 'EURUSD', lots: 0.1, price: 0, sl: 0, tp: 0, ...o });
    ids.buy = (await order({ side: 'BUY', type: 'MARKET' })).id;
    ids.sell = (await order({ side: 'SELL', type: 'MARKET', lots: 0.2 })).id;
    ids.pending = (await order({ side: 'BUY', type: 'LIMIT', lots: 0.3, price: 1.05 })).id;
    await expect.poll(() => bodyRows(page).count(), { timeout: 10_000 }).toBe(3);

    await sim('tick', { symbol: 'EURUSD', bid: 1.1021, ask: 1.1022 });
    const buy = rowOf(page, ticketOf(ids.buy));
    await expect.poll(() => cellTexts(buy), { timeout: 5_000 }).toEqual([
      'eurusd',
      ticketOf(ids.buy),
      expect.stringMatching(/^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d$/),
      'buy',
      '0.10',
      '1.10010',
      '',
      '',
      '1.10210',
      '0.00',
      '20.00',
      '×',
    ]);
    expect(await buy.getAttribute('title')).toBe('Right-click for Trailing Stop');
    expect(await buy.locator('td').nth(10).getAttribute('class')).toBe('r buy');
    const sell = await cellTexts(rowOf(page, ticketOf(ids.sell)));
    expect(sell.slice(3, 11)).toEqual(['sell', '0.20', '1.10000', '', '', '1.10220', '0.00', '-44.00']);
    const pending = rowOf(page, ticketOf(ids.pending));
    expect((await cellTexts(pending)).slice(3, 11)).toEqual(['buy limit', '0.30', '1.05000', '', '', '', '0.00', '']);
    expect(await pending.getAttribute('title')).toBeNull();

    const summary = page.locator('.toolbox-body tr.summary td');
    // the first cell spans ten columns: the total is the second cell
    await expect.poll(() => summary.nth(1).textContent(), { timeout: 5_000 }).toBe('-24.00');
    expect(await summary.nth(1).getAttribute('class')).toBe('r sell');
    expect(await summary.first().textContent()).toMatch(/^Balance: 10 000\.00 USD\u00a0\u00a0 Equity: 9 976\.00\u00a0\u00a0 Margin: /);
    expect(await summary.first().textContent()).toMatch(/ Margin Level: [\d ]+\.\d\d %$/);
  });

  it('keeps every live figure of the Trade tab exactly as wide as its text when a tick changes its shape', async () => {
    const { page } = terminal;
    const profit = rowOf(page, ticketOf(ids.buy)).locator('td').nth(10);
    // A digit more on every profit and the total: each figure's box is measured again. The price goes back
    // afterwards for the tests that follow.
    try {
      await sim('tick', { symbol: 'EURUSD', bid: 1.1121, ask: 1.1122 });
      await expect.poll(() => profit.textContent(), { timeout: 5_000 }).toBe('120.00');
      const misfits = await figureMisfits(page, '.trade-view .fig');
      expect(misfits).toEqual([]);
    } finally {
      await sim('tick', { symbol: 'EURUSD', bid: 1.1021, ask: 1.1022 });
      await expect.poll(() => profit.textContent(), { timeout: 5_000 }).toBe('20.00');
    }
  });

  it('sums the open positions per symbol on the Exposure tab', async () => {
    const { page } = terminal;
    await tab(page, 'Exposure').click();
    const row = page.locator('.toolbox-body table.grid.trade tbody tr').first();
    expect(await cellTexts(row)).toEqual(['EURUSD', '2', '0.10', '1.10010', '0.20', '1.10000', '-0.10', '-24.00']);
    expect(await row.locator('td').nth(6).getAttribute('class')).toBe('r down');
    expect(await page.locator('.toolbox-body tr.total').textContent()).toBe('Total-24.00');
    await tab(page, 'Trade').click();
  });

  it('sets a trailing stop of 50 points from the right-click menu and switches it off', async () => {
    const { page } = terminal;
    const sell = rowOf(page, ticketOf(ids.sell));
    const box = await sell.boundingBox();
    if (!box) throw new Error('no row');
    const at = { x: Math.round(box.x + 40), y: Math.round(box.y + box.height / 2) };
    await page.mouse.click(at.x, at.y, { button: 'right' });
    const menu = page.locator('.modal-bg.clear .ctx');
    expect(await menu.locator('> *').allTextContents()).toEqual([
      'Trailing Stop', '✓ None', '15 points', '20 points', '30 points', '50 points', '100 points', '200 points', '500 points', '1000 points',
    ]);
    // at the mouse point, lifted only as far as the window's bottom edge requires
    const placed = await menu.evaluate((e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, lowestTop: window.innerHeight - r.height };
    });
    expect([placed.left, placed.top]).toEqual([at.x, Math.min(at.y, placed.lowestTop)]);
    await menu.getByText('50 points', { exact: true }).click();
    expect(await menu.count()).toBe(0);
    await waitForJournal(page, `trailing stop 50 points for #${ids.sell.slice(0, 8)} EURUSD`);
    await expect.poll(async () => (await cellTexts(sell))[6], { timeout: 5_000 }).toBe(' ⇡');

    await sell.click({ button: 'right' });
    expect(await menu.locator('.on').textContent()).toBe('✓ 50 points');
    await menu.getByText('None', { exact: true }).click();
    await waitForJournal(page, `trailing stop off for #${ids.sell.slice(0, 8)} EURUSD`);
    await expect.poll(async () => (await cellTexts(sell))[6], { timeout: 5_000 }).toBe('');

    // the layer closes the menu without a choice; a pending order's row opens none
    await sell.click({ button: 'right' });
    // it lies over the whole window, the menu bar, the toolbar and the status bar included
    for (const bar of ['.menubar', '.toolbar', '.statusbar']) {
      const b = (await page.locator(bar).boundingBox())!;
      const covered = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.modal-bg.clear') != null, [b.x + b.width / 2, b.y + b.height / 2]);
      expect(covered, bar).toBe(true);
    }
    await page.locator('.modal-bg.clear').click({ position: { x: 5, y: 5 } });
    expect(await menu.count()).toBe(0);
    await rowOf(page, ticketOf(ids.pending)).click({ button: 'right' });
    expect(await page.locator('.ctx').count()).toBe(0);
  });

  it('keeps the whole trailing-stop menu inside a low window, moved up from the mouse point', async () => {
    const { page } = terminal;
    await page.setViewportSize({ width: 1024, height: 520 });
    try {
      const sell = rowOf(page, ticketOf(ids.sell));
      const box = await sell.boundingBox();
      if (!box) throw new Error('no row');
      const at = { x: Math.round(box.x + 40), y: Math.round(box.y + box.height / 2) };
      await page.mouse.click(at.x, at.y, { button: 'right' });
      const menu = page.locator('.modal-bg.clear .ctx');
      const rect = await menu.evaluate((e) => e.getBoundingClientRect().toJSON() as DOMRect);
      expect(rect.top).toBeLessThan(at.y);
      expect(rect.bottom).toBeLessThanOrEqual(520);
      expect(rect.left).toBe(at.x);
      await menu.getByText('1000 points', { exact: true }).click({ trial: true });
      await page.locator('.modal-bg.clear').click({ position: { x: 5, y: 5 } });
      expect(await menu.count()).toBe(0);
    } finally {
      await page.setViewportSize({ width: 1366, height: 820 });
    }
  });

  it('closes a position once at the server price, sending the price it shows, even when clicked twice', async () => {
    const { page } = terminal;
    const mark = await lastSeq();
    const button = rowOf(page, ticketOf(ids.buy)).locator('button.xbtn');
    expect(await button.getAttribute('title')).toBe('Close');
    await withServerClockHeld(async () => {
      // The close stays in flight until the server's clock has moved on by its delay: the second click meets it.
      await sim('fail', { path: '/api/v1/orders/close', status: 0, delay_ms: 1500 });
      await button.click();
      await expect.poll(() => button.isDisabled()).toBe(true);
      await button.evaluate((b: HTMLButtonElement) => b.click());
      await answerHeldRequests(1500);
    });
    await waitForJournal(page, `close #${ids.buy.slice(0, 8)} buy 0.1 EURUSD`);
    await expect.poll(() => rowOf(page, ticketOf(ids.buy)).count(), { timeout: 5_000 }).toBe(0);
    const closes = await posts('/api/v1/orders/close', mark);
    expect(closes.map((e) => JSON.parse(e.body ?? '{}'))).toEqual([{ order_id: ids.buy, price: 1.1021 }]);
  });

  it('cancels the pending order and reports a refused close in the journal', async () => {
    const { page } = terminal;
    await rowOf(page, ticketOf(ids.pending)).locator('button.xbtn').click();
    await waitForJournal(page, `cancel #${ids.pending.slice(0, 8)} buy 0.3 EURUSD`);
    await expect.poll(() => bodyRows(page).count(), { timeout: 5_000 }).toBe(1);

    await sim('fail', { path: '/api/v1/orders/close', status: 400, body: { error: 'Market closed' } });
    await rowOf(page, ticketOf(ids.sell)).locator('button.xbtn').click();
    await waitForJournal(page, 'failed: Market closed');
    expect(await bodyRows(page).count()).toBe(1);
  });

  it('lists the closed deals of the month on the History tab with their tags, afresh on each visit', async () => {
    const { page } = terminal;
    const stopped = await rest<{ id: string }>('POST', '/api/v1/orders', token, {
      symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 0, sl: 1.099, tp: 0,
    });
    await sim('tick', { symbol: 'EURUSD', bid: 1.0985, ask: 1.0986 });
    const mark = await lastSeq();
    await tab(page, 'History').click();
    const rows = page.locator('.toolbox-body table.grid.trade tbody tr');
    await expect.poll(() => rows.count(), { timeout: 5_000 }).toBe(2);
    const byTicket = async (id: string) => cellTexts(rows.filter({ has: page.locator('td', { hasText: new RegExp(`^${ticketOf(id)}$`) }) }));
    const closed = await byTicket(ids.buy);
    expect(closed.slice(1, 14)).toEqual([ticketOf(ids.buy), 'buy', '0.10', 'eurusd', '1.10010', '', '', closed[8], '1.10210', '0.00', '0.00', '20.00', '']);
    expect(closed[8]).toMatch(/^\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d$/);
    const sl = await byTicket(stopped.id);
    expect([sl[6], sl[9], sl[13]]).toEqual(['1.09900', '1.09850', '[sl]']);
    const historyGets = () => requests('GET', '/api/v1/history?range=month', mark);
    expect(await historyGets()).toHaveLength(1);
    await tab(page, 'Trade').click();
    await tab(page, 'History').click();
    await expect.poll(async () => (await historyGets()).length).toBe(2);
  });

  it('keeps the chosen tab across a reload', async () => {
    const { page } = terminal;
    await tab(page, 'Exposure').click();
    expect(await page.evaluate(() => localStorage.getItem('qv_tb_tab'))).toBe('Exposure');
    await page.reload();
    await toolbox(page).waitFor();
    expect(await activeTab(page)).toBe('Exposure');
  });

  it('shows the hidden Toolbox on the Journal tab from View → Journal, newest line first', async () => {
    const { page } = terminal;
    await sim('fail', { path: '/api/v1/orders/close', status: 400, body: { error: 'Still closed' } });
    await tab(page, 'Trade').click();
    await bodyRows(page).locator('button.xbtn').click();
    await page.locator('.toolbox .tb-x').click();
    expect(await toolbox(page).count()).toBe(0);
    await page.locator('.menubar > div', { hasText: /^View/ }).first().click();
    await page.locator('.menubar .dropdown > div', { has: page.locator('span', { hasText: /^Journal$/ }) }).click();
    await toolbox(page).waitFor();
    expect(await activeTab(page)).toBe('Journal');
    const lines = page.locator('.toolbox-body .journal > *');
    await expect.poll(async () => (await lines.allTextContents())[0]).toMatch(/ {2}failed: Still closed$/);
  });
});

describe('Toolbox of a read-only login', () => {
  let browser: Browser;
  let context: BrowserContext;

  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await context?.close();
    await browser?.close();
  });

  it('shows the positions without close buttons, tooltip or trailing menu', async () => {
    const opened = await openTerminal(browser);
    context = opened.context;
    const page = opened.page;
    await logIn(page, '10001', 'demo-view');
    await tab(page, 'Trade').click();
    await expect.poll(() => bodyRows(page).count(), { timeout: 10_000 }).toBe(1);
    const row = bodyRows(page).first();
    expect(await row.locator('button').count()).toBe(0);
    expect(await row.getAttribute('title')).toBeNull();
    await row.click({ button: 'right' });
    expect(await page.locator('.ctx').count()).toBe(0);
  });
});
