import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { bar, editor, openEditor, out, tab } from './editorFixture';
import { logIn, pausePageClock, sim, setUpTerminal } from './harness';
import { recordTraffic, traffic } from './pageTraffic';
import { lastSeq, requests } from './tradingFixture';

// Replies the terminal cannot trust, and the user's work around them: replies with fields of the wrong type,
// orders whose outcome is unknown, a script input that reads as no number, unsaved editor text under an expired
// token, an indicator this version does not know, more alerts than the server keeps, and a deleted bot's log.

const closeEditor = (page: Page) => editor(page).locator('.dialog-title .x').click();

/** The journal lines written so far, newest first, without their time. */
async function journal(page: Page): Promise<string[]> {
  await page.locator('.toolbox .tabs.bottom span', { hasText: /^Journal$/ }).click();
  return (await page.locator('.toolbox-body .journal > div').allTextContents()).map((line) => line.replace(/^.*? {2}/, ''));
}

/** Answers the next `times` requests of a path with the given status and body text instead of the real reply. */
const inject = (path: string, body: string, times = 1) => sim('fail', { path, status: 200, body, times });

describe('replies with fields of the wrong type', () => {
  // The page runs on the test's clock, so a poll comes when the test moves it on.
  const terminal = setUpTerminal({ login: true, beforeLoad: (context) => context.clock.install() });

  it.each([
    ['the script list: a name that is a record and a text that is null', '/api/v1/scripts', '{"data":[{"id":"s-odd","name":{},"source":null},{"id":"s-ok","name":"Kept","source":"//"}]}'],
    ['the library: an entry whose name is a record', '/api/v1/scripts/library', '{"data":[{"name":{"x":1},"source":"//"},{"name":"Good one","source":null,"kind":"indicator"}]}'],
    ['the bots: a symbol that is a record and trades past the largest number', '/api/v1/bots', '{"data":[{"id":"b-odd","script":"Odd bot","symbol":{},"tf":"H1","lots":"x","trades":1e999,"active":false}]}'],
  ])('%s leaves the editor and the terminal working', async (_name, path, body) => {
    const { page } = terminal;
    await inject(path, body, 3);
    await openEditor(page);
    const list = editor(page).locator('.pine-list');
    if (path.endsWith('/library')) {
      await expect.poll(() => list.locator('div', { hasText: 'Good one' }).count()).toBe(1);
      await list.locator('div', { hasText: 'Good one' }).click();
      expect(await editor(page).getByLabel('Script name').inputValue()).toBe('Good one');
      expect(await editor(page).getByLabel('Script source').inputValue()).toBe('');
    } else if (path.endsWith('/scripts')) {
      await expect.poll(() => list.locator('div', { hasText: 'Kept' }).count()).toBe(1);
      // the nameless script is listed (it can still be opened and deleted) with an empty name
      expect(await list.locator('div').filter({ hasText: /^∿ $/ }).count()).toBe(1);
    } else {
      await tab(page, 'Bots').click();
      const row = out(page).locator('table.grid tbody tr', { hasText: 'Odd bot' });
      await expect.poll(() => row.count()).toBe(1);
      // Lots that cannot be read show empty, not as 0.00.
      expect(await row.locator('td').allTextContents()).toEqual(['Odd bot', '', 'H1', '', '', 'stopped', '0', '', 'StartLogDelete']);
    }
    const text = (await editor(page).textContent()) ?? '';
    expect(text).not.toMatch(/\[object Object\]|Infinity|NaN|undefined/);
    await closeEditor(page);
    // The rest of the terminal goes on: the toolbox switches tabs and Market Watch shows its rows.
    await page.locator('.toolbox .tabs.bottom span', { hasText: /^History$/ }).click();
    await page.locator('.toolbox .tabs.bottom span.on', { hasText: /^History$/ }).waitFor();
    expect(await page.locator('.grid.mw tbody tr').count()).toBeGreaterThan(0);
  });

  it('journals an unreadable poll reply once, and the session goes on', async () => {
    const { page } = terminal;
    const mark = await lastSeq();
    await inject('/api/v1/positions', '{"data":{"positions":"none"}}', 2);
    // Two unreadable replies of the account poll (every 2 seconds), then a readable one.
    for (const polls of [1, 2, 3]) {
      await page.clock.runFor(2_000);
      await expect.poll(async () => (await requests('GET', '/api/v1/positions', mark)).length, { timeout: 10_000 }).toBeGreaterThanOrEqual(polls);
    }
    expect((await journal(page)).filter((l) => l.startsWith('positions: unreadable reply'))).toEqual([
      'positions: unreadable reply (Invalid type: Expected Array but received Object)',
    ]);
    expect(await page.locator('.login-bg').count()).toBe(0);
  });
});

