import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { setUpTerminal } from './harness';
import { navItem, openFolder } from './navigatorFixture';

// The indicator parameters and indicator list dialogs: add an indicator from the Navigator, edit it from the
// list, and remove it.

const stored = async (page: Page) =>
  (await page.evaluate(() => JSON.parse(localStorage.getItem('qv_indicators') ?? 'null'))) as { key: string; id: string; params: Record<string, unknown> }[];

const listRows = (list: Locator) => list.locator('.nd-list > div').evaluateAll((els) => els.map((e) => `${e.className}|${e.textContent}`));

describe('Indicator dialogs', () => {
  const terminal = setUpTerminal({ login: true });

  it('adds, edits and removes an indicator', async () => {
    const { page } = terminal;
    await openFolder(page, 'Oscillators');
    await navItem(page, 'Relative Strength Index').dblclick();
    const params = page.locator('.dialog', { hasText: 'Relative Strength Index' });
    expect(await params.getByRole('button', { name: 'Delete' }).count()).toBe(0);
    const period = params.getByLabel('Period');
    expect(await period.inputValue()).toBe('14');
    await period.fill('');
    expect(await params.getByRole('button', { name: 'OK' }).isDisabled()).toBe(true);
    await period.fill('9.6');
    await params.getByLabel('Apply to').selectOption({ label: 'Typical Price (HLC/3)' });
    await params.getByRole('button', { name: 'OK' }).click();
    await params.waitFor({ state: 'detached' });
    expect((await stored(page)).map((i) => [i.id, i.params.period, i.params.price])).toEqual([
      ['ma', 20, 'close'],
      ['rsi', 10, 'typical'],
    ]);

    await page.keyboard.press('Control+i');
    const list = page.locator('.dialog', { hasText: 'Indicators on EURUSD,M15' });
    expect(await listRows(list)).toEqual(['|∿ MA(20)Main window', '|∿ RSI(10)Sub-window']);
    expect(await list.getByRole('button', { name: 'Edit' }).isDisabled()).toBe(true);
    await list.locator('.nd-list > div', { hasText: 'RSI(10)' }).dblclick();

    // The list gives way to the parameters of that instance, which can be deleted from there.
    const edit = page.locator('.dialog', { hasText: 'Relative Strength Index' });
    expect(await edit.getByLabel('Period').inputValue()).toBe('10');
    await edit.getByLabel('Period').fill('50');
    await edit.getByRole('button', { name: 'Reset' }).click();
    expect(await edit.getByLabel('Period').inputValue()).toBe('14');
    await edit.getByRole('button', { name: 'OK' }).click();
    expect((await stored(page))[1].params).toEqual({ period: 14, price: 'close', color: '#2962FF' });

    await page.keyboard.press('Control+i');
    await list.locator('.nd-list > div', { hasText: 'MA(20)' }).click();
    await list.getByRole('button', { name: 'Delete' }).click();
    expect(await listRows(list)).toEqual(['|∿ RSI(14)Sub-window']);
    expect(await list.getByRole('button', { name: 'Edit' }).isDisabled()).toBe(true);
    await list.locator('.nd-list > div', { hasText: 'RSI(14)' }).click();
    await list.getByRole('button', { name: 'Edit' }).click();
    await edit.getByRole('button', { name: 'Delete' }).click();
    expect(await stored(page)).toEqual([]);
    await page.keyboard.press('Control+i');
    await list.locator('p.muted', { hasText: 'No indicators. Double-click or drag one from Navigator → Indicators.' }).waitFor();
  });
});
