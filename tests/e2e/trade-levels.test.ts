import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { holdServerClockInNextMinute, serverClock, settleFrames, sim } from './harness';
import { fetchesOf } from './pageTraffic';
import { boxAt, chartBox, chartPixels, chartSession, lineY, rest, rowsOfColour, tokenFor } from './chartFixture';

// Trade levels whose price lies outside the chart's visible price range: they are not drawn over the volume
// band, the sub-windows or the time axis, while the levels inside the range are. A level dragged outside the
// price area is not put down there; a label is not left under the header or the one-click panel.

const BUY_BLUE: [number, number, number] = [47, 123, 245];
const SL_RED: [number, number, number] = [229, 57, 53];
const TP_GREEN: [number, number, number] = [0, 200, 83];
// Candles, volumes and the ask in colours of their own, so that red and green are the stop loss and take profit.
const STORED = { qv_chart_cfg: JSON.stringify({ colors: { up: '#ffffff', down: '#0000ff', line: '#ffffff', vol: '#808080', ask: '#0000ff' } }) };

describe('trade levels outside the visible price range', () => {
  const session = chartSession();

  it.each([
    // The bars lie between about 1.080 and 1.087: just below them is the volume band.
    ['a stop loss just below and a take profit far above', 1.079, 1.2],
    ['a stop loss far below and a take profit a little above', 1.0, 1.095],
  ])('%s: neither is drawn, the position\'s own line is', async (_case, sl, tp) => {
    await sim('tick', { symbol: 'EURUSD', bid: 1.08, ask: 1.0801 });
    const token = await tokenFor('10001', 'demo-pass');
    await rest('POST', '/api/v1/orders', token, { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 1.0801, sl, tp });
    const page = await session.open({ windows: [['EURUSD', 'M1']], stored: STORED });
    const box = await boxAt(page);
    // The open-price line's label at the left: the levels have been drawn.
    await expect.poll(async () => (await rowsOfColour(page, BUY_BLUE, 6)).length, { timeout: 10_000 }).toBeGreaterThan(0);
    for (const column of [6, 300, box.w - 9]) {
      expect(await rowsOfColour(page, SL_RED, column)).toEqual([]);
      expect(await rowsOfColour(page, TP_GREEN, column)).toEqual([]);
    }
  });
});

// A stop loss dragged off the price area: while the pointer is in the volume band the line stays at its place, a
// release there sends nothing, and a drag that comes back into the price area before its release still moves it.
describe('a stop loss dragged off the price area', () => {
  const session = chartSession();
  const SL = 1.082;

  beforeEach(async () => {
    await sim('reset');
    await sim('pause', { paused: true });
    await sim('tick', { symbol: 'EURUSD', bid: 1.08, ask: 1.0801 });
  });

  /** A sell whose stop loss lies inside the visible range, its chart open; the SL line's page y. */
  async function openSell(): Promise<{ page: Page; x: number; slY: number; bandY: number; token: string }> {
    const token = await tokenFor('10001', 'demo-pass');
    await rest('POST', '/api/v1/orders', token, { symbol: 'EURUSD', side: 'SELL', type: 'MARKET', lots: 0.1, price: 1.08, sl: SL, tp: 0 });
    const page = await session.open({ windows: [['EURUSD', 'M1']], stored: STORED });
    const box = await boxAt(page);
    const slY = await lineY(page, SL_RED, 'level');
    // The volume band is the bottom 14 % of the plot above the 20 px time axis; its middle row.
    const bandY = box.y + (box.h - 20) * 0.93;
    return { page, x: box.x + 300, slY, bandY, token };
  }

  const storedSl = async (token: string) => (await rest<{ sl: number }[]>('GET', '/api/v1/positions', token))[0].sl;

  it('released in the volume band sends nothing, and the line shows at its place all along', async () => {
    const { page, x, slY, bandY, token } = await openSell();
    await page.mouse.move(x, slY);
    await page.mouse.down();
    await page.mouse.move(x, bandY, { steps: 8 });
    await settleFrames(page);
    expect(await lineY(page, SL_RED, 'level')).toBeCloseTo(slY, 0);
    await page.mouse.up();
    await settleFrames(page);
    expect(await fetchesOf(page, '/api/v1/orders/modify')).toEqual([]);
    expect(await lineY(page, SL_RED, 'level')).toBeCloseTo(slY, 0);
    expect(await storedSl(token)).toBe(SL);
  });

  it('dragged into the volume band and back into the price area before the release, still moves', async () => {
    const { page, x, slY, bandY, token } = await openSell();
    await page.mouse.move(x, slY);
    await page.mouse.down();
    await page.mouse.move(x, bandY, { steps: 8 });
    await page.mouse.move(x, slY + 25, { steps: 8 });
    await page.mouse.up();
    await expect.poll(async () => (await fetchesOf(page, '/api/v1/orders/modify')).length).toBe(1);
    await expect.poll(() => storedSl(token)).toBeLessThan(SL);
    await expect.poll(async () => Math.abs((await lineY(page, SL_RED, 'level')) - (slY + 25)), { timeout: 10_000 }).toBeLessThanOrEqual(1);
  });
});

