import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { baseUrl, pausePageClock, settleFrames, sim } from './harness';
import { fetchesOf } from './pageTraffic';
import { boxAt, chartBox, chartSession, drag, journal, lineY, rest, tokenFor } from './chartFixture';
import { lastSeq, orderPosts, requests } from './tradingFixture';

// Trading from the chart against the simulated server: market and pending orders from the context menu, the
// one-click panel with a typed lot size, dragging a stop loss, and what a read-only login gets.

interface ServerPosition {
  id: string;
  symbol: string;
  side: string;
  status: string;
  sl: number;
  tp: number;
  lots: number;
}

const BID = 1.08;
const ASK = 1.0801;
const BID_GREEN: [number, number, number] = [38, 166, 154];
const SL_RED: [number, number, number] = [229, 57, 53];
// Bear candles and the ask line are drawn in blue, so that the only red lines are stop losses.
const STORED = { qv_chart_cfg: JSON.stringify({ colors: { down: '#0000ff', ask: '#0000ff' } }) };

const menuRows = (page: Page) => page.locator('.ctxmenu > div:not(.sep):not(.ctx-tfs) > span').allTextContents();
const menuRow = (page: Page, text: RegExp) => page.locator('.ctxmenu > div', { has: page.locator('span', { hasText: text }) });

