import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { logIn, openTerminal, serverClock, setUpTerminal, withServerClockHeld } from './harness';
import { api, apiLogin, journalTexts, navItem, showToolboxTab } from './navigatorFixture';
import { requests, lastSeq } from './tradingFixture';

// Experts against the simulated server: a strategy attached from the Navigator runs as a bot, trades when the
// server's clock closes its bar, shows its position in the Trade tab and its log, and is stopped and removed. The
// page runs on the test's clock, moved on to bring the polls' news at once.

const ALWAYS_LONG = `//@version=5
strategy("Always Long")
if close > 0
    strategy.entry("L", strategy.long)
`;

const M15 = 15 * 60_000;
const expertRow = (page: Page) => page.locator('.toolbox table.grid.trade tbody tr', { hasText: 'Always Long' });

describe('Experts', () => {
  const terminal = setUpTerminal({
    login: true,
    paused: true,
    beforeLoad: (context) => context.clock.install(),
    prepare: async () => {
      await api(await apiLogin('10001', 'demo-pass'), '/api/v1/scripts', { name: 'Always Long', source: ALWAYS_LONG });
    },
  });

  it('attaches a strategy, which trades at the close of its bar, and is stopped and removed', async () => {
    await withServerClockHeld(() => attachTradeAndRemove(terminal.page));
  });

  async function attachTradeAndRemove(page: Page) {
    await navItem(page, 'Always Long').dblclick();
    const dialog = page.locator('.dialog', { hasText: 'Expert Advisor — Always Long' });
    expect(await dialog.getByLabel('Chart').inputValue()).toBe('EURUSD, M15');
    await dialog.getByLabel('Volume (lots)').fill('0');
    expect(await dialog.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
    await dialog.getByLabel('Volume (lots)').fill('0.05');
    const before = await lastSeq();
    // A double click starts one bot, not two.
    await dialog.getByRole('button', { name: 'OK' }).dblclick();
    await dialog.waitFor({ state: 'detached' });
    expect(await requests('POST', '/api/v1/bots', before)).toHaveLength(1);

    // The dialog's start shows the Experts tab with the new bot.
    await expect.poll(() => expertRow(page).locator('td').allTextContents()).toEqual([
      ' Always Long',
      'EURUSD,M15',
      '0.05',
      'running',
      '0',
      'flat',
      'started',
      'StopLogRemove',
    ]);
    expect(await page.locator('.cwin.active .chart-ea span.on').textContent()).toBe('Always Long ☺');
    expect(await navItem(page, 'Always Long').locator('.tn-tag.run').textContent()).toBe('running ×1');

    // Its bar (M15) closes: the expert has acted when the server's clock answers.
    const { now } = await serverClock();
    const barEnd = Math.floor(now / M15) * M15 + M15;
    await serverClock({ set: barEnd - 1 });
    expect(await api<{ trades: number }[]>(await apiLogin('10001', 'demo-pass'), '/api/v1/bots')).toMatchObject([{ trades: 0 }]);
    await serverClock({ set: barEnd });
    expect(await api<{ trades: number }[]>(await apiLogin('10001', 'demo-pass'), '/api/v1/bots')).toMatchObject([{ trades: 1 }]);
    await showToolboxTab(page, 'Trade');
    // the positions poll (2 s) brings the position
    await page.clock.runFor(2_000);
    await page.locator('.toolbox table.grid.trade tbody tr', { hasText: 'eurusd' }).first().waitFor({ timeout: 10_000 });
    expect(await page.locator('.toolbox table.grid.trade tbody tr', { hasText: 'eurusd' }).first().textContent()).toContain('0.05');

    await showToolboxTab(page, 'Experts');
    // The experts poll (10 s) brings the trade count and the position.
    await page.clock.runFor(10_000);
    await expect.poll(() => expertRow(page).locator('td').nth(5).textContent(), { timeout: 10_000 }).toBe('in market');
    await expertRow(page).getByRole('button', { name: 'Log' }).click();
    await expect.poll(() => page.locator('.toolbox .journal > div').allTextContents()).toEqual([
      expect.stringMatching(/^\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2} {2}created on EURUSD,M15 with 0\.05 lots$/),
      expect.stringMatching(/ {2}started$/),
      expect.stringMatching(/ {2}buy 0\.05 EURUSD at [\d.]+$/),
    ]);
    // Log again closes it.
    await expertRow(page).getByRole('button', { name: 'Log' }).click();
    expect(await page.locator('.toolbox .journal').count()).toBe(0);

    await expertRow(page).getByRole('button', { name: 'Stop' }).click();
    await expect.poll(() => expertRow(page).locator('td').nth(3).textContent()).toBe('stopped');
    await expertRow(page).getByRole('button', { name: 'Remove' }).click();
    await page.locator('.toolbox .journal.muted', { hasText: 'No experts yet.' }).waitFor();

    await showToolboxTab(page, 'Journal');
    const lines = await journalTexts(page);
    expect(lines.slice(-3)).toEqual([
      'expert "Always Long" started on EURUSD,M15',
      'expert "Always Long" on EURUSD,M15 stopped',
      'expert "Always Long" on EURUSD,M15 removed',
    ]);
  }

  it('a read-only login sees the experts but cannot start one', async () => {
    const { browser } = terminal;
    const token = await apiLogin('10001', 'demo-pass');
    const [script] = await api<{ id: string }[]>(token, '/api/v1/scripts');
    await api(token, '/api/v1/bots', { script_id: script.id, symbol: 'EURUSD', tf: 'H1', lots: 0.1 });
    const viewer = await openTerminal(browser);
    try {
      await logIn(viewer.page, '10001', 'demo-view');
      await navItem(viewer.page, 'Always Long').dblclick();
      const dialog = viewer.page.locator('.dialog', { hasText: 'Expert Advisor — Always Long' });
      await dialog.locator('.nd-warn', { hasText: "This login is read-only (investor password); experts can't trade." }).waitFor();
      expect(await dialog.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
      await dialog.getByRole('button', { name: 'Cancel' }).click();
      await showToolboxTab(viewer.page, 'Experts');
      expect(await expertRow(viewer.page).locator('button').allTextContents()).toEqual(['Log']);
    } finally {
      await viewer.context.close();
    }
  });
  it('the editor starts the text it shows as one bot on a double click, and deletes it after a clean question', async () => {
    const { page } = terminal;
    await page.locator('.menubar > div', { hasText: /^Tools/ }).first().click();
    await page.locator('.menubar .dropdown > div', { has: page.locator('span', { hasText: /^Script Editor \(Pine\)…$/ }) }).click();
    const editor = page.locator('.dialog.pine');
    await editor.locator('.pine-list > div', { hasText: 'Always Long' }).click();
    const edited = ALWAYS_LONG.replace('close > 0', 'close > 1');
    await editor.getByLabel('Script source').fill(edited);
    await editor.locator('.ct-tabs > span', { hasText: /^Bots/ }).click();
    await editor.getByLabel('Bot lots').fill('0.0x2');
    expect(await editor.getByLabel('Bot lots').inputValue()).toBe('0.02');
    const before = await lastSeq();
    await editor.getByRole('button', { name: 'Start bot' }).dblclick();
    await expect.poll(async () => (await requests('POST', '/api/v1/bots/state', before)).length).toBe(1);
    const saves = await requests('POST', '/api/v1/scripts', before);
    const creates = await requests('POST', '/api/v1/bots', before);
    expect(saves.map((e) => JSON.parse(e.body ?? '{}').source)).toEqual([edited]);
    expect(creates).toHaveLength(1);
    expect(saves[0].seq).toBeLessThan(creates[0].seq);
    expect(JSON.parse(creates[0].body ?? '{}')).toMatchObject({ symbol: 'EURUSD', tf: 'M15', lots: 0.02 });

    const row = editor.locator('table.grid tbody tr', { hasText: '0.02' });
    await expect.poll(() => row.locator('td').nth(5).textContent()).toBe('running');
    const questions: string[] = [];
    page.once('dialog', (d) => {
      questions.push(d.message());
      void d.accept();
    });
    await row.getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => row.count()).toBe(0);
    expect(questions).toEqual(['Delete the bot Always Long on EURUSD? Open positions stay open.']);
    await editor.locator('.dialog-title .x').click();
  });
});
