import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { answerHeldRequests, baseUrl, pausePageClock, sim, withServerClockHeld } from './harness';
import { traffic } from './pageTraffic';
import { journalLines, lastSeq, orderPosts, setQuote, setUpTradingFixture } from './tradingFixture';

// Market Watch against the simulated server: the quotes of every instrument, the selected symbol's details and
// tick chart, and one-click orders from the Trading tab, with requotes and a read-only login.

const trading = setUpTradingFixture();

const rowTexts = (page: Page) =>
  page.locator('.grid.mw tbody tr').evaluateAll((rows) => rows.map((row) => [...row.children].map((cell) => cell.textContent)));
const tab = (page: Page, name: string) => page.locator('.tabs.small > span', { hasText: name }).click();
const card = (page: Page, symbol: string) => page.locator(`.mw-tcard[data-symbol="${symbol}"]`);

describe('Market Watch clock', () => {
  it('shows the page’s local time, a second later every second, also where summer time begins', async () => {
    // New York moves to summer time at 07:00 UTC on 9 March 2025: 01:59:59 is followed by 03:00:00.
    const page = await trading.open('10001', 'demo-pass', { context: { timezoneId: 'America/New_York' }, clock: '2025-03-09T06:58:00Z' });
    await page.clock.pauseAt('2025-03-09T06:59:58Z');
    const title = page.locator('.panel-title');
    await expect.poll(() => title.textContent()).toBe('Market Watch: 01:59:58×');
    await page.clock.runFor(1_000);
    await expect.poll(() => title.textContent()).toBe('Market Watch: 01:59:59×');
    await page.clock.runFor(1_000);
    await expect.poll(() => title.textContent()).toBe('Market Watch: 03:00:00×');
    await page.context().close();
  });
});

