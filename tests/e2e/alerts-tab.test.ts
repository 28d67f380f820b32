import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { setUpTerminal, sim } from './harness';
import { RECORDING_STUBS, recorded } from './fixtures/recordingStubs';

// The Alerts tab: a rule made in the form fires on a pushed tick (a beep, a journal line and a notification),
// is switched on and off and removed; an edit of one rule never switches a fired rule back on.

async function showTab(page: Page, name: string) {
  await page.locator('.toolbox .tabs > *', { hasText: new RegExp(`^${name}$`) }).click();
}

/** The table's rows as cell texts. */
const ruleRows = (page: Page) =>
  page.locator('.ins table.grid tbody tr').evaluateAll((rows) => rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent ?? '')));

describe('Alerts tab', () => {
  const terminal = setUpTerminal({
    paused: true,
    prepare: () => sim('tick', { symbol: 'EURUSD', bid: 1.1, ask: 1.1002 }),
    beforeLoad: (context) => context.addInitScript(RECORDING_STUBS, 'default'),
    login: true,
  });

  it('makes a rule from the selected symbol’s bid, fires it on a tick, and switches and removes it', async () => {
    const { page } = terminal;
    // The form takes the bid known when the tab opens: the price snapshot must have arrived (Market Watch shows it).
    await page.locator('.grid.mw tbody tr', { hasText: 'EURUSD' }).getByText('1.10000', { exact: true }).waitFor();
    await showTab(page, 'Alerts');
    expect(await ruleRows(page)).toEqual([
      ['No alerts. An alert beeps, shows a notification and writes to the Journal when the price is reached.'],
    ]);
    const price = page.getByPlaceholder('price');
    await expect.poll(() => price.inputValue()).toBe('1.10000');
    const create = page.getByRole('button', { name: 'Create alert' });

    await price.fill('abc');
    expect(await create.isDisabled()).toBe(true);
    await price.fill('1.2abc');
    await page.getByPlaceholder('comment (optional)').fill('  breakout ');
    await create.click();
    await price.fill('1.05');
    await page.getByLabel('Condition').selectOption('<');
    await create.click();
    expect(await price.inputValue()).toBe('');
    expect((await recorded(page)).asked).toBe(1);
    await expect.poll(() => ruleRows(page)).toEqual([
      ['EURUSD', 'Bid rises above', '1.2', 'breakout', 'Active', 'Disable · Delete'],
      ['EURUSD', 'Bid falls below', '1.05', '', 'Active', 'Disable · Delete'],
    ]);

    await sim('tick', { symbol: 'EURUSD', bid: 1.21, ask: 1.2102 });
    await expect.poll(async () => (await recorded(page)).notes, { timeout: 10_000 }).toEqual([
      { title: 'Quorvex', body: 'Alert: EURUSD bid > 1.2 — breakout (now 1.21)' },
    ]);
    expect((await recorded(page)).tones).toEqual([880]);
    await expect.poll(async () => (await ruleRows(page))[0][4], { timeout: 10_000 }).toMatch(/^Triggered \d/);
    const firedAt = (await ruleRows(page))[0][4];

    // Switching the other rule off starts from the store's rules: the fired one stays off.
    await page.locator('.ins table.grid tbody tr').nth(1).getByText('Disable').click();
    // The table follows the store on the next animation frame.
    const states = async () => (await ruleRows(page)).map((r) => r[4]);
    await expect.poll(states).toEqual([firedAt, 'Off']);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qv_alerts') ?? '[]') as { enabled: boolean }[]);
    expect(stored.map((r) => r.enabled)).toEqual([false, false]);

    const first = page.locator('.ins table.grid tbody tr').first();
    await first.getByText('Enable').click();
    await expect.poll(states).toEqual(['Active', 'Off']);
    await first.getByText('Disable').click();
    await expect.poll(states).toEqual([firedAt, 'Off']);

    await first.getByText('Delete').click();
    await expect.poll(async () => (await ruleRows(page)).length).toBe(1);
    await page.locator('.ins table.grid tbody tr').first().getByText('Delete').click();
    await expect.poll(async () => (await ruleRows(page))[0][0]).toMatch(/^No alerts\./);
    expect(await page.evaluate(() => localStorage.getItem('qv_alerts'))).toBe('[]');

    await showTab(page, 'Journal');
    const journal = await page.locator('.journal').innerText();
    expect(journal).toContain('alert added: EURUSD bid > 1.2');
    expect(journal).toContain('alert added: EURUSD bid < 1.05');
    expect(journal).toContain('Alert: EURUSD bid > 1.2 — breakout (now 1.21)');
  });

  it('moves the form to the symbol chosen in Market Watch while the price is empty, never over a typed price', async () => {
    const { page } = terminal;
    await sim('tick', { symbol: 'GBPUSD', bid: 1.25, ask: 1.2502 });
    await sim('tick', { symbol: 'USDJPY', bid: 151.5, ask: 151.52 });
    await showTab(page, 'Alerts');
    const symbol = page.getByLabel('Symbol', { exact: true });
    const price = page.getByPlaceholder('price');
    const chooseInMarketWatch = async (name: string) => {
      await page.locator('.grid.mw tbody tr', { hasText: name }).first().click();
      // The store tells its readers at the next animation frame.
      await expect.poll(() => page.locator('.grid.mw tr.sel').allTextContents()).toEqual([expect.stringMatching(new RegExp(`^${name}`))]);
      // Two more frames: the tab's own reaction to the choice has rendered too.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    };

    await price.fill('');
    await chooseInMarketWatch('GBPUSD');
    await expect.poll(() => price.inputValue()).toBe('1.25000');
    expect(await symbol.inputValue()).toBe('GBPUSD');

    // A typed price and the symbol it was typed for stay.
    await price.fill('1.3');
    await chooseInMarketWatch('EURUSD');
    expect([await symbol.inputValue(), await price.inputValue()]).toEqual(['GBPUSD', '1.3']);

    // Once the price is cleared, the next choice fills it with that symbol's bid and its digits.
    await price.fill('');
    await chooseInMarketWatch('USDJPY');
    await expect.poll(() => price.inputValue()).toBe('151.500');
    expect(await symbol.inputValue()).toBe('USDJPY');
  });
});