describe('money figures', () => {
  // The page runs on the test's clock: each account poll comes when the test moves it on by 2 seconds.
  const terminal = setUpTerminal({ login: true, paused: true, beforeLoad: (context) => context.clock.install() });
  const toolboxTab = (page: Page, name: string) => page.locator('.toolbox .tabs.bottom span', { hasText: new RegExp(`^${name}$`) }).click();
  const summary = (page: Page) => page.locator('.toolbox-body table.grid.trade tr.summary');
  const tradeRow = (page: Page, symbol: string) => page.locator('.toolbox-body table.grid.trade tbody tr', { hasText: symbol });

  /** Moves the page's clock on by one account poll and waits until the server has answered it. */
  async function poll(page: Page): Promise<void> {
    const mark = await lastSeq();
    await page.clock.runFor(2_000);
    await expect.poll(async () => (await requests('GET', '/api/v1/account', mark)).length, { timeout: 10_000 }).toBeGreaterThanOrEqual(1);
    await expect.poll(async () => (await requests('GET', '/api/v1/positions', mark)).length, { timeout: 10_000 }).toBeGreaterThanOrEqual(1);
  }

  it('reads an account whose figures come as numeric text, and keeps its last good figures through unreadable ones', async () => {
    const { page } = terminal;
    await toolboxTab(page, 'Trade');
    const texts = { balance: '12345.67', credit: '0', equity: '12345.67', used_margin: '0.00', free_margin: '12345.67', floating_pnl: '0', currency: 'USD', leverage: '100' };
    await inject('/api/v1/account', JSON.stringify({ data: texts }));
    await poll(page);
    await expect.poll(() => summary(page).locator('td').first().textContent()).toMatch(/^Balance: 12 345\.67 USD\s+Equity: 12 345\.67\s/);

    // Three unreadable replies: the first is journaled, the summary keeps the last good figures.
    await inject('/api/v1/account', JSON.stringify({ data: { ...texts, balance: 'abc' } }), 3);
    await poll(page);
    await expect.poll(async () => (await journal(page)).filter((l) => l.startsWith('account: '))).toEqual([
      'account: unreadable reply (Expected an amount at balance)',
    ]);
    await toolboxTab(page, 'Trade');
    expect(await summary(page).locator('td').first().textContent()).toMatch(/^Balance: 12 345\.67 USD/);
    await poll(page);
    await poll(page);
    // The server's own account again, read well.
    await poll(page);
    await expect.poll(() => summary(page).locator('td').first().textContent()).toMatch(/^Balance: 10 000\.00 USD/);
    expect((await journal(page)).filter((l) => l.startsWith('account: '))).toHaveLength(1);
    await toolboxTab(page, 'Trade');
  });

  it('reads a position whose figures come as text, shows one it cannot read with those figures empty, and says the totals leave it out', async () => {
    const { page } = terminal;
    const position = {
      id: 'txt-1', symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status: 'OPEN', lots: '0.10', open_price: '1.08500',
      open_time: '2024-03-07 09:05:00', current_price: '1.08600', sl: '0', tp: '0', swap: '-0.50', pnl: '10.00', contract_size: '100000',
    };
    const unreadable = { ...position, id: 'neg-2', symbol: 'GBPUSD', lots: -5, pnl: 50 };
    await inject('/api/v1/positions', JSON.stringify({ data: [position, unreadable] }), 2);
    await poll(page);
    const read = tradeRow(page, 'eurusd');
    await expect.poll(() => read.locator('td').nth(1).textContent()).toBe('TXT1');
    const cells = await read.locator('td').allTextContents();
    expect([cells[4], cells[5], cells[9]]).toEqual(['0.10', '1.08500', '-0.50']);
    const unread = tradeRow(page, 'gbpusd');
    const unreadCells = await unread.locator('td').allTextContents();
    // Its volume cannot be read: empty, never 0.00, and nothing is revalued with it; what could be read is shown.
    expect([unreadCells[1], unreadCells[4], unreadCells[5], unreadCells[10]]).toEqual(['NEG2', '', '1.08500', '50.00']);
    const mark = summary(page).locator('td.incomplete');
    expect(await mark.textContent()).toBe('⚠');
    expect(await mark.getAttribute('title')).toBe('Some positions could not be read: the totals leave them out');
    await poll(page);
    expect((await journal(page)).filter((l) => l.startsWith('positions: '))).toEqual([
      'positions: figures of 1 entry of the reply cannot be read (Expected a volume above 0 at lots)',
    ]);
    await toolboxTab(page, 'Exposure');
    expect(await page.locator('.toolbox-body tr.total .incomplete').getAttribute('title')).toBe('Some positions could not be read: the totals leave them out');
    expect(await page.locator('.toolbox-body table.grid.trade tbody tr', { hasText: 'GBPUSD' }).count()).toBe(0);
    // The server's own positions again: nothing left out, no mark.
    await poll(page);
    await toolboxTab(page, 'Trade');
    await expect.poll(() => tradeRow(page, 'gbpusd').count()).toBe(0);
    expect(await summary(page).locator('td.incomplete').count()).toBe(0);
  });
});