describe('trading from the chart', () => {
  const session = chartSession();
  let token: string;

  beforeEach(async () => {
    await sim('reset');
    await sim('pause', { paused: true });
    await sim('tick', { symbol: 'EURUSD', bid: BID, ask: ASK });
    token = await tokenFor('10001', 'demo-pass');
  });
  const open = (login = '10001', password = 'demo-pass', windows: [string, string][] = [['EURUSD', 'M1']]) =>
    session.open({ windows, stored: STORED, login, password });

  it('places market and pending orders from the context menu at the clicked price', async () => {
    const page = await open();
    const box = await boxAt(page);
    const bidY = await lineY(page, BID_GREEN, 'tag');
    const mark = await lastSeq();

    await page.mouse.click(box.x + 300, bidY + 40, { button: 'right' });
    const rows = await menuRows(page);
    expect(rows.slice(0, 2)).toEqual(['Buy 0.10 at market', 'Sell 0.10 at market']);
    expect(rows[2]).toMatch(/^Buy Limit 0\.10 at 1\.0\d{4}$/);
    expect(rows[3]).toMatch(/^Sell Stop 0\.10 at 1\.0\d{4}$/);
    expect(rows[4]).toBe('Indicators List');
    const price = Number(rows[2].split(' at ')[1]);
    expect(price).toBeLessThan(BID);

    await menuRow(page, /^Buy Limit/).click();
    await expect.poll(async () => (await orderPosts(mark)).length).toBe(1);
    const [pending] = await orderPosts(mark);
    expect(pending.status).toBe(200);
    expect(pending.body).toEqual({ symbol: 'EURUSD', side: 'BUY', type: 'LIMIT', lots: 0.1, price, sl: 0, tp: 0 });
    await expect.poll(() => journal(page)).toContain(`buy limit 0.10 EURUSD at ${price.toFixed(5)} placed`);
    await expect(page.locator('.ctxmenu').count()).resolves.toBe(0);

    await page.mouse.click(box.x + 300, bidY + 40, { button: 'right' });
    await menuRow(page, /^Sell 0\.10 at market$/).click();
    await expect.poll(async () => (await orderPosts(mark)).length).toBe(2);
    expect((await orderPosts(mark))[1].body).toMatchObject({ symbol: 'EURUSD', side: 'SELL', type: 'MARKET', lots: 0.1, price: BID });
    await expect.poll(() => page.locator('.chart-notice').textContent()).toBe('Sell 0.10 EURUSD done');
  });

  it('shows the notice of an order from the chart for four seconds of the page’s time', async () => {
    const page = await session.open({ windows: [['EURUSD', 'M1']], stored: STORED, login: '10001', password: 'demo-pass', pageClock: true });
    const box = await boxAt(page);
    const bidY = await lineY(page, BID_GREEN, 'tag');
    await pausePageClock(page);
    await page.mouse.click(box.x + 300, bidY + 40, { button: 'right' });
    await menuRow(page, /^Sell 0\.10 at market$/).click();
    const notice = page.locator('.chart-notice');
    await expect.poll(() => notice.textContent(), { timeout: 10_000 }).toBe('Sell 0.10 EURUSD done');
    await page.clock.runFor(3_999);
    expect(await notice.allTextContents()).toEqual(['Sell 0.10 EURUSD done']);
    await page.clock.runFor(1);
    await expect.poll(() => notice.count()).toBe(0);
  });

  it('keeps the context menu inside the window when opened in a small tiled window at the bottom right', async () => {
    const four: [string, string][] = [['EURUSD', 'M1'], ['GBPUSD', 'M1'], ['USDJPY', 'M1'], ['EURUSD', 'M5']];
    const page = await open('10001', 'demo-pass', four);
    const box = await boxAt(page, 3);
    expect(box.h).toBeLessThan(430);
    await page.mouse.click(box.x + box.w - 70, box.y + box.h - 25, { button: 'right' });
    const menu = await page.locator('.ctxmenu').boundingBox();
    const viewport = page.viewportSize();
    expect(menu && viewport).toBeTruthy();
    if (!menu || !viewport) return;
    expect(menu.x + menu.width).toBeLessThanOrEqual(viewport.width);
    expect(menu.y + menu.height).toBeLessThanOrEqual(viewport.height);
    expect(menu.x).toBeGreaterThanOrEqual(0);
    expect(menu.y).toBeGreaterThanOrEqual(0);
  });

  it('buys and sells with one click and a typed lot size of 0.5', async () => {
    const page = await open();
    const mark = await lastSeq();
    const lots = page.locator('.oneclick .oc-lots');
    await lots.click();
    await lots.press('Control+A');
    await lots.pressSequentially('0.5');
    expect(await lots.inputValue()).toBe('0.5');
    await page.locator('.oneclick .oc.buy').click();
    await expect.poll(async () => (await orderPosts(mark)).length).toBe(1);
    expect(await lots.inputValue()).toBe('0.50');
    await page.locator('.oneclick .oc.sell').click();
    await expect.poll(async () => (await orderPosts(mark)).length).toBe(2);
    const sent = (await orderPosts(mark)).map((o) => [o.body.side, o.body.type, o.body.lots, o.status]);
    expect(sent).toEqual([
      ['BUY', 'MARKET', 0.5, 200],
      ['SELL', 'MARKET', 0.5, 200],
    ]);
  });

  it('drags the stop loss of an open position and the server holds the new value', async () => {
    // A sell's stop loss above the market, inside the visible price range (a level outside it is not drawn).
    await rest('POST', '/api/v1/orders', token, { symbol: 'EURUSD', side: 'SELL', type: 'MARKET', lots: 0.1, price: BID, sl: 1.082, tp: 0 });
    const [pos] = await rest<ServerPosition[]>('GET', '/api/v1/positions', token);
    const page = await open();
    const box = await boxAt(page);
    const slY = await lineY(page, SL_RED, 'level');
    const mark = await lastSeq();

    // a press on the line without movement sends nothing
    await page.mouse.click(box.x + 300, slY + 1);
    await settleFrames(page);
    expect(await fetchesOf(page, '/api/v1/orders/modify')).toEqual([]);

    await drag(page, [box.x + 300, slY], [box.x + 300, slY + 25]);
    await expect.poll(async () => (await requests('POST', '/api/v1/orders/modify', mark)).length).toBe(1);
    const [sent] = await requests('POST', '/api/v1/orders/modify', mark);
    const body = JSON.parse(sent.body ?? '{}') as { order_id: string; sl: number; tp: number };
    expect(sent.status).toBe(200);
    expect(body.order_id).toBe(pos.id);
    expect(body.sl).toBeLessThan(1.082);
    expect(body.sl).toBe(Number(body.sl.toFixed(5)));
    expect(body.tp).toBe(0);
    const [after] = await rest<ServerPosition[]>('GET', '/api/v1/positions', token);
    expect(after.sl).toBe(body.sl);
    await expect
      .poll(() => journal(page))
      .toContain(`modify #${pos.id.slice(0, 8)} EURUSD sl: ${body.sl.toFixed(5)}, tp: 0.00000 done`);
    // the line follows the server's value
    await expect.poll(async () => Math.abs((await lineY(page, SL_RED, 'level')) - (slY + 25)), { timeout: 10_000 }).toBeLessThanOrEqual(1);
  });

  it('gives a read-only login no trading on the chart, and the server refuses its orders with 403', async () => {
    const page = await open('10001', 'demo-view');
    expect(await page.locator('.oneclick').count()).toBe(0);
    const box = await boxAt(page);
    await page.mouse.click(box.x + 300, box.y + 100, { button: 'right' });
    expect((await menuRows(page))[0]).toBe('Indicators List');
    const investor = await tokenFor('10001', 'demo-view');
    const reply = await fetch(`${baseUrl()}/api/v1/orders`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${investor}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: ASK }),
    });
    expect(reply.status).toBe(403);
    expect(((await reply.json()) as { error: string }).error).toBe(
      'This login is read-only (investor password): trading and changes are not allowed',
    );
    await expect(chartBox(page).count()).resolves.toBe(1);
  });
});
