import { describe, expect, it } from 'vitest';
import { sim } from './harness';
import { boxAt, chartSession, rest, rowsOfColour, tokenFor } from './chartFixture';

// Trade levels whose price lies outside the chart's visible price range: they are not drawn over the volume
// band, the sub-windows or the time axis, while the levels inside the range are.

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
