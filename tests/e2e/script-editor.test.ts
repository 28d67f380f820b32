import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { bar, editor, openEditor, out, tab } from './editorFixture';
import { logIn, openTerminal, settleFrames, setUpTerminal } from './harness';

// The script editor against the simulated server: a script with an error marks its line, a strategy's back-test
// shows its summary and trades, a changed input is applied, and a script is saved, renamed and deleted.

const myScripts = (page: Page) =>
  editor(page).locator('.pine-list').evaluate((list) => {
    const rows: string[] = [];
    for (const el of list.children) {
      if (el.tagName === 'H4' && el.textContent === 'Library') break;
      if (el.tagName === 'DIV' || el.tagName === 'SMALL') rows.push(`${el.className === 'on' ? '*' : ''}${el.textContent}`);
    }
    return rows;
  });

const STRATEGY = `//@version=5
strategy("Quick Cross", overlay=true)
fastLen = input.int(3, "Fast length")
slowLen = input.int(8, "Slow length")
fast = ta.sma(close, fastLen)
slow = ta.sma(close, slowLen)
plot(fast, "Fast", color=color.blue)
plot(slow, "Slow", color=color.orange)
if ta.crossover(fast, slow)
    strategy.entry("Long", strategy.long)
if ta.crossunder(fast, slow)
    strategy.entry("Short", strategy.short)
`;