// Labels near the top of a small tiled chart: where the one-click panel and the header lie over the canvas, a
// level's label goes where they leave it readable, and none is printed over the header's text.
describe('trade-level labels under the header and the one-click panel', () => {
  const session = chartSession();
  const SELL_RED: [number, number, number] = [239, 83, 80];

  beforeEach(async () => {
    await sim('reset');
    await sim('pause', { paused: true });
  });

  /** The boxes of the first chart's header and one-click panel, in canvas pixels. */
  const coveredBoxes = (page: Page) =>
    page.locator('.charts-area .chart').first().evaluate((chart) => {
      const origin = chart.querySelector('.chart-canvas')!.getBoundingClientRect();
      return ['.chart-head', '.oneclick'].map((selector) => {
        const r = chart.querySelector(selector)!.getBoundingClientRect();
        return { x: r.left - origin.left, y: r.top - origin.top, w: r.width, h: r.height };
      });
    });

  /** The rows of the first chart holding pixels of exactly the colour, inside the given boxes and outside them. */
  async function rowsOf(page: Page, rgb: [number, number, number], boxes: { x: number; y: number; w: number; h: number }[]) {
    const width = await chartBox(page).evaluate((box) => (box.querySelector('canvas:not(.chart-pointer)') as HTMLCanvasElement).width);
    const data = await chartPixels(page, 0, null, null);
    const inside = new Set<number>();
    const outside = new Set<number>();
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] !== rgb[0] || data[i + 1] !== rgb[1] || data[i + 2] !== rgb[2]) continue;
      const x = (i / 4) % width;
      const y = Math.floor(i / 4 / width);
      const covered = boxes.some((b) => x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h);
      (covered ? inside : outside).add(y);
    }
    return { inside, outside };
  }

  it('shows a take profit under the panel of a small tiled chart below the panel, and prints nothing over the header', async () => {
    // A chart of two bars from 1.08 to 1.09 (a symbol without history), so that the TP of a sell at 1.0855 lies in
    // the panel's rows of a small chart, and the sell's own line in the header's.
    await sim('drop-history', { symbol: 'EURUSD' });
    const minute = await holdServerClockInNextMinute();
    await sim('tick', { symbol: 'EURUSD', bid: 1.08, ask: 1.0801 });
    await serverClock({ set: minute + 70_000 });
    await sim('tick', { symbol: 'EURUSD', bid: 1.09, ask: 1.0901 });
    const token = await tokenFor('10001', 'demo-pass');
    await rest('POST', '/api/v1/orders', token, { symbol: 'EURUSD', side: 'SELL', type: 'MARKET', lots: 0.1, price: 1.09, sl: 0, tp: 1.0855 });
    const eight: [string, string][] = [
      ['EURUSD', 'M1'], ['GBPUSD', 'M1'], ['USDJPY', 'M1'], ['EURUSD', 'M5'],
      ['EURUSD', 'M15'], ['GBPUSD', 'M5'], ['USDJPY', 'M5'], ['EURUSD', 'H1'],
    ];
    const page = await session.open({ windows: eight, stored: STORED });
    expect((await boxAt(page)).h).toBeLessThan(150);
    const [header, panel] = await coveredBoxes(page);
    await expect.poll(async () => (await rowsOf(page, TP_GREEN, [header, panel])).outside.size).toBeGreaterThanOrEqual(12);
    // Under the panel and the header at most the dashed lines themselves, one row each: no label.
    const tp = await rowsOf(page, TP_GREEN, [header, panel]);
    expect(tp.inside.size).toBeLessThanOrEqual(1);
    expect(Math.min(...tp.outside)).toBeGreaterThanOrEqual(panel.y + panel.h);
    expect((await rowsOf(page, SELL_RED, [header])).inside.size).toBeLessThanOrEqual(1);
  });
});
