import { beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { settleFrames, sim } from './harness';
import { fetchesOf } from './pageTraffic';
import { boxAt, chartSession, lineY, rest, rowsOfColour, tokenFor } from './chartFixture';

// Trade levels whose price lies outside the chart's visible price range: they are not drawn over the volume
// band, the sub-windows or the time axis, while the levels inside the range are. A level dragged outside the
// price area is not put down there.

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
