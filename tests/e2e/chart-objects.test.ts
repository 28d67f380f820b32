import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { boxAt, chartBox, chartSession, drag, rowsOfColour, storedJson } from './chartFixture';
import { settleFrames, sim, type CanvasPixels } from './harness';

// Drawing objects on the chart: drawn, moved and kept across a reload; two windows of one symbol keep each
// other's objects; a drag released outside the chart ends as a release on it would; the crosshair follows the
// pointer and leaves with it.

interface StoredObject {
  id: string;
  kind: string;
  t1: number;
  p1: number;
  t2: number;
  p2: number;
}

const MIN = 60_000;
const OBJECT_RED: [number, number, number] = [255, 82, 82];
// Bear candles and the ask line are drawn in blue here, so that only drawing objects are red on the chart.
const NO_OTHER_RED = { qv_chart_cfg: JSON.stringify({ colors: { down: '#0000ff', ask: '#0000ff' } }) };
const objects = (page: Page) => storedJson<StoredObject[] | null>(page, 'qv_obj_EURUSD');
const pickTool = (page: Page, title: string) => page.locator(`.toolbar button[title^="${title}"]`).click();

/** The opacity (0 to 255) of one pixel of the chart's pointer layer, where the crosshair is drawn. */
const pointerAlpha = (page: Page, x: number, y: number) =>
  chartBox(page)
    .locator('canvas.chart-pointer')
    .evaluate(
      async (canvas: HTMLCanvasElement, [px, py]) => {
        const image = await (window as unknown as { canvasPixels: CanvasPixels }).canvasPixels(canvas);
        return px < image.width && py < image.height ? image.data[(py * image.width + px) * 4 + 3] : -1;
      },
      [x, y] as const,
    );

