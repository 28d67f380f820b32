import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { boxAt, chartSession, pixelAt, rest, storedJson, tokenFor } from './chartFixture';

// The Chart Properties dialog: a colour scheme shows on the chart at once, Cancel puts back what the dialog
// changed, a shortcut used while it is open is kept, OK keeps the changes, and what floats over the chart stays
// readable on a white scheme.

const dialog = (page: Page) => page.locator('.dialog', { has: page.locator('.cp-tabs') });
const cfg = (page: Page) => storedJson<Record<string, unknown> & { colors: Record<string, string> }>(page, 'qv_chart_cfg');

/** A spot of plain background: inside the empty margin right of the newest bar, at the top of the chart. */
async function background(page: Page): Promise<string> {
  const box = await boxAt(page);
  return pixelAt(page, box.w - 84, 3);
}

describe('Chart Properties', () => {
  const session = chartSession();

  async function open(): Promise<Page> {
    const page = await session.open({ windows: [['EURUSD', 'M1']] });
    await expect.poll(() => background(page)).toBe('0,0,0');
    await page.keyboard.press('F8');
    await dialog(page).waitFor();
    return page;
  }

  it('applies a colour scheme at once; Cancel restores it and the chart type but keeps a shortcut used meanwhile', async () => {
    const page = await open();
    await dialog(page).locator('.cp-tabs button', { hasText: 'Colors' }).click();
    await dialog(page).locator('.cp-presets button', { hasText: 'Black on white' }).click();
    await expect.poll(() => background(page)).toBe('255,255,255');
    expect((await cfg(page)).colors).toMatchObject({ bg: '#ffffff', up: '#000000', down: '#000000' });

    await dialog(page).locator('.cp-tabs button', { hasText: 'Common' }).click();
    await dialog(page).locator('.cp-row', { hasText: 'Line type' }).locator('select').selectOption('line');
    await expect.poll(async () => (await cfg(page)).type).toBe('line');

    await dialog(page).locator('.cp-tabs button', { hasText: 'Show' }).click(); // focus leaves the select
    await page.keyboard.press('Control+g');
    await expect.poll(async () => (await cfg(page)).grid).toBe(false);

    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    await expect.poll(() => background(page)).toBe('0,0,0');
    const after = await cfg(page);
    expect(after.type).toBe('candles');
    expect(after.grid).toBe(false);
    expect(after.colors).toMatchObject({ bg: '#000000', fg: '#d0d0d0', up: '#00c853', down: '#e53935' });
  });

  it('keeps the changes on OK', async () => {
    const page = await open();
    await dialog(page).locator('.cp-tabs button', { hasText: 'Colors' }).click();
    await dialog(page).locator('.cp-presets button', { hasText: 'Color on white' }).click();
    await dialog(page).getByRole('button', { name: 'OK' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    expect(await background(page)).toBe('255,255,255');
    expect((await cfg(page)).colors).toMatchObject({ bg: '#ffffff', up: '#26a69a', line: '#2962ff' });
  });

  it('keeps the expert badges readable after "Black on white", and off the header in a narrow chart', async () => {
    const token = await tokenFor('10001', 'demo-pass');
    const source = '//@version=5\nstrategy("Badge", overlay=true)\nif ta.crossover(ta.sma(close, 5), ta.sma(close, 20))\n    strategy.entry("L", strategy.long)\n';
    const { id: scriptId } = await rest<{ id: string }>('POST', '/api/v1/scripts', token, { name: 'Badge', source });
    const { id: botId } = await rest<{ id: string }>('POST', '/api/v1/bots', token, { script_id: scriptId, symbol: 'EURUSD', tf: 'M1', lots: 0.1 });
    await rest('POST', '/api/v1/bots/state', token, { id: botId, active: true });
    const page = await open();
    await dialog(page).locator('.cp-tabs button', { hasText: 'Colors' }).click();
    await dialog(page).locator('.cp-presets button', { hasText: 'Black on white' }).click();
    await dialog(page).getByRole('button', { name: 'OK' }).click();
    await expect.poll(() => background(page)).toBe('255,255,255');
    const badge = page.locator('.chart-ea .on', { hasText: 'Badge' });
    await badge.waitFor();
    expect(await darkestGrey(page, await badge.screenshot())).toBeLessThan(100);

    // A narrow chart leaves the badges out rather than writing them over the symbol and prices.
    await page.setViewportSize({ width: 620, height: 700 });
    await expect.poll(async () => (await boxAt(page)).w).toBeLessThan(360);
    const [head, badges] = await Promise.all([page.locator('.chart-head').boundingBox(), page.locator('.chart-ea').boundingBox()]);
    if (!head || !badges) throw new Error('header or badges not on screen');
    const across = Math.min(head.x + head.width, badges.x + badges.width) - Math.max(head.x, badges.x);
    expect(Math.max(0, across)).toBe(0);
    await rest('POST', '/api/v1/bots/delete', token, { id: botId });
  });
});

/** The darkest pixel of a screenshot, as the mean of its channels (0 black, 255 white); decoded by the page. */
async function darkestGrey(page: Page, png: Buffer): Promise<number> {
  return page.evaluate(async (data) => {
    const img = new Image();
    img.src = `data:image/png;base64,${data}`;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.width;
    canvas.height = img.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) return 255;
    ctx.drawImage(img, 0, 0);
    const px = ctx.getImageData(0, 0, img.width, img.height).data;
    let darkest = 255;
    for (let i = 0; i < px.length; i += 4) darkest = Math.min(darkest, (px[i] + px[i + 1] + px[i + 2]) / 3);
    return darkest;
  }, png.toString('base64'));
}
