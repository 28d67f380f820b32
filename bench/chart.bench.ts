// The chart view in headless Chromium at 1366×820, device pixel ratio 1, about 6 px per bar, against the
// simulated server with its random walk paused. Each figure is the main-thread work of the frames that paint
// a chart, from the start of the frame's animation callbacks to the end of its rendering (style, layout,
// paint and commit), as medians over repeated runs:
//   - first render of 1,000 and of 50,000 candles (the page of candles answered at once by the bench);
//   - a live tick on the last candle, at 1,000 and at 50,000 candles;
//   - eight tiled chart windows of 1,000 candles with MA(20) redrawn after a window resize;
//   - scrolling (dragging the chart), per frame, median and 95th percentile;
//   - the crosshair following the mouse at 1,000 candles, per frame, median and 95th percentile.
// Every chart carries 50 drawing objects (ten of each kind) over its newest bars.
// The machine's load is printed with the figures, since a busy machine slows every one of them.
//
//   npx tsx bench/chart.bench.ts [repeats]

import { cpus, loadavg } from 'node:os';
import { chromium, type Page } from 'playwright-core';
import { startSimServer } from '../tests/e2e/simServer';

const REPEATS = Number(process.argv[2] ?? 15);
const GOALS = { first: 25, tick: 4.5, resize: 55, scroll: 4.2, scrollP95: 8, crosshair: 2 };

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const percentile = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Candles of an M1 series ending at the current minute, as the server would send them. */
function syntheticCandles(count: number): string {
  const now = Math.floor(Date.now() / 60_000) * 60_000;
  const out: string[] = [];
  let price = 1.1;
  for (let i = count - 1; i >= 0; i--) {
    const o = price;
    price = Math.max(0.5, price + Math.sin(i * 0.37) * 0.0004 + Math.cos(i * 0.011) * 0.0002);
    const c = price;
    const h = Math.max(o, c) + 0.0003;
    const l = Math.min(o, c) - 0.0003;
    out.push(`{"time":${now - i * 60_000},"o":${o.toFixed(5)},"h":${h.toFixed(5)},"l":${l.toFixed(5)},"c":${c.toFixed(5)},"v":${100 + (i % 37)}}`);
  }
  return `{"data":[${out.join(',')}]}`;
}

const OBJECT_KINDS = ['hline', 'vline', 'trend', 'fibo', 'text'];

/** 50 drawing objects, ten of each kind, over the newest bars of a candle list and around its last close. */
function objectSet(candlesJson: string): string {
  const bars = (JSON.parse(candlesJson) as { data: { time: number; c: number }[] }).data;
  const last = bars[bars.length - 1];
  const objects = Array.from({ length: 50 }, (_, i) => {
    const t1 = last.time - (10 + i * 3) * 60_000;
    const p1 = last.c + ((i % 7) - 3) * 0.0005;
    const kind = OBJECT_KINDS[i % OBJECT_KINDS.length];
    const twoPoint = kind === 'trend' || kind === 'fibo';
    return {
      id: `bench${i}`,
      kind,
      t1,
      p1,
      t2: twoPoint ? t1 + 20 * 60_000 : t1,
      p2: twoPoint ? p1 + 0.001 : p1,
      ...(kind === 'text' ? { text: `note ${i}` } : {}),
    };
  });
  return JSON.stringify(objects);
}

// Frame sampling in the page: every animation frame is timed from the start of its first callback to a
// message posted from it, which runs once the frame's rendering is done. Canvas paints are counted by
// `setTransform`, which the chart calls once per canvas it paints.
// Written as page text: a compiled function could carry helpers of the bench's own build into the page.
const FRAME_PROBE = `
(() => {
  const w = window;
  w.__frames = [];
  w.__paints = 0;
  const proto = CanvasRenderingContext2D.prototype;
  const setTransform = proto.setTransform;
  proto.setTransform = function (...args) {
    w.__paints++;
    return setTransform.apply(this, args);
  };
  const onFrame = () => {
    const t0 = performance.now();
    const paintsBefore = w.__paints;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      w.__frames.push({ t: t0, ms: performance.now() - t0, paints: w.__paints - paintsBefore });
      if (w.__frames.length > 5000) w.__frames.splice(0, 2500);
    };
    channel.port2.postMessage(0);
    requestAnimationFrame(onFrame);
  };
  // Registered first in every frame, so the chart's own callbacks run inside the timed span.
  requestAnimationFrame(onFrame);
})();
`;