describe('Market Watch of a trading login', () => {
  let page: Page;

  beforeAll(async () => {
    page = await trading.open('10001', 'demo-pass', { clock: true });
    await sim('pause', { paused: true });
  });

  it('lists every instrument in the server order with its quote fixed to its digits', async () => {
    const instruments = (await (await fetch(`${baseUrl()}/api/v1/market/instruments`)).json()).data as { symbol: string; digits: number }[];
    await expect.poll(async () => (await rowTexts(page)).length).toBe(instruments.length);
    const rows = await rowTexts(page);
    expect(rows.map((cells) => cells[0])).toEqual(instruments.map((i) => i.symbol));
    rows.forEach(([, bid, ask, spread], i) => {
      const fixed = new RegExp(`^\\d+\\.\\d{${instruments[i].digits}}$`);
      expect(bid).toMatch(fixed);
      expect(ask).toMatch(fixed);
      expect(spread).toMatch(/^\d+$/);
    });
    await expect.poll(() => page.locator('.panel-title').textContent()).toMatch(/^Market Watch: \d\d:\d\d:\d\d×$/);
  });

  it('shows a new quote with its direction and spread, and the selected symbol in every tab', async () => {
    await setQuote('EURUSD', 1.1, 1.10012);
    await setQuote('EURUSD', 1.09, 1.09012);
    const row = page.locator('.grid.mw tbody tr', { hasText: 'EURUSD' });
    await expect.poll(() => row.locator('td').allTextContents(), { timeout: 10_000 }).toEqual(['EURUSD', '1.09000', '1.09012', '12']);
    expect(await row.locator('td.down').count()).toBe(2);
    expect(await row.locator('.sq.down').count()).toBe(1);

    await page.locator('.grid.mw tbody tr', { hasText: 'GBPUSD' }).click();
    // The store tells its readers at the next animation frame: poll.
    await expect.poll(() => page.locator('.grid.mw tr.sel').allTextContents()).toEqual([expect.stringMatching(/^GBPUSD/)]);
    await row.click();

    await tab(page, 'Details');
    const details = Object.fromEntries(
      await page.locator('.mw-details tr').evaluateAll((rows) => rows.map((r) => [r.children[0].textContent, r.children[1].textContent])),
    );
    expect(details).toMatchObject({
      Symbol: 'EURUSD',
      Description: 'Euro vs US Dollar',
      Bid: '1.09000',
      Ask: '1.09012',
      Spread: '12 points',
      'Session low (ticks)': expect.stringMatching(/^1\.\d{5}$/),
      Point: '0.00001',
      'Contract size': '100,000 per lot',
      Leverage: '1:100',
      'Margin for 1 lot': '1 090.12 USD',
    });

    await tab(page, 'Ticks');
    await expect.poll(() => page.locator('.mw-ticks-title').textContent()).toMatch(/^EURUSD ticks \(\d+\)$/);
    const before = Number(/\((\d+)\)/.exec((await page.locator('.mw-ticks-title').textContent()) ?? '')?.[1]);
    await setQuote('EURUSD', 1.0905, 1.09062);
    await expect.poll(async () => page.locator('.mw-ticks-title').textContent(), { timeout: 10_000 }).toBe(`EURUSD ticks (${Math.min(before + 1, 300)})`);
    // The chart drew something besides its background: the lines in their colours.
    const inked = await page.locator('.mw-ticks canvas').evaluate((canvas: HTMLCanvasElement) => {
      const data = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
      let red = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] > 200 && data[i + 1] < 100 && data[i + 2] < 100) red++;
      return red;
    });
    expect(inked).toBeGreaterThan(0);
    await tab(page, 'Trading');
  });

  it('sends a one-click buy of 0.13 with exactly the market body and refreshes the account at once', async () => {
    await page.locator('.mw-lots input').fill('0.13');
    const mark = await lastSeq();
    const asked = (await traffic(page)).length;
    const accountAfterOrder = async () => {
      const paths = (await traffic(page)).slice(asked).map((e) => (e.kind === 'fetch' ? new URL(e.url ?? '', 'http://page.invalid').pathname : e.kind));
      const order = paths.indexOf('/api/v1/orders');
      return order >= 0 && paths.slice(order + 1).includes('/api/v1/account');
    };
    // The page's clock stands still, so no poll comes: an account request after the order is its refresh.
    await pausePageClock(page);
    try {
      await card(page, 'EURUSD').locator('button.buy').click();
      await expect.poll(accountAfterOrder, { timeout: 10_000 }).toBe(true);
    } finally {
      await page.clock.resume();
    }
    const [post] = await orderPosts(mark);
    expect(post.body).toEqual({ price: 1.09062, sl: 0, tp: 0, symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.13 });
    expect(post.status).toBe(200);
    await expect.poll(() => journalLines(page)).toContain('one-click buy 0.13 EURUSD done');
  });

  it('disables every button while an order is in flight and enables them once it is answered', async () => {
    const buttons = page.locator('.mw-tbtns button');
    const total = await buttons.count();
    await withServerClockHeld(async () => {
      // The order stays in flight until the server's clock has moved on by its delay.
      await sim('fail', { path: '/api/v1/orders', status: 0, delay_ms: 1_500 });
      await card(page, 'GBPUSD').locator('button.sell').click();
      await expect.poll(() => page.locator('.mw-tbtns button:disabled').count()).toBe(total);
      await answerHeldRequests(1_500);
    });
    await expect.poll(() => journalLines(page)).toContain('one-click sell 0.13 GBPUSD done');
    await expect.poll(() => page.locator('.mw-tbtns button:disabled').count()).toBe(0);
    // A click on a button places the order without selecting the card's symbol; a click on the card selects it.
    expect(await page.evaluate(() => document.querySelector('.mw-tcard b')?.textContent)).toBe('EURUSD');
  });

  it.each([
    ['accepted', true, 1.095, 'one-click buy 0.13 EURUSD done', [409, 200]],
    ['declined', false, 1.1, 'one-click buy EURUSD failed: Order cancelled (requote declined)', [409]],
  ])('asks on a requote and, %s, reports it in the journal', async (_case, accept, bid, line, statuses) => {
    // The server's price moves without the page hearing of it, so the order carries a stale price.
    const ask = Number((bid + 0.00012).toFixed(5));
    await sim('tick', { symbol: 'EURUSD', bid, ask, push: false });
    const mark = await lastSeq();
    let question = '';
    page.once('dialog', (dialog) => {
      question = dialog.message();
      void (accept ? dialog.accept() : dialog.dismiss());
    });
    const before = (await journalLines(page)).length;
    await card(page, 'EURUSD').locator('button.buy').click();
    await expect.poll(async () => (await journalLines(page)).length).toBe(before + 1);
    expect((await journalLines(page))[0]).toBe(line);
    expect(question).toBe(`Requote\n\nThe price for EURUSD moved to ${ask.toFixed(5)}.\nBuy 0.13 lots at the new price?`);
    expect((await orderPosts(mark)).map((p) => p.status)).toEqual(statuses);
    await expect.poll(() => page.locator('.mw-tbtns button:disabled').count()).toBe(0);
  });

  it('reads the volume as typed and tidies it when the field is left', async () => {
    const volume = page.locator('.mw-lots input');
    await volume.fill('');
    await volume.pressSequentially('0,5');
    expect(await volume.inputValue()).toBe('0,5');
    await volume.blur();
    expect(await volume.inputValue()).toBe('0.5');
    await volume.fill('0');
    await volume.blur();
    expect(await volume.inputValue()).toBe('0.01');
  });
});

describe('Market Watch of a read-only login', () => {
  it('disables every one-click button and says why', async () => {
    const page = await trading.open('10001', 'demo-view');
    await tab(page, 'Trading');
    await card(page, 'EURUSD').waitFor();
    const total = await page.locator('.mw-tbtns button').count();
    expect(total).toBeGreaterThan(0);
    expect(await page.locator('.mw-tbtns button:disabled').count()).toBe(total);
    expect(await page.locator('.mw-note').textContent()).toBe('Read-only login: trading is disabled.');
    await page.context().close();
  });
});
