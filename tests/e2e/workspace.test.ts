import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { answerHeldRequests, baseUrl, launchBrowser, logIn, openTerminal, sim, withServerClockHeld } from './harness';

// The terminal window after login: windows, layout, menus, toolbar, keys and their storage.


/** A fresh browser context logged in to the demo account, with optional local storage set before the page loads. */
async function start(browser: Browser, stored: Record<string, string> = {}, account?: string, password?: string) {
  const { context, page } = await openTerminal(browser);
  if (Object.keys(stored).length > 0) {
    await page.evaluate((entries) => {
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, stored);
    await page.reload();
  }
  await logIn(page, account, password);
  return { context, page };
}

const windowIds = (page: Page) => page.locator('.charts-area .cwin').evaluateAll((els) => els.map((e) => e.getAttribute('data-id')));
const tabTexts = (page: Page) => page.locator('.tabs.charts > span:not(.tab-add)').evaluateAll((els) => els.map((e) => e.firstChild?.textContent ?? ''));
const activeTab = (page: Page) => page.locator('.tabs.charts > span.on').evaluate((e) => e.firstChild?.textContent ?? '');
const stored = (page: Page, key: string) => page.evaluate((k) => localStorage.getItem(k), key);

/** Columns and rows of the tiled grid, read from where the chart windows really are. */
async function gridShape(page: Page): Promise<{ cols: number; rows: number }> {
  const boxes = await page.locator('.charts-area .cwin').evaluateAll((els) =>
    els.map((e) => {
      const r = e.getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top) };
    }),
  );
  return { cols: new Set(boxes.map((b) => b.x)).size, rows: new Set(boxes.map((b) => b.y)).size };
}

async function openMenu(page: Page, name: string): Promise<{ text: string; hint: string }[]> {
  await page.locator('.menubar > div', { hasText: new RegExp(`^${name}`) }).first().click();
  const entries = await page.locator('.menubar .dropdown > div').evaluateAll((els) =>
    els.map((e) => ({ text: e.querySelector('span')?.textContent ?? '', hint: e.querySelector('small')?.textContent ?? '' })),
  );
  return entries;
}

async function runMenu(page: Page, name: string, entry: string): Promise<void> {
  await page.locator('.menubar > div', { hasText: new RegExp(`^${name}`) }).first().click();
  await page.locator('.menubar .dropdown > div', { has: page.locator('span', { hasText: new RegExp(`^(✓ )?${escapeRegExp(entry)}$`) }) }).click();
}

const escapeRegExp = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const tool = (page: Page, title: string) => page.locator(`.toolbar button[title="${title}"]`);

/** The order ticket and the symbol it was opened for. */
const ticket = (page: Page) => page.locator('.modal-bg .dialog.order');
const ticketSymbol = (page: Page) => ticket(page).getByLabel('Symbol:').inputValue();

/** The ticket's Sell and Buy buttons as [disabled, disabled], once the ticket shows a quote. */
async function ticketButtonsDisabled(page: Page): Promise<[boolean, boolean]> {
  await expect.poll(() => ticket(page).locator('.quotes .sell').textContent(), { timeout: 10_000 }).not.toBe('—');
  return [await ticket(page).locator('.btn-sell').isDisabled(), await ticket(page).locator('.btn-buy').isDisabled()];
}

