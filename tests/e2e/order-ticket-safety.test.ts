import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { baseUrl, sim } from './harness';
import { lastSeq, orderPosts, setQuote, setUpTradingFixture } from './tradingFixture';

// What the order ticket does for the trader's money: the margin it asks for (the symbol's contract size, and no
// detour through a quote when the pair is based in the account currency), prices it cannot read, which it
// refuses instead of sending as "no level", and the reason a read-only login cannot trade.

const trading = setUpTradingFixture();

const ticket = (page: Page) => page.locator('.dialog.order');
const field = (page: Page, label: string) => ticket(page).getByLabel(label, { exact: true });

async function openTicketFor(page: Page, symbol: string): Promise<void> {
  await page.locator('.grid.mw tbody tr', { hasText: symbol }).dblclick();
  await ticket(page).waitFor();
  expect(await field(page, 'Symbol:').inputValue()).toBe(symbol);
}

describe('the order ticket of a trading login', () => {
  let page: Page;

  beforeAll(async () => {
    page = await trading.open('10001', 'demo-pass');
    await sim('pause', { paused: true });
    await setQuote('BTCUSD', 67000, 67023.81);
    await setQuote('US30', 39100, 39115.5);
    await setQuote('USOIL', 79, 79.04);
    await setQuote('USDJPY', 151.2, 151.212);
    await page.locator('.grid.mw tbody tr', { hasText: 'USDJPY' }).locator('td', { hasText: '151.212' }).waitFor();
  });
  afterEach(async () => {
    if (await ticket(page).count()) await ticket(page).locator('.dialog-title .x').click();
  });

  // Account leverage 1:100; 0.10 lot of 1 unit (crypto, index) or 1000 units (oil), not 100,000 each, at the
  // leverage the server charges: the lower of the account's and the instrument's (BTCUSD 1:5, US30 1:50, USOIL 1:20).
  it.each([
    ['BTCUSD', '1340.48'],
    ['US30', '78.23'],
    ['USOIL', '395.20'],
  ])('asks %s margin for 0.10 lot of its own contract size: %s USD', async (symbol, margin) => {
    await openTicketFor(page, symbol);
    expect(await ticket(page).locator('.foot').textContent()).toMatch(new RegExp(`^Margin required: ${margin.replace('.', '\\.')} USD `));
  });

  it('asks the margin the server then holds for the order', async () => {
    await openTicketFor(page, 'BTCUSD');
    const asked = /^Margin required: ([\d.]+) USD /.exec((await ticket(page).locator('.foot').textContent()) ?? '')?.[1];
    await ticket(page).getByRole('button', { name: 'Buy by Market' }).click();
    await ticket(page).waitFor({ state: 'detached' });
    const token = await page.evaluate(() => sessionStorage.getItem('qv_token'));
    const reply = await fetch(`${baseUrl()}/api/v1/positions`, { headers: { Authorization: `Bearer ${token ?? ''}` } });
    const held = ((await reply.json()) as { data: { symbol: string; margin: number }[] }).data.filter((p) => p.symbol === 'BTCUSD');
    expect(held.map((p) => p.margin.toFixed(2))).toEqual([asked]);
  });

  it('asks exactly 1000.00 USD for 1 lot of USDJPY, as Market Watch\'s Details do', async () => {
    await openTicketFor(page, 'USDJPY');
    await field(page, 'Volume:').fill('1');
    expect(await ticket(page).locator('.foot').textContent()).toMatch(/^Margin required: 1000\.00 USD /);
    await ticket(page).locator('.dialog-title .x').click();
    await page.locator('.tabs.small > span', { hasText: 'Details' }).click();
    const margin = page.locator('.mw-details tr', { hasText: 'Margin for 1 lot' }).locator('td.r');
    expect(await margin.textContent()).toBe('1 000.00 USD');
    await page.locator('.tabs.small > span', { hasText: 'Symbols' }).click();
  });

  it.each([
    ['Stop Loss:', 'MARKET', 'Stop Loss is not a number: enter a price, or leave it empty for none'],
    ['Take Profit:', 'MARKET', 'Take Profit is not a number: enter a price, or leave it empty for none'],
    ['Price:', 'LIMIT', 'Price is not a number: enter the price of the pending order'],
  ])('refuses "abc" in %s (%s order) in its error line and sends nothing', async (label, type, error) => {
    await openTicketFor(page, 'USDJPY');
    await field(page, 'Type:').selectOption(type);
    if (type !== 'MARKET') await field(page, 'Price:').fill('150.000');
    await field(page, label).fill('abc');
    const mark = await lastSeq();
    await ticket(page).getByRole('button', { name: type === 'MARKET' ? 'Buy by Market' : 'Buy Limit' }).click();
    expect(await ticket(page).locator('.error').textContent()).toBe(error);
    // Nothing reached the server: the ticket stays open with what was typed.
    expect(await orderPosts(mark)).toEqual([]);
    expect(await field(page, label).inputValue()).toBe('abc');
  });
});

describe('the order ticket of a read-only login', () => {
  it('keeps Sell and Buy disabled with the reason beneath them', async () => {
    const page = await trading.open('10001', 'demo-view');
    await openTicketFor(page, 'EURUSD');
    await expect.poll(() => ticket(page).locator('.quotes').textContent()).not.toContain('—');
    expect(await ticket(page).locator('.actions button:disabled').count()).toBe(2);
    const note = ticket(page).locator('.order-note');
    expect(await note.textContent()).toBe('Read-only login: trading is disabled.');
    const [sell, noteBox] = await Promise.all([ticket(page).locator('.btn-sell').boundingBox(), note.boundingBox()]);
    expect(noteBox!.y).toBeGreaterThanOrEqual(sell!.y + sell!.height);
    expect(noteBox!.x).toBeCloseTo(sell!.x, 0);
    await page.context().close();
  });
});
