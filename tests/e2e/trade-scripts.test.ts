import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { answerHeldRequests, logIn, openTerminal, settleFrames, setUpTerminal, sim, withServerClockHeld } from './harness';
import { api, apiLogin, journalTexts, navItem, openPosition, showToolboxTab } from './navigatorFixture';
import { lastSeq, requests } from './tradingFixture';

// The built-in trade scripts against the simulated server: "Close All Positions" closes its targets one request
// at a time in the store's order, goes on past a failed one, and writes its journal lines in order.

const tradeRows = (page: Page) => page.locator('.toolbox table.grid.trade tbody tr:not(.summary)');

describe('Built-in trade scripts', () => {
  let token: string;
  let ids: string[];
  const terminal = setUpTerminal({
    login: true,
    paused: true,
    prepare: async () => {
      token = await apiLogin('10001', 'demo-pass');
      ids = [];
      for (const [symbol, side] of [['EURUSD', 'BUY'], ['GBPUSD', 'SELL'], ['USDJPY', 'BUY']] as const) {
        ids.push(await openPosition(token, symbol, side, 0.01));
      }
    },
  });

  it('"Close All Positions" closes one target after another and journals a failed one', async () => {
    const { page } = terminal;
    await showToolboxTab(page, 'Trade');
    await expect.poll(() => tradeRows(page).count(), { timeout: 10_000 }).toBe(3);
    // Every close request of the page is recorded as it starts and ends: they must never overlap.
    await page.evaluate(() => {
      const w = window as unknown as { closeCalls: string[]; fetch: typeof fetch };
      const original = w.fetch.bind(window);
      w.closeCalls = [];
      w.fetch = async (input, init) => {
        if (!String(input).includes('/api/v1/orders/close')) return original(input, init);
        w.closeCalls.push('start');
        try {
          return await original(input, init);
        } finally {
          w.closeCalls.push('end');
        }
      };
    });
    await navItem(page, 'Close All Positions').dblclick();
    const dialog = page.locator('.dialog', { hasText: 'Script — Close All Positions' });
    await dialog.locator('p.muted', { hasText: '3 position(s)/order(s) will be affected.' }).waitFor();
    const ok = dialog.getByRole('button', { name: 'OK' });
    await dialog.getByLabel('Allow Algo Trading').uncheck();
    expect(await ok.isDisabled()).toBe(true);
    await dialog.getByLabel('Allow Algo Trading').check();

    // The second target goes away before OK: its close fails, the run goes on.
    await api(token, '/api/v1/orders/close', { order_id: ids[1] });
    await sim('fail', { path: '/api/v1/orders/close', status: 0, delay_ms: 150, times: 3 });
    const before = await lastSeq();
    await ok.click();
    await dialog.waitFor({ state: 'detached' });

    const closes = await requests('POST', '/api/v1/orders/close', before);
    expect(closes.map((c) => JSON.parse(c.body ?? '{}').order_id)).toEqual(ids);
    expect(closes.map((c) => c.status)).toEqual([200, 400, 200]);
    expect(await page.evaluate(() => (window as unknown as { closeCalls: string[] }).closeCalls)).toEqual(['start', 'end', 'start', 'end', 'start', 'end']);

    await showToolboxTab(page, 'Journal');
    const lines = await journalTexts(page);
    expect(lines.slice(-3)).toEqual([
      'script "Close All Positions" loaded successfully',
      expect.stringMatching(new RegExp(`^script "Close All Positions": #${ids[1].slice(0, 8)} GBPUSD failed: .+`)),
      'script "Close All Positions" removed — 2 done, 1 failed',
    ]);
    await showToolboxTab(page, 'Trade');
    await expect.poll(() => tradeRows(page).count(), { timeout: 10_000 }).toBe(0);
  });

  it('a run that ends after its dialog was closed leaves a script dialog opened since in place', async () => {
    const { page } = terminal;
    await showToolboxTab(page, 'Trade');
    const held = await tradeRows(page).count();
    for (const symbol of ['EURUSD', 'GBPUSD']) await openPosition(token, symbol, 'BUY', 0.01);
    await expect.poll(() => tradeRows(page).count(), { timeout: 10_000 }).toBe(held + 2);
    // the dialogs' backdrop covers the Toolbox: its Journal tab is shown before they open
    await showToolboxTab(page, 'Journal');
    // Counts the position loads started once the last close was answered: the run's own refresh is one of the
    // first two (the poll runs every two seconds), and the run closes its dialog only after that refresh.
    await page.evaluate((closes) => {
      const w = window as unknown as { loadsAfterRun: number; fetch: typeof fetch };
      const original = w.fetch.bind(window);
      let closed = 0;
      w.loadsAfterRun = 0;
      w.fetch = async (input, init) => {
        const path = String(input);
        const isLoadAfterRun = path.endsWith('/api/v1/positions') && closed >= closes;
        try {
          return await original(input, init);
        } finally {
          if (path.includes('/api/v1/orders/close')) closed += 1;
          if (isLoadAfterRun) w.loadsAfterRun += 1;
        }
      };
    }, held + 2);

    const second = page.locator('.dialog', { hasText: 'Script — Delete Pending Orders' });
    await withServerClockHeld(async () => {
      // Every close stays in flight until the server's clock has moved on by its delay: the run outlasts its
      // dialog and the opening of the next one.
      await sim('fail', { path: '/api/v1/orders/close', status: 0, delay_ms: 600, times: held + 2 });
      await navItem(page, 'Close All Positions').dblclick();
      const first = page.locator('.dialog', { hasText: 'Script — Close All Positions' });
      await first.getByRole('button', { name: 'OK' }).click();
      await first.getByRole('button', { name: 'Cancel' }).click();
      await first.waitFor({ state: 'detached' });
      await navItem(page, 'Delete Pending Orders').dblclick();
      await second.waitFor();
      // one close after another
      for (let i = 0; i < held + 2; i++) await answerHeldRequests(600);
    });

    await expect
      .poll(async () => (await journalTexts(page)).at(-1), { timeout: 10_000 })
      .toBe(`script "Close All Positions" removed — ${held + 2} done`);
    await expect.poll(() => page.evaluate(() => (window as unknown as { loadsAfterRun: number }).loadsAfterRun), { timeout: 10_000 }).toBeGreaterThanOrEqual(2);
    await settleFrames(page);
    expect(await second.isVisible()).toBe(true);
    await second.getByRole('button', { name: 'Cancel' }).click();
  });

  it('offers nothing to run to a read-only login', async () => {
    const { browser } = terminal;
    await openPosition(token, 'EURUSD', 'BUY', 0.01);
    const viewer = await openTerminal(browser);
    try {
      await logIn(viewer.page, '10001', 'demo-view');
      await navItem(viewer.page, 'Close Buy Positions').dblclick();
      const dialog = viewer.page.locator('.dialog', { hasText: 'Script — Close Buy Positions' });
      await dialog.locator('.nd-warn').waitFor();
      expect(await dialog.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
    } finally {
      await viewer.context.close();
    }
  });
});
