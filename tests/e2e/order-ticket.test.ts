import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { answerHeldRequests, openTerminal, settleFrames, sim, withServerClockHeld } from './harness';
import { journalLines, lastSeq, orderPosts, setQuote, setUpTradingFixture } from './tradingFixture';

// The order ticket against the simulated server: market and pending orders with stops and trailing stop, the
// server's refusals in the error line, the checks made before sending, and a read-only login.

const trading = setUpTradingFixture();

const ticket = (page: Page) => page.locator('.dialog.order');
const field = (page: Page, label: string) => ticket(page).getByLabel(label, { exact: true });
const errorLine = (page: Page) => ticket(page).locator('.error');

async function openTicket(page: Page): Promise<void> {
  await page.locator('#new-order').click();
  await ticket(page).waitFor();
}

describe('order ticket of a trading login', () => {
  let page: Page;

  beforeAll(async () => {
    page = await trading.open('10001', 'demo-pass');
    await sim('pause', { paused: true });
    await setQuote('EURUSD', 1.1, 1.1001);
    await page.locator('.grid.mw tbody tr', { hasText: 'EURUSD' }).locator('td', { hasText: '1.10000' }).waitFor();
  });
  // A test that failed with the ticket open leaves the next one a clean page.
  afterEach(async () => {
    if (await ticket(page).count()) await ticket(page).locator('.dialog-title .x').click();
  });

  it('places a market order, journals it, refreshes the account and closes', async () => {
    await openTicket(page);
    expect(await ticket(page).locator('.quotes').textContent()).toBe('1.100001.10010');
    expect(await ticket(page).locator('.foot').textContent()).toBe(
      'Margin required: 110.01 USD \u00a0|\u00a0Free margin: 10000.00 USD \u00a0|\u00a0Spread: 10 points',
    );
    await field(page, 'Comment:').fill('scalp');
    const mark = await lastSeq();
    await ticket(page).getByRole('button', { name: 'Buy by Market' }).click();
    await ticket(page).waitFor({ state: 'detached' });
    const posts = await orderPosts(mark);
    expect(posts.map((p) => [p.status, p.body])).toEqual([
      [200, { price: 1.1001, sl: 0, tp: 0, symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, trailing: 0 }],
    ]);
    await expect.poll(() => journalLines(page)).toContain('order buy 0.10 EURUSD market done (scalp)');
  });

  it('places a buy limit with stop loss, take profit and trailing stop, read with decimal commas', async () => {
    await openTicket(page);
    await field(page, 'Type:').selectOption('LIMIT');
    expect(await ticket(page).locator('.actions button').allTextContents()).toEqual(['Sell Limit', 'Buy Limit']);
    expect(await field(page, 'Price:').getAttribute('placeholder')).toBe('1.10000');
    await field(page, 'Volume:').fill('0,2');
    await field(page, 'Price:').fill('1,0950');
    await field(page, 'Stop Loss:').fill('1.0900');
    await field(page, 'Take Profit:').fill('1.1050');
    await field(page, 'Trailing Stop:').selectOption({ label: '50 points' });
    const mark = await lastSeq();
    await ticket(page).getByRole('button', { name: 'Buy Limit' }).click();
    await ticket(page).waitFor({ state: 'detached' });
    expect((await orderPosts(mark)).map((p) => [p.status, p.body])).toEqual([
      [200, { price: 1.095, sl: 1.09, tp: 1.105, symbol: 'EURUSD', side: 'BUY', type: 'LIMIT', lots: 0.2, trailing: 50 }],
    ]);
    await expect.poll(() => journalLines(page)).toContain('order buy 0.20 EURUSD limit done');
  });

  it('places a sell stop below the bid', async () => {
    await openTicket(page);
    await field(page, 'Type:').selectOption('STOP');
    await field(page, 'Price:').fill('1.0950');
    await field(page, 'Stop Loss:').fill('1.1000');
    await field(page, 'Take Profit:').fill('1.0850');
    await field(page, 'Trailing Stop:').selectOption({ label: '100 points' });
    const mark = await lastSeq();
    await ticket(page).getByRole('button', { name: 'Sell Stop' }).click();
    await ticket(page).waitFor({ state: 'detached' });
    expect((await orderPosts(mark)).map((p) => [p.status, p.body])).toEqual([
      [200, { price: 1.095, sl: 1.1, tp: 1.085, symbol: 'EURUSD', side: 'SELL', type: 'STOP', lots: 0.1, trailing: 100 }],
    ]);
    await expect.poll(() => journalLines(page)).toContain('order sell 0.10 EURUSD stop done');
  });

  it("shows the server's refusal and keeps everything typed", async () => {
    await openTicket(page);
    await field(page, 'Type:').selectOption('LIMIT');
    await field(page, 'Volume:').fill('0.3');
    await field(page, 'Price:').fill('1.2000');
    await field(page, 'Comment:').fill('too high');
    await ticket(page).getByRole('button', { name: 'Buy Limit' }).click();
    await expect.poll(() => errorLine(page).textContent()).toBe('Invalid price: a BUY LIMIT order must be below the ask (1.10010)');
    expect(await field(page, 'Volume:').inputValue()).toBe('0.30');
    expect(await field(page, 'Price:').inputValue()).toBe('1.2000');
    expect(await field(page, 'Comment:').inputValue()).toBe('too high');
    expect(await field(page, 'Type:').inputValue()).toBe('LIMIT');
    await ticket(page).locator('.dialog-title .x').click();
  });

  it.each([
    ['an empty volume', '', 'MARKET', 'Enter a volume'],
    ['a volume of letters', 'abc', 'MARKET', 'Enter a volume'],
    ['a pending order without price', '0.10', 'STOP', 'Enter a price'],
  ])('sends nothing for %s', async (_case, volume, type, error) => {
    await openTicket(page);
    await field(page, 'Type:').selectOption(type);
    await field(page, 'Volume:').fill(volume);
    const mark = await lastSeq();
    await ticket(page).locator('.btn-sell').click();
    expect(await errorLine(page).textContent()).toBe(error);
    expect(await orderPosts(mark)).toEqual([]);
    await ticket(page).locator('.dialog-title .x').click();
  });

  it('clears the prices typed for one symbol when another is chosen, and keeps the volume', async () => {
    await openTicket(page);
    await field(page, 'Type:').selectOption('LIMIT');
    await field(page, 'Volume:').fill('0.5');
    await field(page, 'Price:').fill('1.0950');
    await field(page, 'Stop Loss:').fill('1.09');
    await field(page, 'Take Profit:').fill('1.2');
    await field(page, 'Symbol:').selectOption('USDJPY');
    expect(await field(page, 'Symbol:').locator('option:checked').textContent()).toBe('USDJPY, US Dollar vs Japanese Yen');
    expect([await field(page, 'Price:').inputValue(), await field(page, 'Stop Loss:').inputValue(), await field(page, 'Take Profit:').inputValue()]).toEqual(['', '', '']);
    expect(await field(page, 'Volume:').inputValue()).toBe('0.50');
    expect(await field(page, 'Stop Loss:').getAttribute('placeholder')).toBe('0.000');
    // A dollar-based pair on a dollar account needs no quote: 0.5 lot at 1:100 is exactly 500 USD.
    expect(await ticket(page).locator('.foot').textContent()).toMatch(/^Margin required: 500\.00 USD /);
    await ticket(page).locator('.dialog-title .x').click();
  });

  it('opens for the symbol of a double-clicked Market Watch row', async () => {
    await page.locator('.grid.mw tbody tr', { hasText: 'GBPUSD' }).dblclick();
    await ticket(page).waitFor();
    expect(await field(page, 'Symbol:').inputValue()).toBe('GBPUSD');
    // A press on the backdrop itself closes the ticket.
    await page.mouse.click(5, 890);
    await ticket(page).waitFor({ state: 'detached' });
  });

  it('does not close a ticket opened after the one whose order was still in flight', async () => {
    await page.locator('.grid.mw tbody tr', { hasText: 'EURUSD' }).click();
    const mark = await lastSeq();
    await withServerClockHeld(async () => {
      // The order stays in flight until the server's clock has moved on by its delay.
      await sim('fail', { path: '/api/v1/orders', status: 0, delay_ms: 1_500 });
      await openTicket(page);
      await ticket(page).getByRole('button', { name: 'Sell by Market' }).click();
      await expect.poll(() => ticket(page).locator('.btn-buy').isDisabled()).toBe(true);
      await ticket(page).locator('.dialog-title .x').click();
      await openTicket(page);
      await answerHeldRequests(1_500);
    });
    await expect.poll(async () => (await orderPosts(mark)).length).toBe(1);
    await expect.poll(() => journalLines(page)).toContain('order sell 0.10 EURUSD market done');
    // Whatever the answer does to the ticket it has done once its journal line is drawn.
    await settleFrames(page);
    expect(await ticket(page).count()).toBe(1);
    await ticket(page).locator('.dialog-title .x').click();
  });
});