describe('orders whose outcome is unknown', () => {
  const terminal = setUpTerminal({
    login: true,
    beforeLoad: async (context) => {
      await recordTraffic(context);
      await context.clock.install();
    },
  });
  const ticket = (page: Page) => page.locator('.dialog.order');
  const positionRows = (page: Page) => page.locator('.toolbox-body table.grid.trade tbody tr', { hasText: 'EURUSD' });

  async function openTicket(page: Page): Promise<void> {
    await page.locator('.grid.mw tbody tr', { hasText: 'EURUSD' }).first().click();
    await page.keyboard.press('F9');
    await ticket(page).waitFor();
  }
  const buyFromTicket = async (page: Page) => {
    await openTicket(page);
    await ticket(page).getByRole('button', { name: 'Buy by Market' }).click();
  };

  it.each([
    ['an empty record', '{}'],
    ['data null', '{"data":null}'],
  ])('a success reply with %s is a failure, not "placed"', async (_name, body) => {
    const { page } = terminal;
    await page.locator('.toolbox .tabs.bottom span', { hasText: /^Trade$/ }).click();
    const before = await positionRows(page).count();
    await inject('/api/v1/orders', body);
    await buyFromTicket(page);
    await expect.poll(() => ticket(page).locator('.error').textContent()).toBe('Unexpected response from server (200).');
    expect(await ticket(page).count()).toBe(1);
    expect(await positionRows(page).count()).toBe(before);
    await ticket(page).locator('.dialog-title .x').click();
  });

  it('a request that gets no reply keeps its text, and the position the server placed shows at once', async () => {
    const { page } = terminal;
    await page.locator('.toolbox .tabs.bottom span', { hasText: /^Trade$/ }).click();
    const before = await positionRows(page).count();
    // The server places the order, but the connection is lost before its reply arrives.
    await page.route(
      '**/api/v1/orders',
      async (route) => {
        await route.fetch();
        await route.abort('connectionreset');
      },
      { times: 1 },
    );
    await openTicket(page);
    const positionsAfterOrder = async () => {
      const paths = (await traffic(page)).map((e) => (e.kind === 'fetch' ? new URL(e.url ?? '', 'http://page.invalid').pathname : e.kind));
      const order = paths.lastIndexOf('/api/v1/orders');
      return order >= 0 && paths.slice(order + 1).includes('/api/v1/positions');
    };
    // The page's clock stands still, so no poll comes: a positions request after the order is its own fetch.
    await pausePageClock(page);
    try {
      await ticket(page).getByRole('button', { name: 'Buy by Market' }).click();
      await expect.poll(positionsAfterOrder, { timeout: 10_000 }).toBe(true);
    } finally {
      await page.clock.resume();
    }
    await expect.poll(() => ticket(page).locator('.error').textContent()).toBe('No connection to the trading server.');
    await expect.poll(() => positionRows(page).count()).toBe(before + 1);
    await ticket(page).locator('.dialog-title .x').click();
  });
});

const LENGTH_SCRIPT = `//@version=5
indicator("Input trap", overlay=true)
len = input.int(5, "Length")
plot(ta.sma(close, len), "SMA")
`;