interface Frame {
  t: number;
  ms: number;
  paints: number;
}

/** Sets the active window's timeframe through the toolbar's timeframe buttons. */
async function switchTimeframe(page: Page, tf: string): Promise<void> {
  await page.locator('.toolbar button.tf', { hasText: new RegExp(`^${tf}$`) }).click();
}

const now = (page: Page) => page.evaluate(() => performance.now());
const framesSince = (page: Page, t: number) =>
  page.evaluate((since) => (window as unknown as { __frames: Frame[] }).__frames.filter((f) => f.t >= since), t);
/** The costliest frame since t that painted a chart. */
const paintedMax = async (page: Page, t: number) =>
  Math.max(0, ...(await framesSince(page, t)).filter((f) => f.paints > 0).map((f) => f.ms));

async function main() {
  const { base, stop } = await startSimServer(`.bench-out/chart-${process.pid}`, 3);
  const control = (name: string, body: unknown) =>
    fetch(`${base}/__sim/${name}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  await control('pause', { paused: true });

  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  });
  const figures: Record<string, string> = {};
  let candles = syntheticCandles(1000);
  let requestsOfFirstPage = 0;
  // While a gate is set, first pages wait for it: the bench starts its clock, then lets the page through.
  let gate: { promise: Promise<void>; release: () => void } | null = null;
  const newGate = () => {
    let release!: () => void;
    const promise = new Promise<void>((r) => (release = r));
    return { promise, release };
  };

  /** A logged-in page showing the given chart windows; candles pages of the bench's symbol come from `candles`. */
  async function open(windows: { symbol: string; tf: string }[], indicators: unknown[]) {
    const context = await browser.newContext({ viewport: { width: 1366, height: 820 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.addInitScript({ content: FRAME_PROBE });
    await page.route('**/api/v1/market/candles?*', async (route) => {
      const url = new URL(route.request().url());
      if (url.searchParams.has('before')) return route.fulfill({ contentType: 'application/json', body: '{"data":[]}' });
      requestsOfFirstPage++;
      if (gate) await gate.promise;
      return route.fulfill({ contentType: 'application/json', body: candles });
    });
    await page.goto(base + '/');
    await page.evaluate(
      ({ wins, inds, objects }) => {
        for (const [key, list] of Object.entries(objects)) localStorage.setItem(key, list);
        localStorage.setItem('qv_wins', JSON.stringify(wins.map((w, i) => ({ id: `w${i}`, ...w }))));
        localStorage.setItem('qv_win_active', 'w0');
        localStorage.setItem('qv_tile', '1');
        localStorage.setItem('qv_indicators', JSON.stringify(inds));
        // about 6 px per bar: the zoom is not stored, so the bench sets it through the zoom keys below
      },
      { wins: windows, inds: indicators, objects: Object.fromEntries(windows.map((w) => [`qv_obj_${w.symbol}`, objectSet(candles)])) },
    );
    await page.reload();
    await page.locator('form.dialog.login select').selectOption('demo');
    await page.locator('input[name=login]').fill('10001');
    await page.locator('input[name=password]').fill('demo-pass');
    await page.locator('button.btn-primary').click();
    await page.locator('.terminal').waitFor();
    await page.waitForFunction((n) => document.querySelectorAll('.chart[data-bars]:not([data-bars="0"])').length === n, windows.length);
    // 8 px → 6.4 px per bar: one zoom-out step of the active chart.
    await page.keyboard.press('-');
    await sleep(300);
    return { context, page };
  }

  const MA20 = [{ key: 'ma-default', id: 'ma', params: { period: 20 } }];

  try {
    // First render and live ticks, at 1,000 and 50,000 candles.
    for (const count of [1000, 50_000]) {
      candles = syntheticCandles(count);
      const { context, page } = await open([{ symbol: 'EURUSD', tf: 'M1' }], MA20);
      const first: number[] = [];
      for (let r = 0; r < REPEATS; r++) {
        // Each run is a new timeframe for the window: M1 ↔ M5, both answered with the same candles.
        gate = newGate();
        const asked = requestsOfFirstPage;
        await switchTimeframe(page, r % 2 === 0 ? 'M5' : 'M1');
        while (requestsOfFirstPage === asked) await sleep(10);
        await sleep(50);
        const t = await now(page);
        gate.release();
        gate = null;
        await page.waitForFunction((n) => document.querySelector('.chart')?.getAttribute('data-bars') === String(n), count);
        await sleep(150);
        first.push(await paintedMax(page, t));
      }
      figures[`first render, ${count} candles`] = `${median(first).toFixed(2)} ms (goal ≤ ${GOALS.first})`;

      const tick: number[] = [];
      let bid = 1.2;
      for (let r = 0; r < REPEATS; r++) {
        bid += 0.0001;
        const t = await now(page);
        await control('tick', { symbol: 'EURUSD', bid: Number(bid.toFixed(5)), ask: Number((bid + 0.0002).toFixed(5)) });
        await sleep(120);
        tick.push(await paintedMax(page, t));
      }
      figures[`live tick, ${count} candles`] = `${median(tick).toFixed(2)} ms (goal ≤ ${GOALS.tick})`;

      if (count === 1000) {
        const box = (await page.locator('.chart .chart-canvas').boundingBox())!;
        const y = box.y + box.height / 2;
        const perFrame: number[] = [];
        for (let r = 0; r < 3; r++) {
          await page.mouse.move(box.x + 100, y);
          await page.mouse.down();
          const t = await now(page);
          for (let step = 1; step <= 60; step++) {
            await page.mouse.move(box.x + 100 + step * 6 * (r % 2 === 0 ? 1 : -1), y);
            await page.evaluate(() => new Promise((res) => requestAnimationFrame(() => res(null))));
          }
          await page.mouse.up();
          await sleep(100);
          perFrame.push(...(await framesSince(page, t)).filter((f) => f.paints > 0).map((f) => f.ms));
        }
        figures['scrolling, per frame'] =
          `median ${median(perFrame).toFixed(2)} ms, p95 ${percentile(perFrame, 95).toFixed(2)} ms over ${perFrame.length} frames ` +
          `(goal ≤ ${GOALS.scroll}, p95 ≤ ${GOALS.scrollP95})`;

        // The crosshair: the mouse crosses the chart without a button, one move per frame.
        const crosshair: number[] = [];
        for (let r = 0; r < 3; r++) {
          await page.mouse.move(box.x + 60, box.y + 40);
          await sleep(100);
          const t = await now(page);
          for (let step = 1; step <= 60; step++) {
            await page.mouse.move(box.x + 60 + step * 15, box.y + 40 + step * 5);
            await page.evaluate(() => new Promise((res) => requestAnimationFrame(() => res(null))));
          }
          crosshair.push(...(await framesSince(page, t)).filter((f) => f.paints > 0).map((f) => f.ms));
        }
        figures['crosshair move, per frame'] =
          `median ${median(crosshair).toFixed(2)} ms, p95 ${percentile(crosshair, 95).toFixed(2)} ms over ${crosshair.length} frames ` +
          `(goal ≤ ${GOALS.crosshair})`;
      }
      await context.close();
    }

    // Eight tiled windows of 1,000 candles with MA(20), redrawn after a resize.
    candles = syntheticCandles(1000);
    const symbols = ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD', 'AUDUSD', 'USDCAD', 'USDCHF', 'NZDUSD'];
    const { context, page } = await open(symbols.map((symbol) => ({ symbol, tf: 'M1' })), MA20);
    const resize: number[] = [];
    for (let r = 0; r < REPEATS; r++) {
      const t = await now(page);
      await page.setViewportSize(r % 2 === 0 ? { width: 1300, height: 790 } : { width: 1366, height: 820 });
      await sleep(250);
      resize.push(await paintedMax(page, t));
    }
    figures['8 tiled windows, redraw after resize'] = `${median(resize).toFixed(2)} ms (goal ≤ ${GOALS.resize})`;
    await context.close();
  } finally {
    await browser.close();
    await stop();
  }

  const [l1, l5, l15] = loadavg();
  console.log(`machine: ${cpus().length} CPUs (${cpus()[0]?.model ?? 'unknown'}), load ${l1.toFixed(2)} / ${l5.toFixed(2)} / ${l15.toFixed(2)}`);
  for (const [name, value] of Object.entries(figures)) console.log(`${name.padEnd(40)} ${value}`);
}

await main();
