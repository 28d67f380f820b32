import type { Page } from 'playwright-core';

// The script editor as the browser tests reach it: opened from the Tools menu, its output area, bar buttons and
// tabs.

export async function openEditor(page: Page): Promise<void> {
  await page.locator('.menubar > div', { hasText: /^Tools/ }).first().click();
  await page.locator('.menubar .dropdown > div', { has: page.locator('span', { hasText: /^Script Editor \(Pine\)…$/ }) }).click();
  await page.locator('.dialog.pine').waitFor();
}

export const editor = (page: Page) => page.locator('.dialog.pine');
export const out = (page: Page) => editor(page).locator('.pine-out');
export const bar = (page: Page, name: string) => editor(page).locator('.pine-bar button', { hasText: new RegExp(`^${name}$`) });
export const tab = (page: Page, name: string) => editor(page).locator('.ct-tabs > span', { hasText: new RegExp(`^${name}`) });
