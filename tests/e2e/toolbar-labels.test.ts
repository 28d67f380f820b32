import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { setUpTerminal } from './harness';

// The toolbar's labelled buttons at the desktop window's first size and wider: whole labels or icons alone,
// never clipped letters, and the tooltip always there.

const labelled = (page: Page) =>
  page.locator('.toolbar button[data-labelled]').evaluateAll((els) =>
    els.map((e) => ({ title: e.getAttribute('title'), text: (e.textContent ?? '').trim(), clipped: e.scrollWidth > e.clientWidth })),
  );

describe('toolbar labels', () => {
  const terminal = setUpTerminal({ login: true });

  const TITLES = ['Pine Script editor, strategy tester and bots', 'New Order (F9)', 'Copy Trading'];

  it.each([
    [1366, ['', '', '']],
    [1700, ['Algo Trading', 'New Order', 'Copy Trading']],
    [1366, ['', '', '']],
    [1024, ['', '', '']],
  ])('at %i px shows the labels %j, none of them clipped', async (width, texts) => {
    const { page } = terminal;
    await page.setViewportSize({ width, height: 820 });
    await expect.poll(async () => (await labelled(page)).map((b) => b.text)).toEqual(texts);
    const buttons = await labelled(page);
    expect(buttons.map((b) => b.title)).toEqual(TITLES);
    expect(buttons.some((b) => b.clipped)).toBe(false);
  });

  it.each([1366, 1024, 800])('at %i px keeps every tool, timeframe and the brand inside the window', async (width) => {
    const { page } = terminal;
    await page.setViewportSize({ width, height: 700 });
    await expect
      .poll(() =>
        page.locator('.toolbar > *').evaluateAll((els) =>
          els.filter((e) => e.getBoundingClientRect().right > window.innerWidth + 0.5).map((e) => e.getAttribute('title') ?? e.textContent),
        ),
      )
      .toEqual([]);
    await page.getByTitle('Full Screen (F11)').click();
    await expect.poll(() => page.locator('.terminal.full').count()).toBe(1);
    await page.keyboard.press('F11');
    await expect.poll(() => page.locator('.terminal.full').count()).toBe(0);
  });
});