describe('order ticket of a read-only login', () => {
  it('opens but cannot send', async () => {
    const page = await trading.open('10001', 'demo-view');
    await openTicket(page);
    await expect.poll(() => ticket(page).locator('.quotes').textContent(), { timeout: 10_000 }).not.toContain('—');
    expect(await ticket(page).locator('.actions button:disabled').count()).toBe(2);
    await page.context().close();
  });
});

describe('order ticket in the terminal window', () => {
  it('opens with F9 for the selected symbol, and from a Market Watch double-click for its row', async () => {
    const { context, page } = await openTerminal(trading.browser());
    const form = page.locator('form.dialog.login');
    await form.locator('select').selectOption('demo');
    await page.locator('input[name=login]').fill('10001');
    await page.locator('input[name=password]').fill('demo-pass');
    await page.locator('button.btn-primary').click();
    await page.locator('.terminal .grid.mw tbody tr').first().waitFor();

    await page.keyboard.press('F9');
    await ticket(page).waitFor();
    expect(await field(page, 'Symbol:').inputValue()).toBe('EURUSD');
    await ticket(page).locator('.dialog-title .x').click();
    await ticket(page).waitFor({ state: 'detached' });

    await page.locator('.grid.mw tbody tr', { hasText: 'USDJPY' }).dblclick();
    await ticket(page).waitFor();
    expect(await field(page, 'Symbol:').inputValue()).toBe('USDJPY');
    await context.close();
  });
});
