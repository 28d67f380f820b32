import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { setUpTerminal, type PainterCanvases } from './harness';

// A chart window that leaves the screen lets go of its canvases: the charts' painter worker drops them at once,
// and once the page has collected its garbage it holds only the canvases on show. Each flow starts from the
// default layout (four charts tiled) and runs a few times over.

/** Waits until `count` charts are on show, each with its bars. */
async function charts(page: Page, count: number): Promise<void> {
  await expect.poll(() => page.locator('.chart').count()).toBe(count);
  await expect.poll(() => page.locator('.chart[data-bars]:not([data-bars="0"])').count()).toBe(count);
}

/** The canvases on show, those the page's heap holds after a collection, and those the painter holds. */
async function canvases(page: Page): Promise<{ shown: number; held: number; painter: number | null }> {
  const cdp = await page.context().newCDPSession(page);
  try {
    await cdp.send('HeapProfiler.collectGarbage');
    const proto = await cdp.send('Runtime.evaluate', { expression: 'HTMLCanvasElement.prototype', objectGroup: 'count' });
    const found = await cdp.send('Runtime.queryObjects', { prototypeObjectId: proto.result.objectId!, objectGroup: 'count' });
    const length = await cdp.send('Runtime.callFunctionOn', {
      objectId: found.objects.objectId!,
      functionDeclaration: 'function () { return this.length; }',
      returnByValue: true,
    });
    await cdp.send('Runtime.releaseObjectGroup', { objectGroup: 'count' });
    const painter = await page.evaluate(() => (window as unknown as { painterCanvases: PainterCanvases }).painterCanvases());
    return { shown: await page.locator('canvas').count(), held: length.result.value as number, painter };
  } finally {
    await cdp.detach();
  }
}

const maximise = (page: Page, n: number) => page.locator('.cwin').nth(n).locator('.cwin-btns span[title=Maximize]').click();
const tile = (page: Page) => page.locator('.toolbar button[title="Tile Windows (Alt+R)"]').click();
const tab = (page: Page, n: number) => page.locator('.tabs.charts > span:not(.tab-add)').nth(n);

describe.each<[string, (page: Page, round: number) => Promise<void>]>([
  [
    'maximising a chart and tiling again',
    async (page, round) => {
      await maximise(page, round % 4);
      await charts(page, 1);
      await tile(page);
      await charts(page, 4);
    },
  ],
  [
    'clicking the chart tabs with one chart maximised',
    async (page, round) => {
      if (round === 0) {
        await maximise(page, 0);
        await charts(page, 1);
      }
      for (const n of [1, 2, 3, 0]) {
        await tab(page, n).click();
        await expect.poll(() => tab(page, n).getAttribute('class')).toBe('on');
        await charts(page, 1);
      }
    },
  ],
  [
    'opening a chart window and closing it from its tab, and closing a tiled window',
    async (page, round) => {
      await page.locator('.tabs.charts .tab-add').click();
      await page.locator('.nc-menu > div', { hasText: /^AUDUSD$/ }).click();
      await charts(page, 5);
      await tab(page, 4).locator('.tab-x').click();
      await charts(page, 4);
      if (round === 2) {
        await page.locator('.cwin').nth(3).locator('.cwin-btns span[title=Close]').click();
        await charts(page, 3);
      }
    },
  ],
])('chart windows leaving the screen: %s', (_name, cycle) => {
  const terminal = setUpTerminal({ login: true, paused: true });

  it('leaves the painter and the page only the canvases on show', async () => {
    const { page } = terminal;
    await charts(page, 4);
    for (let round = 0; round < 3; round++) await cycle(page, round);
    const { shown, held, painter } = await canvases(page);
    // Each chart window shows its chart and its pointer layer.
    expect(shown).toBe(2 * (await page.locator('.chart').count()));
    expect({ held, painter }).toEqual({ held: shown, painter: shown });
  });
});
