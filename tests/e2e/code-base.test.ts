import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { setUpTerminal, type CanvasPixels } from './harness';

// The Code Base tab: a sample opens in the script editor, runs on the server, and once added to the charts its
// plot is drawn by the chart windows, which run it themselves.

const editor = (page: Page) => page.locator('.dialog.pine');
const out = (page: Page) => editor(page).locator('.pine-out');

/** Pixels of the chart canvas (of the first chart window) in about the colour of the RSI sample's plot. */
const purplePixels = (page: Page) =>
  page.locator('.chart-canvas canvas:not(.chart-pointer)').first().evaluate(async (canvas: HTMLCanvasElement) => {
    const { data } = await (window as unknown as { canvasPixels: CanvasPixels }).canvasPixels(canvas);
    let count = 0;
    // Anti-aliased line pixels blend with the background: near the colour counts.
    const near = (i: number) => Math.abs(data[i] - 0x9c) < 48 && Math.abs(data[i + 1] - 0x27) < 48 && Math.abs(data[i + 2] - 0xb0) < 48;
    for (let i = 0; i < data.length; i += 4) if (near(i)) count++;
    return count;
  });

describe('Code Base', () => {
  const terminal = setUpTerminal({ login: true });

  it('lists the five samples', async () => {
    const { page } = terminal;
    await page.locator('.toolbox .tabs.bottom > span', { hasText: /^Code Base$/ }).click();
    const rows = await page.locator('.toolbox-body table.grid tbody tr').evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)),
    );
    expect(rows.map((r) => r.slice(0, 2))).toEqual([
      ['Moving Average Cross', 'Strategy'],
      ['RSI Overbought / Oversold', 'Indicator'],
      ['Bollinger Band Breakout', 'Strategy'],
      ['ATR Channel', 'Indicator'],
      ['MACD Cross', 'Strategy'],
    ]);
    expect(rows.every((r) => r[3] === 'Open in editor')).toBe(true);
  });

  it('keeps every "Open in editor" link in view in a small window: the descriptions wrap', async () => {
    const { page } = terminal;
    await page.setViewportSize({ width: 1024, height: 700 });
    try {
      const body = (await page.locator('.toolbox-body').boundingBox())!;
      const links = await page.locator('.toolbox-body .ins-link').evaluateAll((els) => els.map((el) => el.getBoundingClientRect().right));
      expect(links).toHaveLength(5);
      for (const right of links) expect(right).toBeLessThanOrEqual(body.x + body.width);
    } finally {
      await page.setViewportSize({ width: 1366, height: 820 });
    }
  });

  it('opens a sample in the editor without id, runs it and puts its plot on the chart', async () => {
    const { page } = terminal;
    await page.locator('.toolbox-body tr', { hasText: 'RSI Overbought / Oversold' }).locator('.ins-link').click();
    await editor(page).waitFor();
    expect(await editor(page).getByLabel('Script name').inputValue()).toBe('RSI Overbought / Oversold');
    expect(await editor(page).getByLabel('Script source').inputValue()).toMatch(/^\/\/@version=5\nindicator\("RSI OB\/OS", overlay=false\)\n/);
    expect(await editor(page).locator('.pine-bar button', { hasText: /^Delete$/ }).count()).toBe(0);
    const context = (await editor(page).locator('.pine-ctx').textContent())!;
    const [symbol, tf] = context.split(', ');

    await editor(page).locator('.pine-bar button', { hasText: /^Run$/ }).click();
    await expect.poll(() => out(page).locator(':scope > .ct-ok').textContent()).toBe(`✓ RSI OB/OS: indicator, 1 plot(s), 1500 bars of ${symbol} ${tf}`);

    await page.locator('.chart[data-bars]:not([data-bars="0"])').first().waitFor();
    expect(await purplePixels(page)).toBe(0);
    const chartRun = page.waitForRequest((r) => r.url().endsWith('/api/v1/scripts/run') && r.postDataJSON().limit === 1000);
    await editor(page).locator('.pine-bar button', { hasText: /^Add to chart$/ }).click();
    await expect.poll(() => out(page).locator(':scope > .ct-ok').first().textContent()).toBe(`"RSI Overbought / Oversold" is on the ${symbol},${tf} chart`);
    expect((await chartRun).postDataJSON()).toMatchObject({ symbol, limit: 1000, inputs: {} });
    await editor(page).locator('.dialog-title .x').click();
    await expect.poll(() => purplePixels(page), { timeout: 5000 }).toBeGreaterThan(50);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qv_chart_scripts') ?? '[]'));
    expect(stored).toEqual([expect.objectContaining({ key: 'RSI Overbought / Oversold', name: 'RSI Overbought / Oversold', inputs: {} })]);
  });
});