describe('a script input that reads as no number', () => {
  // The market stands still: a bar opening while a test looks would run the chart's scripts again.
  const terminal = setUpTerminal({ login: true, paused: true, ready: openEditor });
  const storedEntry = (page: Page) =>
    page.evaluate(() => (JSON.parse(localStorage.getItem('qv_chart_scripts') ?? '[]') as { name: string; inputs: Record<string, unknown> }[]).find((s) => s.name === 'Input trap'));

  it('is marked, neither sent nor stored, and Apply names it', async () => {
    const { page } = terminal;
    await editor(page).getByLabel('Script name').fill('Input trap');
    await editor(page).getByLabel('Script source').fill(LENGTH_SCRIPT);
    const beforeAdd = await lastSeq();
    await bar(page, 'Add to chart').click();
    await expect.poll(() => bar(page, 'Remove from chart').count()).toBe(1);
    expect((await storedEntry(page))?.inputs).toEqual({});
    // The editor's run comes first; every chart window then runs the scripts on the charts, after the button has
    // changed: all of those runs are in before the runs that must not come are looked for.
    const windows = await page.locator('.chart').count();
    await expect.poll(async () => (await requests('POST', '/api/v1/scripts/run', beforeAdd)).length).toBe(1 + windows);

    await tab(page, 'Inputs').click();
    const field = out(page).getByLabel('Length');
    await field.fill('abc');
    expect(await field.getAttribute('class')).toBe('short bad');
    const mark = await lastSeq();
    await out(page).getByRole('button', { name: 'Apply' }).click();
    await expect.poll(() => out(page).locator('.error').textContent()).toBe('Input "Length" needs a number.');
    expect(await requests('POST', '/api/v1/scripts/run', mark)).toEqual([]);
    expect((await storedEntry(page))?.inputs).toEqual({});

    // Mended, it is applied: run with the number and stored in the chart entry.
    await field.fill('7');
    expect(await field.getAttribute('class')).toBe('short');
    const run = page.waitForRequest((r) => r.url().endsWith('/api/v1/scripts/run'));
    await out(page).getByRole('button', { name: 'Apply' }).click();
    expect((await run).postDataJSON()).toMatchObject({ inputs: { Length: 7 } });
    await expect.poll(async () => (await storedEntry(page))?.inputs).toEqual({ Length: 7 });
  });

  it('keeps the form after a failed run, so the value can be mended', async () => {
    const { page } = terminal;
    await tab(page, 'Inputs').click();
    await out(page).getByLabel('Length').fill('0');
    await out(page).getByRole('button', { name: 'Apply' }).click();
    await expect.poll(() => out(page).locator(':scope > .error').textContent()).toMatch(/^✕ Line \d+: /);
    await tab(page, 'Inputs').click();
    expect(await out(page).getByLabel('Length').inputValue()).toBe('0');
    await out(page).getByLabel('Length').fill('9');
    await out(page).getByRole('button', { name: 'Apply' }).click();
    await expect.poll(() => out(page).locator(':scope > .ct-ok').last().textContent()).toMatch(/^✓ Input trap: indicator/);
  });

  it('runs a stored chart entry whose value cannot be read with the default after a reload', async () => {
    const { page } = terminal;
    await closeEditor(page);
    await page.evaluate(() => {
      const list = JSON.parse(localStorage.getItem('qv_chart_scripts') ?? '[]') as { name: string; inputs: Record<string, unknown> }[];
      for (const s of list) if (s.name === 'Input trap') s.inputs = { Length: { typed: 'abc' } };
      localStorage.setItem('qv_chart_scripts', JSON.stringify(list));
    });
    const run = page.waitForRequest((r) => r.url().endsWith('/api/v1/scripts/run'));
    await page.reload();
    await page.locator('.terminal').waitFor();
    expect((await run).postDataJSON()).toMatchObject({ inputs: {} });
  });
});

describe('unsaved editor text', () => {
  const terminal = setUpTerminal({ login: true, ready: openEditor, beforeLoad: (context) => context.clock.install() });
  const TEXT = '//@version=5\nindicator("Work in progress")\nplot(close * 2)\n';

  it('survives a save under an expired token and is offered after the next login', async () => {
    const { page } = terminal;
    await editor(page).getByLabel('Script name').fill('Unsaved work');
    await editor(page).getByLabel('Script source').fill(TEXT);
    await sim('expire-tokens');
    await bar(page, 'Save').click();
    await expect.poll(() => out(page).locator(':scope > .error').count()).toBe(1);
    // The refused token ends the session at the next account poll, every 2 seconds.
    await page.clock.runFor(2_000);
    await page.locator('.login-bg').waitFor();
    expect(await page.evaluate(() => localStorage.getItem('qv_editor_draft_10001'))).toBe(JSON.stringify({ name: 'Unsaved work', source: TEXT }));

    await logIn(page);
    await openEditor(page);
    const offer = editor(page).locator('.pine-draft');
    expect(await offer.locator('span').textContent()).toBe('Unsaved text of "Unsaved work" was kept from your last session.');
    await offer.getByRole('button', { name: 'Restore' }).click();
    expect(await editor(page).getByLabel('Script name').inputValue()).toBe('Unsaved work');
    expect(await editor(page).getByLabel('Script source').inputValue()).toBe(TEXT);

    await bar(page, 'Save').click();
    await expect.poll(() => out(page).locator(':scope > .ct-ok').first().textContent()).toBe('Saved "Unsaved work"');
    await expect.poll(() => page.evaluate(() => localStorage.getItem('qv_editor_draft_10001'))).toBeNull();
  });

  it('is not offered again once discarded', async () => {
    const { page } = terminal;
    await editor(page).getByLabel('Script source').fill(`${TEXT}// more\n`);
    await closeEditor(page);
    await openEditor(page);
    await editor(page).locator('.pine-draft').getByRole('button', { name: 'Discard' }).click();
    expect(await page.evaluate(() => localStorage.getItem('qv_editor_draft_10001'))).toBeNull();
    await closeEditor(page);
    await openEditor(page);
    expect(await editor(page).locator('.pine-draft').count()).toBe(0);
    await closeEditor(page);
  });
});