describe('drawing objects', () => {
  const session = chartSession();

  it('draws a trend line, moves it by whole bars and shows it again after a reload', async () => {
    const page = await session.open({ windows: [['EURUSD', 'M1']], stored: NO_OTHER_RED });
    const box = await boxAt(page);
    await pickTool(page, 'Trend Line');
    await drag(page, [box.x + 200, box.y + 80], [box.x + 400, box.y + 160]);
    await expect.poll(() => objects(page)).toHaveLength(1);
    const [drawn] = (await objects(page)) ?? [];
    expect(drawn.kind).toBe('trend');
    expect(drawn.t2).toBeGreaterThan(drawn.t1);
    expect(drawn.p2).toBeLessThan(drawn.p1);
    await expect.poll(() => chartBox(page).getAttribute('class')).toContain('tool-cursor');

    // grab the line in its middle and move it right and down
    await drag(page, [box.x + 300, box.y + 120], [box.x + 364, box.y + 150]);
    await expect.poll(async () => (await objects(page))?.[0].t1).not.toBe(drawn.t1);
    const [moved] = (await objects(page)) ?? [];
    expect(moved.id).toBe(drawn.id);
    expect((moved.t1 - drawn.t1) % MIN).toBe(0);
    expect(moved.t1 - drawn.t1).toBeGreaterThan(0);
    expect(moved.t2 - moved.t1).toBe(drawn.t2 - drawn.t1);
    expect(moved.p1).toBeLessThan(drawn.p1);
    expect(moved.p1 - moved.p2).toBeCloseTo(drawn.p1 - drawn.p2, 10);

    await page.reload();
    await page.locator('.chart-head', { hasText: /,M1 \d/ }).waitFor({ timeout: 20_000 });
    expect(await objects(page)).toEqual([moved]);
    // the line crosses the column in the middle of where it was moved to
    await expect.poll(() => rowsOfColour(page, OBJECT_RED, 364, 0, 90)).not.toEqual([]);
  });

  it('keeps both windows’ objects when two windows show one symbol', async () => {
    // The bid and ask lines are drawn over the objects, at heights that follow the price: the only green here (and
    // smoothed into the background when between pixel rows), so that the lines go where neither runs.
    const blue = '#0000ff';
    const colors = { up: blue, down: blue, line: blue, vol: blue, bid: '#00ff00', ask: '#00ff00' };
    const page = await session.open({ windows: [['EURUSD', 'M1'], ['EURUSD', 'M1']], stored: { qv_chart_cfg: JSON.stringify({ colors }) } });
    const centre = (await boxAt(page, 0)).w / 2;
    let priceRows: number[] = [];
    await expect.poll(async () => (priceRows = await rowsOfColour(page, [0, 255, 0], centre, 0, 140)).length).toBeGreaterThan(0);
    const [first, second, third] = [60, 90, 120, 150, 180, 210, 240].filter((y) => priceRows.every((r) => Math.abs(r - y) > 3));
    const drawLine = async (win: number, y: number) => {
      const b = await boxAt(page, win);
      await page.mouse.click(b.x + b.w / 2, b.y + 4); // makes the window active
      await pickTool(page, 'Horizontal Line');
      await page.mouse.click(b.x + b.w / 3, b.y + y);
    };
    await drawLine(0, first);
    await drawLine(1, second);
    await drawLine(0, third);
    await expect.poll(async () => (await objects(page))?.length).toBe(3);
    expect(((await objects(page)) ?? []).map((o) => o.kind)).toEqual(['hline', 'hline', 'hline']);
    // each window draws all three
    for (const win of [0, 1]) {
      const b = await boxAt(page, win);
      await expect.poll(async () => (await rowsOfColour(page, OBJECT_RED, b.w / 2, win)).length).toBeGreaterThanOrEqual(3);
    }
  });

  it('ends a drag released outside the chart as a release on it, and a move likewise', async () => {
    const page = await session.open({ windows: [['EURUSD', 'M1']] });
    const box = await boxAt(page);
    await pickTool(page, 'Trend Line');
    // released over the Market Watch, left of the chart
    await drag(page, [box.x + 300, box.y + 100], [box.x - 60, box.y + 140]);
    await expect.poll(() => objects(page)).toHaveLength(1);
    const [line] = (await objects(page)) ?? [];
    expect(line.t2).toBeLessThan(line.t1);
    await expect.poll(() => chartBox(page).getAttribute('class')).toContain('tool-cursor');

    // a move of the line released above the window
    await drag(page, [box.x + 300, box.y + 100], [box.x + 300, 2]);
    await expect.poll(async () => (await objects(page))?.[0].p1).toBeGreaterThan(line.p1);
    // the gesture is over: moving the mouse back over the chart changes nothing
    const after = await objects(page);
    await page.mouse.move(box.x + 200, box.y + 200, { steps: 4 });
    expect(await objects(page)).toEqual(after);
  });

  it('draws the crosshair under the pointer and takes it away when the pointer leaves, whatever ticks come', async () => {
    const page = await session.open({ windows: [['EURUSD', 'M1']] });
    const box = await boxAt(page);
    await page.mouse.move(box.x + 300, box.y + 150);
    // the crosshair's vertical line runs through the whole plot, here 120 px above the pointer
    await expect.poll(() => pointerAlpha(page, 300, 30)).toBeGreaterThan(0);
    await page.mouse.move(box.x - 80, box.y + 150);
    await expect.poll(() => pointerAlpha(page, 300, 30)).toBe(0);
    await sim('tick', { symbol: 'EURUSD', bid: 1.0851, ask: 1.0852 });
    // The header shows the tick once the chart has drawn it.
    await page.locator('.chart-head', { hasText: / 1\.08510$/ }).waitFor();
    await settleFrames(page);
    expect(await pointerAlpha(page, 300, 30)).toBe(0);
    await page.mouse.move(box.x + 200, box.y + 150);
    await expect.poll(() => pointerAlpha(page, 200, 30)).toBeGreaterThan(0);
    expect(await pointerAlpha(page, 300, 30)).toBe(0);
  });
});
