import type { BrowserContext } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { Bar } from '../../ui/session/types';
import { chartPixels, rest, tokenFor } from './chartFixture';
import { baseUrl, settleFrames, setUpTerminal, sim } from './harness';

// A tick that leaves the chart's layout as it was repaints only what it changed (the newest bar's columns, the
// moving average's legend, the price tags, the volume band when the newest bar's volume sets its scale, and the
// label of a position whose profit moved): the picture must be the one a full repaint draws. The random walk is
// paused, the countdown is off (it would change between the two pictures) and every tick stays inside the
// visible price range. Text labels reach a pixel or two into the rows and columns a tick repaints, so that a label
// left out of the repaint shows.

const servedBars = async (): Promise<Bar[]> => {
  const reply = await fetch(`${baseUrl()}/api/v1/market/candles?symbol=EURUSD&tf=H1&limit=500`);
  return ((await reply.json()) as { data: Bar[] }).data;
};

/** Three bids inside the newest bar's range: its close, the average and the tags move, nothing else. */
const tickBids = (last: Bar) => {
  const mid = (last.h + last.l) / 2;
  return [-1, 1, 0].map((step) => Number((mid + (step * (last.h - last.l)) / 4).toFixed(5)));
};

const label = (id: string, t: number, p: number, text: string) => ({ id, kind: 'text', t1: t, p1: p, t2: t, p2: p, text });

/** Labels whose glyphs reach, by a pixel or by many, into the tags' rows and the newest bars' columns. */
async function labelsAtTheTicks(): Promise<string> {
  const bars = await servedBars();
  const last = bars[bars.length - 1];
  const step = last.time - bars[bars.length - 2].time;
  const shown = bars.slice(-100);
  // About a pixel of price: the chart shows the last hundred or so bars' range over some 350 pixels.
  const px = (Math.max(...shown.map((b) => b.h)) - Math.min(...shown.map((b) => b.l))) / 350;
  const objects = [];
  // Over and under the tags' lines, a pixel apart, far left of the newest bars' columns.
  for (const [i, bid] of tickBids(last).entries()) {
    for (let k = -16; k <= 16; k++) objects.push(label(`row${i}:${k}`, last.time - (12 + 3 * (k + 16) + i) * step, bid + k * px, `W${k}g`));
  }
  // Into the newest bars' columns from the left, their right ends a few pixels apart, below the tags' lines.
  for (let j = 0; j < 40; j++) {
    const t = last.time - (2 + (j % 8)) * step;
    objects.push(label(`column${j}`, t, last.l - (12 + 3 * (j % 13)) * px, `W${'i'.repeat(Math.floor(j / 8))}g`));
  }
  return JSON.stringify(objects);
}

const LAYOUT = async (context: BrowserContext) => {
  const objects = await labelsAtTheTicks();
  await context.addInitScript((objects) => {
    localStorage.setItem('qv_wins', JSON.stringify([{ id: 'w0', symbol: 'EURUSD', tf: 'H1' }]));
    localStorage.setItem('qv_win_active', 'w0');
    localStorage.setItem('qv_chart_cfg', JSON.stringify({ countdown: false }));
    localStorage.setItem('qv_obj_EURUSD', objects);
  }, objects);
};

/** Every served bar with one volume: each tick counted into the newest bar makes it the largest shown. */
const EVEN_VOLUMES = async (context: BrowserContext) => {
  await LAYOUT(context);
  await context.route('**/api/v1/market/candles?*', async (route) => {
    const reply = await route.fetch();
    const json = (await reply.json()) as { data: Bar[] };
    await route.fulfill({ response: reply, json: { data: json.data.map((b) => ({ ...b, v: 5 })) } });
  });
};

/** The colour of a buy's line and label. */
const BUY_BLUE: [number, number, number] = [47, 123, 245];

/** How many of the RGBA pixels are exactly of the colour. */
function pixelsOfColour(data: number[], [r, g, b]: [number, number, number]): number {
  let n = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] === r && data[i + 1] === g && data[i + 2] === b) n++;
  return n;
}

/**
 * A buy of EURUSD opened inside the newest bar, before the page logs in, its stop loss and take profit a bar's range
 * beyond it: every tick then changes its profit, and with it the text of its label, and the last tick leaves
 * another profit than the chart's first paint showed.
 */
async function openPosition(): Promise<void> {
  const last = (await servedBars()).at(-1)!;
  const range = last.h - last.l;
  const bid = Number(((last.h + last.l) / 2 + range / 8).toFixed(5));
  const ask = Number((bid + 0.0001).toFixed(5));
  await sim('tick', { symbol: 'EURUSD', bid, ask });
  const token = await tokenFor('10001', 'demo-pass');
  const sl = Number((last.l - range).toFixed(5));
  const tp = Number((last.h + range).toFixed(5));
  await rest('POST', '/api/v1/orders', token, { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: ask, sl, tp });
}

describe.each([
  ['with the served volumes', LAYOUT, undefined],
  ["when each tick makes the newest bar's volume the largest shown", EVEN_VOLUMES, undefined],
  ['with an open position on the charted symbol', LAYOUT, openPosition],
])('a tick painted into the chart, %s', (_name, beforeLoad, prepare) => {
  const terminal = setUpTerminal({ paused: true, login: true, beforeLoad, prepare });

  it('looks as a full repaint of the same chart would', async () => {
    const { page } = terminal;
    const bars = await servedBars();
    await page.locator('.chart[data-bars]:not([data-bars="0"])').waitFor();
    await page.mouse.move(1, 1);
    // The position's line and label are drawn before the ticks come: the label's box, wherever the one-click panel
    // leaves it room, is the one solid stretch of the buy's colour.
    if (prepare) await expect.poll(async () => pixelsOfColour(await chartPixels(page, 0, null, null), BUY_BLUE), { timeout: 10_000 }).toBeGreaterThan(100);
    for (const bid of tickBids(bars[bars.length - 1])) {
      await sim('tick', { symbol: 'EURUSD', bid, ask: Number((bid + 0.0001).toFixed(5)) });
      await page.locator('.chart-head', { hasText: new RegExp(` ${bid.toFixed(5)}$`) }).waitFor();
    }
    await settleFrames(page);
    const afterTicks = await chartPixels(page, 0, null, null);
    // Zooming in and out again (8 px a bar to 10 and back) repaints the whole chart over the same layout.
    await page.keyboard.press('+');
    await settleFrames(page);
    await page.keyboard.press('-');
    await settleFrames(page);
    const repainted = await chartPixels(page, 0, null, null);
    expect(repainted.length).toBe(afterTicks.length);
    // Two paints of one picture may round a blended pixel one or two levels apart; a stale candle, line, legend
    // value or tag would differ by far more.
    let stale = 0;
    for (let i = 0; i < repainted.length; i++) if (Math.abs(repainted[i] - afterTicks[i]) > 8) stale++;
    expect(stale).toBe(0);
  });
});