describe('an indicator this version does not know', () => {
  const terminal = setUpTerminal({
    login: true,
    beforeLoad: (context) =>
      context.addInitScript(() => {
        if (sessionStorage.getItem('seeded')) return;
        sessionStorage.setItem('seeded', '1');
        const ma = { key: 'ma-default', id: 'ma', params: { period: 20, shift: 0, method: 'SMA', price: 'close', color: '#f5a623' } };
        localStorage.setItem('qv_indicators', JSON.stringify([ma, { key: 'k-zzz', id: 'zzz', params: { period: 3 } }]));
      }),
  });

  it('is listed as "Sub-window", reaches the "not available" dialog and is deleted', async () => {
    const { page } = terminal;
    await page.keyboard.press('Control+i');
    const list = page.locator('.dialog', { hasText: /^Indicators on / });
    expect(await list.locator('.nd-list > div').allTextContents()).toEqual(['∿ MA(20)Main window', '∿ zzzSub-window']);
    await list.locator('.nd-list > div', { hasText: 'zzz' }).dblclick();
    const unknown = page.locator('.dialog', { hasText: 'This indicator is not available in this version of the terminal.' });
    await unknown.waitFor();
    await unknown.getByRole('button', { name: 'Delete' }).click();
    await unknown.waitFor({ state: 'detached' });
    const stored = await page.evaluate(() => (JSON.parse(localStorage.getItem('qv_indicators') ?? '[]') as { id: string }[]).map((i) => i.id));
    expect(stored).toEqual(['ma']);
  });
});

describe('a run that fires more alerts than the server keeps', () => {
  const terminal = setUpTerminal({ login: true, ready: openEditor });

  it('names every alert fired in the run line', async () => {
    const { page } = terminal;
    await editor(page).getByLabel('Script source').fill('//@version=5\nindicator("Alert storm")\nalert("bar")\nplot(close)\n');
    const reply = page.waitForResponse((r) => r.url().endsWith('/api/v1/scripts/run'));
    await bar(page, 'Run').click();
    const body = (await (await reply).json()) as { data: { alerts: unknown[]; alerts_fired: number; times: unknown[] } };
    expect([body.data.times.length, body.data.alerts.length, body.data.alerts_fired]).toEqual([1500, 1000, 1500]);
    await expect.poll(() => out(page).locator(':scope > .ct-ok').last().textContent()).toMatch(/, 1500 alert\(s\) fired$/);
  });
});

const STRATEGY = `//@version=5
strategy("Log keeper")
if close > 0
    strategy.entry("Long", strategy.long)
`;

describe("a deleted bot's log", () => {
  const terminal = setUpTerminal({ login: true, ready: openEditor });

  it('closes with its bot', async () => {
    const { page } = terminal;
    await editor(page).getByLabel('Script name').fill('Log keeper');
    await editor(page).getByLabel('Script source').fill(STRATEGY);
    await tab(page, 'Bots').click();
    await editor(page).getByRole('button', { name: 'Start bot' }).click();
    const row = out(page).locator('table.grid tbody tr', { hasText: 'Log keeper' });
    await expect.poll(() => row.locator('td').nth(5).textContent(), { timeout: 5_000 }).toBe('running');
    await row.getByRole('button', { name: 'Log' }).click();
    await out(page).locator('.pine-log').waitFor();
    page.once('dialog', (d) => void d.accept());
    await row.getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => out(page).locator('table.grid tbody td').first().textContent()).toBe('No bots yet. Open a strategy script and press Start bot.');
    expect(await out(page).locator('.pine-log').count()).toBe(0);
  });
});