describe('Script editor', () => {
  const terminal = setUpTerminal({ login: true, ready: openEditor });

  it('starts with the default indicator, its gutter and the help text', async () => {
    const { page } = terminal;
    await expect.poll(() => editor(page).getByLabel('Script name').inputValue()).toBe('My indicator');
    expect(await editor(page).locator('.pine-gutter > div').count()).toBe(5);
    expect(await out(page).textContent()).toMatch(/^Paste a TradingView Pine Script \(v5\)/);
    expect(await myScripts(page)).toEqual(['No saved scripts yet']);
    expect(await bar(page, 'Run').count()).toBe(1);
  });

  it('marks the line of an error in the gutter', async () => {
    const { page } = terminal;
    await editor(page).getByLabel('Script source').fill('//@version=5\nindicator("Broken")\nplot(nosuch)\n');
    await bar(page, 'Run').click();
    await expect.poll(() => out(page).locator(':scope > .error').textContent()).toBe("✕ Line 3: Undeclared identifier 'nosuch'");
    expect(await editor(page).locator('.pine-gutter > .err').textContent()).toBe('3');
    // The message lines start where the output area's other lines start, not indented by the dialog's margins.
    const indent = await out(page).evaluate((area) => {
      const left = area.getBoundingClientRect().left + parseFloat(getComputedStyle(area).paddingLeft);
      return area.querySelector('.error')!.getBoundingClientRect().left - left;
    });
    expect(indent).toBe(0);
  });

  it('back-tests a strategy: summary, trades newest first and the footnote', async () => {
    const { page } = terminal;
    await editor(page).getByLabel('Script source').fill(STRATEGY);
    expect(await editor(page).locator('.pine-gutter > .err').count()).toBe(1); // stays until the next run
    await bar(page, 'Backtest').click();
    await expect.poll(() => tab(page, 'Strategy Tester').getAttribute('class')).toBe('on');
    expect(await editor(page).locator('.pine-gutter > .err').count()).toBe(0);
    const items = await out(page).locator(':scope > .pine-sum > span').allTextContents();
    expect(items.slice(0, 5).map((t) => t.replace(/ .*/, ''))).toEqual(['Net', 'Trades', 'Win', 'Profit', 'Max']);
    const trades = Number(items[1].replace('Trades ', ''));
    expect(trades).toBeGreaterThan(0);
    const numbers = await out(page).locator(':scope > table.grid').locator('tbody tr td:first-child').allTextContents();
    expect(numbers.map(Number)).toEqual(Array.from({ length: trades }, (_, i) => trades - i));
    const first = await out(page).locator(':scope > table.grid').locator('tbody tr').first().locator('td').allTextContents();
    expect(first[1]).toMatch(/^(long|short)$/);
    expect(first[2]).toBe('0.10');
    expect(first[4]).toMatch(/^\d+\.\d{5}$/);
    expect(first[8]).toMatch(/^-?\$[\d,]+\.\d\d$/);
    const context = (await editor(page).locator('.pine-ctx').textContent())!.replace(', ', ' ');
    expect(await out(page).locator(':scope > .muted').last().textContent()).toBe(
      `Backtest on 1500 bars of ${context}, 0.10 lot per order, filled at the next bar's open. Past results don't guarantee future returns.`,
    );
  });

  it('applies a changed input, read with a decimal comma, by running again', async () => {
    const { page } = terminal;
    await tab(page, 'Inputs').click();
    const field = out(page).getByLabel('Fast length');
    expect(await field.inputValue()).toBe('3');
    await field.fill('5,0');
    const request = page.waitForRequest((r) => r.url().endsWith('/api/v1/scripts/run'));
    await out(page).getByRole('button', { name: 'Apply' }).click();
    expect((await request).postDataJSON()).toMatchObject({ limit: 1500, inputs: { 'Fast length': 5 } });
    await expect.poll(() => tab(page, 'Strategy Tester').getAttribute('class')).toBe('on');
    await tab(page, 'Inputs').click();
    expect(await out(page).getByLabel('Fast length').inputValue()).toBe('5');
  });

  it('saves once on a double Ctrl+S, renames and deletes', async () => {
    const { page } = terminal;
    await editor(page).getByLabel('Script name').fill('E2E Cross');
    const source = editor(page).getByLabel('Script source');
    await source.focus();
    await page.keyboard.press('Control+s');
    await page.keyboard.press('Control+s');
    await expect.poll(() => myScripts(page)).toEqual(['*⚙ E2E Cross']);
    await tab(page, 'Messages').click();
    expect(await out(page).locator(':scope > .ct-ok').first().textContent()).toBe('Saved "E2E Cross"');
    await editor(page).getByLabel('Script name').fill('  E2E Renamed ');
    await bar(page, 'Save').click();
    await expect.poll(() => myScripts(page)).toEqual(['*⚙ E2E Renamed']);
    page.once('dialog', (d) => {
      expect(d.message()).toBe('Delete "  E2E Renamed "? Bots using it are deleted too.');
      void d.accept();
    });
    await bar(page, 'Delete').click();
    await expect.poll(() => myScripts(page)).toEqual(['No saved scripts yet']);
    expect(await editor(page).getByLabel('Script name').inputValue()).toBe('My indicator');
    expect(await bar(page, 'Delete').count()).toBe(0);
  });

  it('moves a chart entry to the id its script gets when saved, and keeps all on a refused delete', async () => {
    const { page } = terminal;
    await editor(page).getByLabel('Script name').fill('Chart Keyed');
    await editor(page).getByLabel('Script source').fill(STRATEGY);
    await bar(page, 'Add to chart').click();
    await expect.poll(() => bar(page, 'Remove from chart').count()).toBe(1);
    const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('qv_chart_scripts') ?? '[]') as { key: string; name: string }[]);
    expect((await stored()).map((s) => s.key)).toEqual(['Chart Keyed']);
    await bar(page, 'Save').click();
    await expect.poll(() => myScripts(page)).toEqual(['*⚙ Chart Keyed']);
    const keys = (await stored()).map((s) => s.key);
    expect(keys).toHaveLength(1);
    expect(keys[0]).not.toBe('Chart Keyed');
    expect(await bar(page, 'Remove from chart').count()).toBe(1);

    await page.route('**/api/v1/scripts/delete', (route) => route.fulfill({ status: 400, contentType: 'application/json', body: '{"error":"Refused for the test"}' }));
    page.once('dialog', (d) => void d.accept());
    await bar(page, 'Delete').click();
    await expect.poll(() => out(page).locator(':scope > .error').textContent()).toBe('✕ Refused for the test');
    await page.unroute('**/api/v1/scripts/delete');
    expect(await myScripts(page)).toEqual(['*⚙ Chart Keyed']);
    expect((await stored()).map((s) => s.key)).toEqual(keys);
    expect(await editor(page).getByLabel('Script name').inputValue()).toBe('Chart Keyed');
    page.once('dialog', (d) => void d.accept());
    await bar(page, 'Delete').click();
    await expect.poll(() => myScripts(page)).toEqual(['No saved scripts yet']);
    expect(await stored()).toEqual([]);
  });

  it('never lets the late reply of an older run overwrite a newer result', async () => {
    const { page } = terminal;
    // The older run's request is held until the newer result is shown, then let through.
    let releaseOlder = () => {};
    const olderReleased = new Promise<void>((release) => (releaseOlder = release));
    let calls = 0;
    await page.route('**/api/v1/scripts/run', async (route) => {
      calls += 1;
      if (calls === 1) await olderReleased;
      await route.continue();
    });
    const source = editor(page).getByLabel('Script source');
    await source.fill('//@version=5\nindicator("Older")\nplot(close)\n');
    await source.press('F5');
    await source.fill('//@version=5\nindicator("Newer")\nplot(close)\n');
    await source.press('F5');
    await expect.poll(() => out(page).locator(':scope > .ct-ok').last().textContent()).toMatch(/^✓ Newer: indicator, 1 plot\(s\)/);
    expect(calls).toBe(2);
    const olderAnswered = page.waitForResponse((r) => r.url().endsWith('/api/v1/scripts/run') && (r.request().postData() ?? '').includes('Older'));
    releaseOlder();
    await (await olderAnswered).finished();
    await settleFrames(page);
    expect(await out(page).locator(':scope > .ct-ok').last().textContent()).toMatch(/^✓ Newer:/);
    await page.unroute('**/api/v1/scripts/run');
  });

  it('opens a library strategy under its plain name without id, and shows script texts as text only', async () => {
    const { page } = terminal;
    await editor(page).locator('.pine-list > div', { hasText: 'SMA Crossover (strategy)' }).click();
    expect(await editor(page).getByLabel('Script name').inputValue()).toBe('SMA Crossover');
    expect(await bar(page, 'Delete').count()).toBe(0);
    expect(await bar(page, 'Backtest').count()).toBe(1);
    const title = '<img src=x onerror="window.__evaluated=1">';
    await editor(page).getByLabel('Script source').fill(`//@version=5\nindicator('${title}')\nlabel.new(bar_index, high, "<b>x</b>")\nplot(close)\n`);
    await bar(page, 'Run').click();
    await expect.poll(() => out(page).locator(':scope > .ct-ok').last().textContent()).toMatch(new RegExp(`^✓ ${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}: indicator`));
    expect(await out(page).locator(':scope > .pine-warn').textContent()).toBe('⚠ Line 3: label.new is not supported and was skipped');
    expect(await out(page).locator('img').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __evaluated?: number }).__evaluated)).toBeUndefined();
  });

  it('shows the refusal of a save by an investor login', async () => {
    const { browser } = terminal;
    const other = await openTerminal(browser);
    try {
      await logIn(other.page, '20001', 'live-view', { server: 'live' });
      await openEditor(other.page);
      await bar(other.page, 'Save').click();
      await expect.poll(() => out(other.page).locator(':scope > .error').textContent()).toMatch(/^✕ This login is read-only/);
    } finally {
      await other.context.close();
    }
  });

  it('closes on a press on the backdrop, but not when a selection is dragged out of the editor', async () => {
    const { page } = terminal;
    const area = await editor(page).getByLabel('Script source').boundingBox();
    await page.mouse.move(area!.x + 20, area!.y + 10);
    await page.mouse.down();
    await page.mouse.move(5, 5, { steps: 4 });
    await page.mouse.up();
    expect(await editor(page).count()).toBe(1);
    await page.mouse.click(5, 5);
    await editor(page).waitFor({ state: 'detached' });
  });
});