describe('terminal window', () => {
  let browser: Browser;
  let context: BrowserContext | undefined;

  beforeAll(async () => {
    await sim('reset');
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await context?.close();
    await browser?.close();
  });

  async function fresh(storedValues: Record<string, string> = {}, account?: string, password?: string) {
    await context?.close();
    const opened = await start(browser, storedValues, account, password);
    context = opened.context;
    return opened.page;
  }

  it('first start: four windows tiled 2 by 2, the default layout and the title bar', async () => {
    const page = await fresh();
    expect(await windowIds(page)).toEqual(['w0', 'w1', 'w2', 'w3']);
    expect(await tabTexts(page)).toEqual(['EURUSD,M15', 'GBPUSD,M15', 'USDJPY,M15', 'XAUUSD,M15']);
    expect(await page.locator('.charts-area').getAttribute('class')).toBe('charts-area tiled');
    expect(await gridShape(page)).toEqual({ cols: 2, rows: 2 });
    expect(await activeTab(page)).toBe('EURUSD,M15');
    expect(await page.locator('.titlebar').textContent()).toBe(
      '10001 - Quorvex-Demo: Demo Account - Hedge - Quorvex Ltd - [EURUSD,M15]',
    );
    expect(await page.locator('.left').evaluate((e) => e.getBoundingClientRect().width)).toBe(290);
    expect(await page.locator('.toolbox').evaluate((e) => e.getBoundingClientRect().height)).toBe(240);
    expect(await page.locator('.left .slot').count()).toBe(2);
    expect(await page.locator('.split-v').count()).toBe(1);
    expect(await page.locator('.toolbar button.tf.on').textContent()).toBe('M15');
    expect(await page.locator('.statusbar').textContent()).toMatch(/^For Help, press F1Default/);
    expect(await page.locator('.statusbar .link').count()).toBe(0);
    expect(JSON.parse((await stored(page, 'qv_wins')) ?? '[]')).toHaveLength(4);
    expect(await stored(page, 'qv_tf')).toBe('M15');
    // The stream connects and the indicator shows the round trip or waits for it.
    await page.locator('.net.ok').waitFor();
    expect(await page.locator('.net').getAttribute('title')).toBe(
      'Connected to the trading server — round trip / traffic received / sent',
    );
    expect(await page.locator('.net').textContent()).toMatch(/^(…|\d+\.\d ms)[\d,]+ \/ [\d,]+ Kb$/);
  });

  it.each([1, 2, 3, 4, 5, 6, 7, 8])('tiles %i windows in the grid of the table', async (n) => {
    const wins = Array.from({ length: n }, (_, i) => ({ id: `w${i}`, symbol: 'EURUSD', tf: 'H1' }));
    const page = await fresh({ qv_wins: JSON.stringify(wins) });
    const expected = [
      { cols: 1, rows: 1 },
      { cols: 2, rows: 1 },
      { cols: 2, rows: 2 },
      { cols: 2, rows: 2 },
      { cols: 3, rows: 2 },
      { cols: 3, rows: 2 },
      { cols: 3, rows: 3 },
      { cols: 3, rows: 3 },
    ][n - 1];
    expect(await page.locator('.charts-area .cwin').count()).toBe(n);
    expect(await gridShape(page)).toEqual(expected);
    // One window fills the area alone, without a title row and without a close mark on its tab.
    expect(await page.locator('.cwin-title').count()).toBe(n > 1 ? n : 0);
    expect(await page.locator('.tab-x').count()).toBe(n > 1 ? n : 0);
  });

  it('opens past eight windows by dropping the oldest, and closes by the rules of tabs and title rows', async () => {
    const page = await fresh();
    const openFromList = async (symbol: string) => {
      await page.locator('.tab-add').click();
      await page.locator('.nc-menu > div', { hasText: new RegExp(`^${symbol}$`) }).click();
    };
    for (const symbol of ['US30', 'BTCUSD', 'ETHUSD', 'DE40']) await openFromList(symbol);
    expect(await page.locator('.cwin').count()).toBe(8);
    expect(await gridShape(page)).toEqual({ cols: 3, rows: 3 });
    await openFromList('UKOIL');
    const ids = await windowIds(page);
    expect(ids).toHaveLength(8);
    expect(ids[0]).toBe('w1');
    expect(ids[7]).toMatch(/^w\d{13}$/);
    expect(await activeTab(page)).toBe('UKOIL,M15');
    expect(await page.locator('.titlebar').textContent()).toContain('[UKOIL,M15]');

    // Closing a non-active window by its tab keeps the active window.
    await page.locator('.tabs.charts > span', { hasText: 'GBPUSD,M15' }).locator('.tab-x').click();
    expect(await tabTexts(page)).not.toContain('GBPUSD,M15');
    expect(await activeTab(page)).toBe('UKOIL,M15');

    // Closing the active window activates the last one of the list, not its neighbour.
    await page.locator('.tabs.charts > span', { hasText: 'ETHUSD,M15' }).click();
    await page.locator('.tabs.charts > span.on .tab-x').click();
    expect(await activeTab(page)).toBe('UKOIL,M15');

    // The title row's close first activates its window (mouse-down), so the last window is active afterwards.
    await page.locator('.tabs.charts > span', { hasText: 'USDJPY,M15' }).click();
    await page.locator('.cwin', { hasText: 'US30,M15' }).locator('.cwin-btns span[title=Close]').click();
    const tabs = await tabTexts(page);
    expect(tabs).not.toContain('US30,M15');
    expect(await activeTab(page)).toBe(tabs[tabs.length - 1]);

    // Maximize shows the active window alone; switching tabs mounts the other window.
    await page.locator('.cwin', { hasText: 'XAUUSD,M15' }).locator('.cwin-btns span[title=Maximize]').click();
    expect(await page.locator('.charts-area').getAttribute('class')).toBe('charts-area max');
    expect(await page.locator('.cwin').count()).toBe(1);
    // The head names the window and, once its bars are in, adds the last bar's prices.
    expect(await page.locator('.cwin.active .chart-head').textContent()).toMatch(/^XAUUSD,M15( |$)/);
    await page.locator('.tabs.charts > span', { hasText: 'USDJPY,M15' }).click();
    expect(await page.locator('.cwin.active .chart-head').textContent()).toMatch(/^USDJPY,M15( |$)/);

    // Down to one window: it cannot be closed and its tab has no close mark.
    while ((await page.locator('.tab-x').count()) > 0) await page.locator('.tab-x').first().click();
    expect(await page.locator('.tabs.charts > span:not(.tab-add)').count()).toBe(1);
  });

  it('keeps windows, active window, timeframe, tile mode, layout and theme across a reload', async () => {
    const page = await fresh();
    await page.locator('.tabs.charts > span', { hasText: 'USDJPY,M15' }).click();
    await page.locator('.toolbar button.tf', { hasText: /^H4$/ }).click();
    await runMenu(page, 'Window', 'Maximize Active Chart');
    await runMenu(page, 'View', 'Navigator');
    await runMenu(page, 'View', 'Dark theme');
    expect(await page.locator('.titlebar').textContent()).toContain('[USDJPY,H4]');
    await page.reload();
    await page.locator('.terminal').waitFor();
    expect(await tabTexts(page)).toEqual(['EURUSD,M15', 'GBPUSD,M15', 'USDJPY,H4', 'XAUUSD,M15']);
    expect(await activeTab(page)).toBe('USDJPY,H4');
    expect(await page.locator('.charts-area').getAttribute('class')).toBe('charts-area max');
    expect(await page.locator('.left .slot').count()).toBe(1);
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe('dark');
    expect(await page.locator('.titlebar').textContent()).toContain('[USDJPY,H4]');
    expect(await stored(page, 'qv_tile')).toBe('0');
    expect(await stored(page, 'qv_tf')).toBe('H4');
    expect(JSON.parse((await stored(page, 'qv_layout')) ?? '{}')).toMatchObject({ nav: false, mw: true, tb: true });
  });

  it('falls back field by field on bad stored settings', async () => {
    const page = await fresh({
      qv_wins: JSON.stringify([
        { id: 'a', symbol: 'GBPUSD', tf: 'H1' },
        { id: 'a', symbol: 'EURUSD', tf: 'H1' },
        { id: 'b', symbol: 'XAUUSD', tf: 'bogus' },
        { symbol: 'USDJPY', tf: 'H1' },
        'junk',
      ]),
      qv_win_active: 'b',
      qv_tf: 'D1',
      qv_layout: '{"mw":"yes","leftW":-3,"tbH":2000}',
      qv_chart_cfg: '{not json',
      qv_indicators: '"nope"',
      qv_chart_scripts: '[{"key":1}]',
    });
    expect(await tabTexts(page)).toEqual(['GBPUSD,H1', 'XAUUSD,D1']);
    expect(await activeTab(page)).toBe('XAUUSD,D1');
    // The stored active window stays in front and the selection follows it; no window is opened for EURUSD.
    expect(await page.locator('.titlebar').textContent()).toContain('[XAUUSD,D1]');
    expect(await page.locator('.left').evaluate((e) => e.getBoundingClientRect().width)).toBe(290);
    // The toolbox is drawn no taller than 70 % of the 820 px window.
    expect(await page.locator('.toolbox').evaluate((e) => e.getBoundingClientRect().height)).toBe(574);
    expect(await page.locator('.toolbar button.tool.on[title="Candlesticks (Alt+2)"]').count()).toBe(1);
    const insert = await openMenu(page, 'Insert');
    expect(insert[insert.length - 1].text).toBe('Text');
  });

  it('clamps the splitters and stores every step', async () => {
    // A stored width past the limit gets the splitter's clamp as soon as it is read, so the splitter stays in reach.
    const page = await fresh({ qv_layout: '{"leftW":1e9}' });
    const left = page.locator('.left');
    expect(await left.evaluate((e) => e.getBoundingClientRect().width)).toBe(640);
    const drag = async (selector: string, dx: number, dy: number, release: 'up' | 'blur' = 'up') => {
      const box = (await page.locator(selector).first().boundingBox())!;
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + dx, y + dy, { steps: 4 });
      if (release === 'up') await page.mouse.up();
      else await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    };
    await drag('.split-v', -10, 0);
    expect(await left.evaluate((e) => e.getBoundingClientRect().width)).toBe(630);
    await drag('.split-v', -2000, 0);
    expect(await left.evaluate((e) => e.getBoundingClientRect().width)).toBe(170);
    expect(JSON.parse((await stored(page, 'qv_layout'))!).leftW).toBe(170);

    const toolbox = page.locator('.toolbox');
    await drag('.center > .split-h', 0, -2000);
    expect(await toolbox.evaluate((e) => e.getBoundingClientRect().height)).toBeCloseTo(574, 0);
    await drag('.center > .split-h', 0, 2000);
    expect(await toolbox.evaluate((e) => e.getBoundingClientRect().height)).toBe(70);

    const share = async () => JSON.parse((await stored(page, 'qv_layout'))!).mwFrac as number;
    await drag('.left > .split-h', 0, -2000);
    expect(await share()).toBe(0.15);
    await drag('.left > .split-h', 0, 2000);
    expect(await share()).toBe(0.85);

    // A drag ends when the window loses focus: later moves change nothing and text selection is back.
    await drag('.split-v', 40, 0, 'blur');
    const width = await left.evaluate((e) => e.getBoundingClientRect().width);
    await page.mouse.move(900, 300, { steps: 3 });
    expect(await left.evaluate((e) => e.getBoundingClientRect().width)).toBe(width);
    expect(await page.evaluate(() => document.body.classList.contains('dragging'))).toBe(false);
    await page.mouse.up();
  });

  it('shows every menu entry with its hint and tick', async () => {
    const page = await fresh();
    await page.locator('.tabs.charts > span', { hasText: 'GBPUSD,M15' }).click();
    const row = (text: string, hint = '') => ({ text, hint });
    const table: Record<string, { text: string; hint: string }[]> = {
      File: [row('New Chart'), row('Login to Trade Account…'), row('New Order', 'F9'), row('Change Password…'), row('Log out')],
      View: [
        row('Dark theme'),
        row('✓ Light theme'),
        row('✓ Market Watch', 'Ctrl+M'),
        row('✓ Navigator', 'Ctrl+N'),
        row('✓ Toolbox', 'Ctrl+T'),
        row('Full Screen', 'F11'),
        row('Reset layout'),
        row('Experts'),
        row('Journal'),
      ],
      Insert: [
        row('Indicators List…', 'Ctrl+I'),
        row('Moving Average…'),
        row('Bollinger Bands…'),
        row('Parabolic SAR…'),
        row('Relative Strength Index…'),
        row('MACD…'),
        row('Stochastic Oscillator…'),
        row('Indicator / Script (Pine)…'),
        row('Horizontal Line'),
        row('Vertical Line'),
        row('Trend Line'),
        row('Fibonacci Retracement'),
        row('Text'),
      ],
      Charts: [
        row('Bar Chart', 'Alt+1'),
        row('✓ Candlesticks', 'Alt+2'),
        row('Line Chart', 'Alt+3'),
        row('✓ Grid', 'Ctrl+G'),
        row('✓ Tick Volumes', 'Ctrl+L'),
        row('✓ Auto Scroll'),
        row('✓ Chart Shift'),
        row('✓ Trade Levels'),
        row('Properties…', 'F8'),
        row('Zoom In', '+'),
        row('Zoom Out', '−'),
        ...['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1', 'W1', 'MN'].map((tf) => row(tf === 'M15' ? '✓ M15' : tf)),
      ],
      Tools: [row('Script Editor (Pine)…'), row('Strategy Tester…'), row('Copy Trading…'), row('Change Password…'), row('✓ Trade sounds')],
      Window: [
        row('✓ Tile Windows', 'Alt+R'),
        row('Maximize Active Chart'),
        row('New Chart'),
        row('Full Screen', 'F11'),
        row('Chart only (hide panels)'),
        row('Show all panels'),
        row('EURUSD,M15'),
        row('✓ GBPUSD,M15'),
        row('USDJPY,M15'),
        row('XAUUSD,M15'),
      ],
      Help: [row('Server: Quorvex-Test')],
    };
    expect(await page.locator('.menubar > div').allTextContents()).toEqual(Object.keys(table));
    for (const [name, entries] of Object.entries(table)) {
      expect({ name, entries: await openMenu(page, name) }).toEqual({ name, entries });
      // A second click on the name closes the menu.
      await page.locator('.menubar > div.on').click({ position: { x: 5, y: 5 } });
      expect(await page.locator('.menubar .dropdown').count()).toBe(0);
    }
    // A click elsewhere closes an open menu; an entry's click runs it and closes the menu.
    await openMenu(page, 'View');
    await page.locator('.statusbar').click();
    expect(await page.locator('.menubar .dropdown').count()).toBe(0);
    await runMenu(page, 'Charts', 'Grid');
    expect(await page.locator('.menubar .dropdown').count()).toBe(0);
    expect((await openMenu(page, 'Charts'))[3]).toEqual(row('Grid', 'Ctrl+G'));
  });

  it('acts on the keyboard table, in and out of text fields', async () => {
    const page = await fresh();
    const slots = () => page.locator('.left .slot').count();
    const tbShown = () => page.locator('.toolbox').count();
    const chartType = () => page.locator('.toolbar button.tool.on[title$="(Alt+1)"], .toolbar button.tool.on[title$="(Alt+2)"], .toolbar button.tool.on[title$="(Alt+3)"]').getAttribute('title');
    const closeDialog = () => page.locator('.modal-bg .dialog-title .x').click();

    await page.keyboard.press('Control+m');
    expect(await slots()).toBe(1);
    await page.keyboard.press('Control+Shift+M');
    expect(await slots()).toBe(2);
    await page.keyboard.press('Control+n');
    expect(await slots()).toBe(1);
    await page.keyboard.press('Control+n');
    await page.keyboard.press('Control+t');
    expect(await tbShown()).toBe(0);
    expect(await page.locator('.statusbar .link').textContent()).toBe('Toolbox');
    await page.locator('.statusbar .link').click();
    expect(await tbShown()).toBe(1);

    await page.keyboard.press('F8');
    expect(await page.locator('.modal-bg .dialog .cp-tabs').count()).toBe(1);
    await closeDialog();
    await page.keyboard.press('F9');
    expect(await ticket(page).count()).toBe(1);
    expect(await ticketSymbol(page)).toBe('EURUSD');
    await closeDialog();
    await page.keyboard.press('Control+i');
    expect(await page.locator('.modal-bg .dialog-title:has-text("Indicators on")').count()).toBe(1);
    await closeDialog();

    await page.keyboard.press('Alt+1');
    expect(await chartType()).toBe('Bar Chart (Alt+1)');
    await page.keyboard.press('Alt+3');
    expect(await chartType()).toBe('Line Chart (Alt+3)');
    await page.keyboard.press('Alt+2');
    expect(await chartType()).toBe('Candlesticks (Alt+2)');
    await page.keyboard.press('Control+g');
    expect((await openMenu(page, 'Charts'))[3].text).toBe('Grid');
    await page.locator('.statusbar').click();
    await page.keyboard.press('Control+l');
    expect((await openMenu(page, 'Charts'))[4].text).toBe('Tick Volumes');
    await page.locator('.statusbar').click();
    await page.keyboard.press('Alt+r');
    expect(await page.locator('.charts-area').getAttribute('class')).toBe('charts-area max');
    await page.keyboard.press('Alt+R');
    expect(await page.locator('.charts-area').getAttribute('class')).toBe('charts-area tiled');

    // Escape does nothing outside full screen; F11 enters it, Escape leaves it.
    await page.keyboard.press('Escape');
    expect(await page.locator('.terminal.full').count()).toBe(0);
    expect(await slots()).toBe(2);
    await page.keyboard.press('F11');
    expect(await page.locator('.terminal.full').count()).toBe(1);
    expect(await page.locator('.left').count()).toBe(0);
    expect(await page.locator('.toolbox').count()).toBe(0);
    expect(await page.locator('.menubar').isVisible()).toBe(true);
    expect(await page.locator('.toolbar').isVisible()).toBe(false);
    expect(await page.locator('.statusbar').isVisible()).toBe(true);
    await page.keyboard.press('Escape');
    await page.locator('.terminal.full').waitFor({ state: 'detached' });
    expect(await slots()).toBe(2);
    expect(await tbShown()).toBe(1);
    // Leaving document full screen by other means also ends the mode.
    await page.keyboard.press('F11');
    await page.evaluate(async () => {
      if (document.fullscreenElement) await document.exitFullscreen();
      else document.dispatchEvent(new Event('fullscreenchange'));
    });
    await page.locator('.terminal.full').waitFor({ state: 'detached' });

    // In a text field: Ctrl+M, Ctrl+N, Ctrl+T, Ctrl+G and Ctrl+L stay out; Ctrl+I and Alt+1 still act.
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.id = 'probe';
      document.body.appendChild(input);
    });
    await page.locator('#probe').focus();
    for (const key of ['Control+m', 'Control+n', 'Control+t', 'Control+g', 'Control+l']) await page.keyboard.press(key);
    expect(await slots()).toBe(2);
    expect(await tbShown()).toBe(1);
    expect((await openMenu(page, 'Charts'))[3].text).toBe('Grid');
    await page.locator('.statusbar').click();
    await page.locator('#probe').focus();
    await page.keyboard.press('Alt+1');
    expect(await chartType()).toBe('Bar Chart (Alt+1)');
    await page.keyboard.press('Control+i');
    expect(await page.locator('.modal-bg .dialog-title:has-text("Indicators on")').count()).toBe(1);
  });

  it('opens the dialog or panel of every menu entry that has one', async () => {
    const page = await fresh();
    const modal = page.locator('.modal-bg');
    const cases: [string, string, string][] = [
      ['File', 'Login to Trade Account…', '.modal-bg form.dialog.login'],
      ['File', 'New Order', '.modal-bg .dialog.order'],
      ['File', 'Change Password…', '.modal-bg .dialog-title:has-text("Change Password")'],
      ['Insert', 'Indicators List…', '.modal-bg .dialog-title:has-text("Indicators on")'],
      ['Insert', 'Moving Average…', '.modal-bg .ct-tabs:has-text("Parameters")'],
      ['Insert', 'Indicator / Script (Pine)…', '.modal-bg .dialog.pine'],
      ['Charts', 'Properties…', '.modal-bg .dialog .cp-tabs'],
      ['Tools', 'Script Editor (Pine)…', '.modal-bg .dialog.pine'],
      ['Tools', 'Strategy Tester…', '.modal-bg .dialog.pine'],
      ['Tools', 'Copy Trading…', '.modal-bg .dialog.copyt'],
      ['Tools', 'Change Password…', '.modal-bg .dialog-title:has-text("Change Password")'],
    ];
    for (const [menu, entry, selector] of cases) {
      await runMenu(page, menu, entry);
      expect({ entry, shown: await page.locator(selector).count() }).toEqual({ entry, shown: 1 });
      await modal.locator('.x').first().click();
      expect(await modal.count()).toBe(0);
    }
    // A Toolbox request shows the Toolbox with the tab, also while it is hidden.
    await page.keyboard.press('Control+t');
    await runMenu(page, 'View', 'Experts');
    expect(await page.locator('.toolbox').getAttribute('data-request')).toBe('Experts');
    await runMenu(page, 'Window', 'Chart only (hide panels)');
    expect(await page.locator('.left, .toolbox, .split-v').count()).toBe(0);
    await runMenu(page, 'Window', 'Show all panels');
    expect(await page.locator('.left .slot').count()).toBe(2);
    expect(await page.locator('.toolbox').count()).toBe(1);
    await runMenu(page, 'File', 'Log out');
    await page.locator('.login-bg form.dialog.login').waitFor();
    expect(await page.locator('.terminal').count()).toBe(0);
  });

  it('disables New Order for a read-only session while F9 still opens the ticket', async () => {
    const page = await fresh({}, '10001', 'demo-view');
    expect(await page.locator('.titlebar').textContent()).toBe(
      '10001 - Quorvex-Demo: Demo Account (read only) - Hedge - Quorvex Ltd - [EURUSD,M15]',
    );
    expect(await page.locator('.toolbar button[title="New Order (F9)"]').isDisabled()).toBe(true);
    await page.keyboard.press('F9');
    expect(await ticket(page).count()).toBe(1);
    expect(await ticketSymbol(page)).toBe('EURUSD');
    // The ticket shows the prices but cannot send an order.
    expect(await ticketButtonsDisabled(page)).toEqual([true, true]);
    await page.locator('.modal-bg .dialog-title .x').click();
    expect(await ticket(page).count()).toBe(0);
    await runMenu(page, 'File', 'New Order');
    expect(await ticket(page).count()).toBe(1);
  });

  it('enables New Order for a session that may trade', async () => {
    const page = await fresh();
    expect(await tool(page, 'New Order (F9)').isDisabled()).toBe(false);
    await tool(page, 'New Order (F9)').click();
    expect(await ticket(page).count()).toBe(1);
    expect(await ticketSymbol(page)).toBe('EURUSD');
    expect(await ticketButtonsDisabled(page)).toEqual([false, false]);
  });

  it('names the chart picture from the symbol, the timeframe and the UTC minute', async () => {
    const page = await fresh();
    await page.locator('.toolbar button.tf', { hasText: /^H1$/ }).click();
    await page.clock.setFixedTime(new Date('2025-03-03T09:05:42Z'));
    const download = page.waitForEvent('download');
    await tool(page, 'Save chart as picture').click();
    expect((await download).suggestedFilename()).toBe('EURUSD_H1_2025-03-03-09-05.png');
    await runMenu(page, 'View', 'Journal');
    expect(await page.locator('.toolbox').getAttribute('data-request')).toBe('Journal');
  });

  it('ignores a chart drop that did not start in this page’s Navigator', async () => {
    const page = await fresh();
    await page.locator('.cwin.active .chart').evaluate((chart) => {
      const data = new DataTransfer();
      data.setData('text/qv-nav', JSON.stringify({ type: 'custom', id: 'x1', name: 'Foreign', source: '//@version=5' }));
      chart.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    });
    const insert = await openMenu(page, 'Insert');
    expect(insert.map((e) => e.text)).not.toContain('✕ Remove Foreign');
    expect(await stored(page, 'qv_chart_scripts')).toBe('[]');
  });

  it('follows the drawing tool rules on the toolbar', async () => {
    const page = await fresh();
    const current = () => page.locator('.toolbar button.tool.on[title^="Cursor"], .toolbar button.tool.on[title*="Line"]:not([title*="Alt"]), .toolbar button.tool.on[title^="Crosshair"], .toolbar button.tool.on[title^="Fibonacci"], .toolbar button.tool.on[title="Text"]').getAttribute('title');
    expect(await current()).toBe('Cursor');
    await tool(page, 'Trend Line — drag on the chart').click();
    expect(await current()).toBe('Trend Line — drag on the chart');
    expect(await page.locator('.cwin.active .chart-canvas').getAttribute('class')).toBe('chart-canvas tool-trend');
    expect(await page.locator('.cwin:not(.active) .chart-canvas.tool-cursor').count()).toBe(3);
    await tool(page, 'Trend Line — drag on the chart').click();
    expect(await current()).toBe('Cursor');
    await tool(page, 'Cursor').click();
    expect(await current()).toBe('Cursor');
  });

  it('lays out the toolbar left to right and lists every symbol in the New Chart list', async () => {
    const page = await fresh();
    const items = await page.locator('.toolbar > *').evaluateAll((els) =>
      els.map((e) => (e.classList.contains('sep') ? '|' : (e.getAttribute('title') ?? `[${e.className}] ${e.textContent}`))),
    );
    expect(items).toEqual([
      'New Chart', 'Market Watch (Ctrl+M)', 'Navigator (Ctrl+N)', 'Toolbox (Ctrl+T)', '|',
      'Script editor (Pine)', 'Pine Script editor, strategy tester and bots', 'New Order (F9)', 'Copy Trading', '|',
      'Bar Chart (Alt+1)', 'Candlesticks (Alt+2)', 'Line Chart (Alt+3)', 'Zoom In (+)', 'Zoom Out (−)',
      'Tile Windows (Alt+R)', 'Auto Scroll', 'Chart Shift', 'Indicators List (Ctrl+I)', 'Chart Properties (F8)',
      'Save chart as picture', '|',
      'Cursor', 'Crosshair — drag to measure bars / points / price', 'Vertical Line', 'Horizontal Line',
      'Trend Line — drag on the chart', 'Fibonacci Retracement — drag on the chart', 'Text', '|',
      '[tf] M1', '[tf] M5', '[tf on] M15', '[tf] M30', '[tf] H1', '[tf] H4', '[tf] D1', '[tf] W1', '[tf] MN',
      'Full Screen (F11)', '[brand] Quorvex',
    ]);
    // With room for them the labelled buttons show their names; at 1366 px their icons alone (toolbar-labels.test.ts).
    await page.setViewportSize({ width: 1700, height: 820 });
    await expect.poll(() => page.locator('.toolbar button.algo').textContent()).toBe(' Algo Trading');
    expect(await tool(page, 'Copy Trading').textContent()).toBe(' Copy Trading');
    await page.setViewportSize({ width: 1366, height: 820 });

    // The list holds every symbol of the instrument list, in the server's order; the tool toggles it.
    const reply = (await (await fetch(`${baseUrl()}/api/v1/market/instruments`)).json()) as { data: { symbol: string }[] };
    await tool(page, 'New Chart').click();
    expect(await page.locator('.nc-menu > div').allTextContents()).toEqual([
      'Open a new chart window',
      ...reply.data.map((i) => i.symbol),
    ]);
    expect(await page.locator('.nc-menu > .nc-title').count()).toBe(1);
    await tool(page, 'New Chart').click();
    expect(await page.locator('.nc-menu').count()).toBe(0);
    await runMenu(page, 'Window', 'New Chart');
    expect(await page.locator('.nc-menu').count()).toBe(1);
    await page.locator('.statusbar').click();
    expect(await page.locator('.nc-menu').count()).toBe(0);
  });

  it.each<[string, string, string]>([
    // tool tooltip, menu, the menu entry whose tick follows the same state
    ['Market Watch (Ctrl+M)', 'View', 'Market Watch'],
    ['Navigator (Ctrl+N)', 'View', 'Navigator'],
    ['Toolbox (Ctrl+T)', 'View', 'Toolbox'],
    ['Tile Windows (Alt+R)', 'Window', 'Tile Windows'],
    ['Auto Scroll', 'Charts', 'Auto Scroll'],
    ['Chart Shift', 'Charts', 'Chart Shift'],
  ])('the %s tool switches its state off and on, with the %s menu tick of "%s"', async (title, menu, entry) => {
    const page = await fresh();
    const ticked = async () => {
      const entries = await openMenu(page, menu);
      await page.locator('.statusbar').click();
      return entries.find((e) => e.text.endsWith(entry))!.text.startsWith('✓ ');
    };
    const marked = async () => (await tool(page, title).getAttribute('class')) === 'tool on';
    expect([await marked(), await ticked()]).toEqual([true, true]);
    await tool(page, title).click();
    expect([await marked(), await ticked()]).toEqual([false, false]);
    await tool(page, title).click();
    expect([await marked(), await ticked()]).toEqual([true, true]);
  });

  it('runs the menu entries that change windows, timeframe, chart type, drawing tool, sounds and layout', async () => {
    const page = await fresh();
    const marked = () => page.locator('.toolbar button.tool.on').evaluateAll((els) => els.map((e) => e.getAttribute('title')));

    await runMenu(page, 'Window', 'XAUUSD,M15');
    expect(await activeTab(page)).toBe('XAUUSD,M15');
    expect(await page.locator('.titlebar').textContent()).toContain('[XAUUSD,M15]');
    await runMenu(page, 'Charts', 'H4');
    expect(await activeTab(page)).toBe('XAUUSD,H4');
    expect(await page.locator('.toolbar button.tf.on').textContent()).toBe('H4');
    expect((await openMenu(page, 'Charts')).filter((e) => e.text.startsWith('✓ ')).map((e) => e.text)).toEqual([
      '✓ Candlesticks', '✓ Grid', '✓ Tick Volumes', '✓ Auto Scroll', '✓ Chart Shift', '✓ Trade Levels', '✓ H4',
    ]);
    await page.locator('.statusbar').click();
    await runMenu(page, 'Charts', 'Line Chart');
    expect(await marked()).toContain('Line Chart (Alt+3)');
    expect(JSON.parse((await stored(page, 'qv_chart_cfg'))!).type).toBe('line');

    await runMenu(page, 'Insert', 'Fibonacci Retracement');
    expect(await marked()).toContain('Fibonacci Retracement — drag on the chart');
    expect(await page.locator('.cwin.active .chart-canvas').getAttribute('class')).toBe('chart-canvas tool-fibo');

    await runMenu(page, 'Tools', 'Trade sounds');
    expect(await stored(page, 'qv_sound')).toBe('0');
    expect((await openMenu(page, 'Tools'))[4].text).toBe('Trade sounds');
    await page.locator('.statusbar').click();

    await runMenu(page, 'Window', 'Chart only (hide panels)');
    await runMenu(page, 'View', 'Reset layout');
    expect(JSON.parse((await stored(page, 'qv_layout'))!)).toEqual({ mw: true, nav: true, tb: true, leftW: 290, tbH: 240, mwFrac: 0.58 });
    expect(await page.locator('.left .slot').count()).toBe(2);
  });

  it('gives the charts the whole width without both panels, and a lone panel the whole column', async () => {
    const page = await fresh();
    const box = (selector: string) => page.locator(selector).evaluate((e) => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    });
    await runMenu(page, 'View', 'Market Watch');
    await runMenu(page, 'View', 'Navigator');
    expect(await page.locator('.left, .split-v').count()).toBe(0);
    expect(await box('.center')).toMatchObject({ left: 0, width: 1366 });

    for (const panel of ['Navigator', 'Market Watch']) {
      await runMenu(page, 'View', panel);
      expect(await page.locator('.left .slot').count()).toBe(1);
      expect(await page.locator('.left > .split-h').count()).toBe(0);
      const [slot, column] = [await box('.left .slot'), await box('.left')];
      expect({ panel, top: slot.top, height: slot.height }).toEqual({ panel, top: column.top, height: column.height });
      await runMenu(page, 'View', panel);
    }
  });

  it('hides the toolbar and the New Chart list opened from the File menu in full screen', async () => {
    const page = await fresh();
    await page.keyboard.press('F11');
    await runMenu(page, 'File', 'New Chart');
    expect(await page.locator('.nc-menu').count()).toBe(1);
    expect(await page.locator('.nc-menu').isVisible()).toBe(false);
    expect(await page.locator('.tabs.charts').isVisible()).toBe(false);
    expect(await page.locator('.titlebar').isVisible()).toBe(false);
    expect(await page.locator('.charts-area').isVisible()).toBe(true);
    expect((await openMenu(page, 'View'))[5].text).toBe('✓ Full Screen');
  });

  it('keeps one dialog in the shared slot: the indicator list replaces the parameters for good', async () => {
    const page = await fresh();
    await runMenu(page, 'Insert', 'Relative Strength Index…');
    expect(await page.locator('.modal-bg .ct-tabs:has-text("Parameters")').count()).toBe(1);
    await page.keyboard.press('Control+i');
    expect(await page.locator('.modal-bg .ct-tabs:has-text("Parameters")').count()).toBe(0);
    expect(await page.locator('.modal-bg .dialog-title:has-text("Indicators on")').count()).toBe(1);
    expect(await page.locator('.modal-bg').count()).toBe(1);
    await page.locator('.modal-bg .dialog-title .x').click();
    expect(await page.locator('.modal-bg').count()).toBe(0);
  });

  it('shows "…" until the first ping reply and "No connection" while the stream is down', async () => {
    await context?.close();
    const opened = await openTerminal(browser);
    context = opened.context;
    const page = opened.page;
    // A stream that opens but never answers, then one that the server closes at once.
    let refuse = false;
    const sockets: { close(): Promise<void> }[] = [];
    await page.routeWebSocket(/\/ws$/, (ws) => {
      if (refuse) void ws.close();
      else sockets.push(ws);
    });
    await logIn(page);
    const net = page.locator('.net');
    await page.locator('.net.ok').waitFor();
    expect(await net.textContent()).toMatch(/^…[\d,]+ \/ [\d,]+ Kb$/);
    const barFills = () => net.locator('svg.sig rect').evaluateAll((els) => els.map((e) => e.getAttribute('fill')));
    expect(new Set(await barFills())).toEqual(new Set(['#9ca3af55']));
    // Nothing else re-renders the indicator here (no ping, no change of connection), so new traffic of the
    // 2-second account poll shows only through its own refresh.
    const before = await net.textContent();
    await expect.poll(() => net.textContent(), { timeout: 5000, interval: 250 }).not.toBe(before);

    refuse = true;
    for (const ws of sockets) await ws.close();
    await page.locator('.net.bad').waitFor();
    expect(await net.getAttribute('title')).toBe('No connection');
    expect(await net.textContent()).toMatch(/^No connection[\d,]+ \/ [\d,]+ Kb$/);
    const fills = await barFills();
    expect(fills).toHaveLength(4);
    expect(new Set(fills)).toEqual(new Set(['#9ca3af55']));
  });

  // A selection that changes after the window mounted: market start-up (held back here) finds no quote for the
  // stored active window's symbol, a symbol the broker no longer lists, and selects the first quoted one.
  it.each<[string, { id: string; symbol: string; tf: string }[], string, RegExp, number]>([
    [
      'activates the first of two windows that show it',
      [
        { id: 'w0', symbol: 'ZZZUSD', tf: 'H1' },
        { id: 'w1', symbol: 'GBPUSD', tf: 'M5' },
        { id: 'w2', symbol: 'EURUSD', tf: 'D1' },
        { id: 'w3', symbol: 'EURUSD', tf: 'M30' },
      ],
      'EURUSD,D1',
      /^w2$/,
      4,
    ],
    ['opens a window with the active timeframe when none shows it', [{ id: 'w0', symbol: 'ZZZUSD', tf: 'H1' }], 'EURUSD,H1', /^w\d{13}$/, 2],
  ])('following the selected symbol %s', async (_name, wins, tab, activeId, count) => {
    await context?.close();
    const opened = await openTerminal(browser);
    context = opened.context;
    const page = opened.page;
    await page.evaluate((text) => {
      localStorage.setItem('qv_wins', text);
      localStorage.setItem('qv_win_active', 'w0');
    }, JSON.stringify(wins));
    await page.reload();
    await withServerClockHeld(async () => {
      // The instrument list stays in flight until the server's clock has moved on by its delay.
      await sim('fail', { path: '/api/v1/market/instruments', status: 0, delay_ms: 1500 });
      await logIn(page);
      // At mount the stored active window stays in front and the selection follows it.
      expect(await page.locator('.titlebar').textContent()).toContain('[ZZZUSD,H1]');
      await answerHeldRequests(1500);
    });
    await page.locator('.tabs.charts > span.on', { hasText: tab }).waitFor();
    expect(await page.locator('.cwin.active').getAttribute('data-id')).toMatch(activeId);
    expect(await page.locator('.tabs.charts > span:not(.tab-add)').count()).toBe(count);
    expect(await page.locator('.titlebar').textContent()).toContain(`[${tab}]`);
    expect(await stored(page, 'qv_win_active')).toMatch(activeId);
  });

  it('keeps the chart-script and indicator lists in storage; the Insert menu removes a chart script', async () => {
    const scripts = [
      { key: 's1', name: 'Alpha', source: '//a', inputs: { Length: 9 } },
      { key: 'Beta', name: 'Beta', source: '//b', inputs: {} },
    ];
    const page = await fresh({ qv_chart_scripts: JSON.stringify(scripts), qv_indicators: '[]' });
    const insertTail = async () => {
      const entries = (await openMenu(page, 'Insert')).map((e) => e.text);
      await page.locator('.statusbar').click();
      return entries.slice(entries.indexOf('Text'));
    };
    expect(await insertTail()).toEqual(['Text', '✕ Remove Alpha', '✕ Remove Beta']);
    await runMenu(page, 'Insert', '✕ Remove Alpha');
    expect(JSON.parse((await stored(page, 'qv_chart_scripts'))!)).toEqual([scripts[1]]);
    await page.reload();
    await page.locator('.terminal').waitFor();
    expect(await insertTail()).toEqual(['Text', '✕ Remove Beta']);
    // A stored empty indicator list stays empty: the default indicator does not come back.
    expect(await stored(page, 'qv_indicators')).toBe('[]');
  });

  it.each(['light', 'dark'])('looks right in the %s theme', async (theme) => {
    const page = await fresh({ qv_theme: theme });
    await page.locator('.net.ok').waitFor();
    await page.screenshot({ path: `/tmp/qv-workspace-${theme}.png` });
    const colours = await page.evaluate(() => {
      const bg = (sel: string) => getComputedStyle(document.querySelector(sel)!).backgroundColor;
      return { titlebar: bg('.titlebar'), toolbar: bg('.toolbar'), statusbar: bg('.statusbar') };
    });
    expect(colours).toEqual(
      theme === 'dark'
        ? { titlebar: 'rgb(18, 18, 18)', toolbar: 'rgb(27, 27, 27)', statusbar: 'rgb(27, 27, 27)' }
        : { titlebar: 'rgb(255, 255, 255)', toolbar: 'rgb(240, 240, 240)', statusbar: 'rgb(240, 240, 240)' },
    );
  });
});
