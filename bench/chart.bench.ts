// The chart in headless Chromium against the simulated server, measured as any canvas chart would be: all the
// main-thread work (tasks and microtasks: scripts, style, layout, paint, commit, garbage collection) from the
// action to the end of the animation frame that shows its result, read from a Chromium trace (see
// mainThread.ts). The page marks where an action arrives and where the canvas draws its result; the bench waits
// for that drawing itself, never for a count on an element that may still show the previous data.
//
// One chart window at 1364×682 (panels hidden, the window sized to that), about 6 px per bar (5.75: the nearest
// the zoom steps reach, a few more bars than at 6), H1 candles of the shown timeframe with MA(20) and 50 drawing
// objects, the random walk paused:
//   - first render of 1,000 and 50,000 candles, from the page holding the reply's body;
//   - a tick on the last candle at 1,000 and 50,000 candles, after 20 unmeasured ones: the work, the frames from
//     the stream message to the canvas (1 is the next frame) and the time to the end of that frame; and at 1,000
//     the same ticks with an open position (stop loss and take profit in view) on the charted symbol, whose
//     profit every tick changes;
//   - scrolling (dragging the chart) and the crosshair, per frame that paints the chart;
//   - eight tiled windows (each at its own tile size) repainted after a window resize, from the new size reaching
//     the page to the end of the frames that follow the repaint at once;
// and the default layout (four charts, Market Watch, Navigator, Toolbox at 1366×820) under the live stream: the
// share of the time the page's main thread is busy, over a few minutes, and the same with 2,000 open positions
// spread over the symbols (the Trade tab showing them, every tick revaluing its symbol's), with the share of a core
// the whole renderer process takes meanwhile (all its threads: the page, its workers, compositing and raster),
// read from the process's own counters.
// The charts are drawn from a worker where the browser allows it: the page hands it each paint's drawing calls.
// The figures stay the page's main thread's; what the page's workers did for the same actions (the painter, and
// the candle reader for a large first page) until they were idle again is printed beside them ("off the page's
// thread"), and the page's marks are read from the calls as they are handed over.
// The machine's load and the time of a fixed CPU-only loop, before and after, are printed with the figures: a busy
// or throttled machine slows every one of them, and on a shared machine the loop's time is the better guide.
//
//   npm run bench -- chart [--repeats=15] [--stream-seconds=120] [--only=first,tick,position,scroll,crosshair,grid,stream,positions]
//     [--keep-trace=path/prefix]: the Chromium traces of the measurements (prefix-tick-1000.json …), for a viewer
//     (they hold script samples, and the sampler slows the page: a run that keeps its traces reads higher, by
//     about 1.5 ms a frame when scrolling here, so take the figures from runs without it)
//   (or the same options as CHART_BENCH_REPEATS, CHART_BENCH_STREAM_SECONDS, CHART_BENCH_ONLY)

import { writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { startSimServer } from '../tests/e2e/simServer';
import { logInDemo } from './demoLogin';
import { CLEAR_RECT, CODE_ARGUMENTS, FILL_RECT, FILL_TEXT, FILL_TEXT_SQUEEZED, RECT } from '../ui/chart/drawCalls';
import { positionTag } from '../ui/chart/drawChart';
import { MAIN_THREAD_CATEGORIES, readTrace, type ActionFigure } from './mainThread';
import { cpuShare, processesBelow, sampleCpu, shareText } from './processCpu';

function option(name: string, fallback: string): string {
  const flag = process.argv.find((a) => a.startsWith(`--${name}=`));
  if (flag) return flag.slice(name.length + 3);
  return process.env[`CHART_BENCH_${name.toUpperCase().replace(/-/g, '_')}`] ?? fallback;
}

const REPEATS = Number(option('repeats', '15'));
/** How long the charts' painter is traced under the live stream, after the page's own figures. */
const PAINTER_SECONDS = 15;
const STREAM_SECONDS = Number(option('stream-seconds', '120'));
/**
 * Ticks before the measured ones, not measured: fewer than would make the newest bar's volume, one more with each
 * tick, the largest shown, which would repaint the volume band with every measured tick.
 */
const WARM_TICKS = 20;
/** Where to keep the traces (a path prefix), or '' to keep none. */
const KEEP_TRACE = option('keep-trace', '');
const ONLY = new Set(option('only', '').split(',').filter(Boolean));
const runs = (part: string) => ONLY.size === 0 || ONLY.has(part);

/** With --keep-trace: what the page did inside its tasks, and samples of its scripts. */
const DETAIL_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'disabled-by-default-v8.cpu_profiler'];
const GOALS = {
  first1k: 'no worse than before',
  first50k: 24,
  tick1k: 5.5,
  tick50k: 6,
  positionTick: 1.2,
  frames: 1,
  scroll: 5,
  busy: 7,
  busyPositions: 10,
  renderer: 8,
};
/** Open positions of the stream case with many positions, spread over the symbols. */
const MANY_POSITIONS = 2_000;
const CANVAS = { width: 1364, height: 682 };
const TF = 'H1';
const TF_MS = 3_600_000;
const SECOND_TF = 'H4';
const BENCH_SYMBOL = 'EURUSD';
const GRID_SYMBOLS = ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD', 'AUDUSD', 'USDCAD', 'USDCHF', 'NZDUSD'];
const MA20 = [{ key: 'ma-default', id: 'ma', params: { period: 20 } }];

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const percentile = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const ms = (v: number) => `${v.toFixed(2)} ms`;

interface Series {
  text: string;
  lastClose: number;
}

/** Candles of a timeframe whose newest bar is the current period, as the server would send them. */
function syntheticCandles(count: number, tfMs: number): Series {
  const newest = Math.floor(Date.now() / tfMs) * tfMs;
  const out: string[] = [];
  let price = 1.1;
  for (let i = count - 1; i >= 0; i--) {
    const o = price;
    price = Math.max(0.5, price + Math.sin(i * 0.37) * 0.0004 + Math.cos(i * 0.011) * 0.0002);
    const c = price;
    const h = Math.max(o, c) + 0.0003;
    const l = Math.min(o, c) - 0.0003;
    out.push(`{"time":${newest - i * tfMs},"o":${o.toFixed(5)},"h":${h.toFixed(5)},"l":${l.toFixed(5)},"c":${c.toFixed(5)},"v":${100 + (i % 37)}}`);
  }
  return { text: `{"data":[${out.join(',')}]}`, lastClose: Number(price.toFixed(5)) };
}

const OBJECT_KINDS = ['hline', 'vline', 'trend', 'fibo', 'text'];

/** 50 drawing objects, ten of each kind, over the newest bars and around the last close. */
function objectSet(lastClose: number): string {
  const newest = Math.floor(Date.now() / TF_MS) * TF_MS;
  const objects = Array.from({ length: 50 }, (_, i) => {
    const t1 = newest - (10 + i * 3) * TF_MS;
    const p1 = lastClose + ((i % 7) - 3) * 0.0005;
    const kind = OBJECT_KINDS[i % OBJECT_KINDS.length];
    const twoPoint = kind === 'trend' || kind === 'fibo';
    return {
      id: `bench${i}`,
      kind,
      t1,
      p1,
      t2: twoPoint ? t1 + 20 * TF_MS : t1,
      p2: twoPoint ? p1 + 0.001 : p1,
      ...(kind === 'text' ? { text: `note ${i}` } : {}),
    };
  });
  return JSON.stringify(objects);
}

// The page's side of the measurement, armed by the bench before each action (`window.__bench`):
//   - a stream message whose text holds `msgText` marks the action;
//   - the first page of candles read (as text or bytes, or handed to the JSON reader) marks the action, and the first
//     candle body or volume column drawn after it (`rect`) marks the result;
//   - a window resize marks the action, and the result is marked once every chart's main canvas has drawn
//     its labels at the size of its box;
//   - `fillText` of `shownText` (or of a text beginning with `shownPrefix`) after the action marks the result (a
//     tick's bid on its price tag, a new position's level);
//   - while `paints` is on, the first canvas fill or clear of a task marks a chart paint.
// The bench waits for a result through a promise the page keeps (`whenShown`): a wait that polls at every frame
// would run inside the frames it measures.
// Written as page text: a compiled function could carry helpers of the bench's own build into the page.
const PROBE = `
(() => {
  const w = window;
  const b = (w.__bench = { seq: 0, msgText: null, shownText: null, shownPrefix: null, acted: false, candles: false,
    rectArmed: false, resize: false, grid: null, gridCount: 0, paints: false, paintedInTask: false, messages: 0,
    done: {}, waiting: {} });
  const mark = (name) => performance.mark(name);
  const act = () => { b.acted = true; mark('bench:act:' + b.seq); };
  const shown = () => {
    b.done[b.seq] = true;
    mark('bench:shown:' + b.seq);
    const resolve = b.waiting[b.seq];
    delete b.waiting[b.seq];
    if (resolve) resolve(true);
  };
  b.whenShown = (n) => (b.done[n] ? Promise.resolve(true) : new Promise((resolve) => { b.waiting[n] = resolve; }));
  const isShownText = (t) =>
    (b.shownText !== null && t === b.shownText) || (b.shownPrefix !== null && typeof t === 'string' && t.startsWith(b.shownPrefix));
  const endWait = () => { b.shownText = null; b.shownPrefix = null; b.acted = false; shown(); };
  const NativeSocket = w.WebSocket;
  w.WebSocket = class extends NativeSocket {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', (e) => {
        b.messages++;
        if (b.msgText !== null && typeof e.data === 'string' && e.data.includes(b.msgText)) { b.msgText = null; act(); }
      });
    }
  };
  const onReply = () => { b.candles = false; act(); b.rectArmed = true; };
  const isFirstPage = (r) => b.candles && r.url.includes('/market/candles') && !r.url.includes('before=');
  for (const name of ['text', 'arrayBuffer']) {
    const read = Response.prototype[name];
    Response.prototype[name] = function () {
      const reply = read.call(this);
      return isFirstPage(this) ? reply.then((body) => { onReply(); return body; }) : reply;
    };
  }
  const json = Response.prototype.json;
  Response.prototype.json = function () {
    if (isFirstPage(this)) onReply();
    return json.call(this);
  };
  w.addEventListener('resize', () => { if (b.resize) { b.resize = false; b.grid = new Set(); act(); } }, true);
  // Charts drawn from a worker hand it their calls, packed as codes and their arguments (see chartSurface.ts): the
  // same marks, read from the calls as they leave the page.
  const ARGS = ${JSON.stringify(CODE_ARGUMENTS)};
  // The probe's own work counts in the page's figures: a paint is walked only while a mark waits on it.
  const readPaint = (m) => {
    const awaited = b.acted && m.ops.values.some(isShownText);
    if (!awaited && b.grid === null && !b.rectArmed && !b.paints) return;
    const c = m.ops.codes;
    for (let i = 0; i < c.length; ) {
      const code = c[i++];
      if (code === ${FILL_TEXT} || code === ${FILL_TEXT_SQUEEZED}) {
        const t = m.ops.values[c[i]];
        if (awaited && b.acted && isShownText(t)) endWait();
        if (b.grid !== null) {
          const boxes = [...document.querySelectorAll('.chart-canvas')];
          if (boxes.some((box) => m.width === Math.round(box.clientWidth * (w.devicePixelRatio || 1)))) b.grid.add(m.id);
          if (b.grid.size >= b.gridCount) { b.grid = null; shown(); }
        }
      } else if (code === ${RECT}) {
        if (b.rectArmed) { b.rectArmed = false; shown(); }
      } else if (code === ${FILL_RECT} || code === ${CLEAR_RECT}) notePaint();
      i += ARGS[code];
    }
  };
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (m, ...rest) {
    if (m && m.kind === 'paint') readPaint(m);
    else if (m && m.kind === 'paints') m.paints.forEach(readPaint);
    return post.call(this, m, ...rest);
  };
  const proto = CanvasRenderingContext2D.prototype;
  const notePaint = () => {
    if (!b.paints || b.paintedInTask) return;
    b.paintedInTask = true;
    mark('bench:paint');
    setTimeout(() => { b.paintedInTask = false; }, 0);
    queueMicrotask(() => { b.paintedInTask = false; });
  };
  const isMainCanvas = (c) => c.parentElement && c.parentElement.classList.contains('chart-canvas') && c.parentElement.querySelector('canvas') === c;
  const fillText = proto.fillText;
  proto.fillText = function (t, ...rest) {
    if (b.acted && isShownText(t)) endWait();
    if (b.grid !== null && isMainCanvas(this.canvas)) {
      const box = this.canvas.parentElement;
      if (this.canvas.width === Math.round(box.clientWidth * (w.devicePixelRatio || 1))) b.grid.add(this.canvas);
      if (b.grid.size >= b.gridCount) { b.grid = null; shown(); }
    }
    return fillText.call(this, t, ...rest);
  };
  const rect = proto.rect;
  proto.rect = function (...args) {
    if (b.rectArmed) { b.rectArmed = false; shown(); }
    return rect.apply(this, args);
  };
  const fillRect = proto.fillRect;
  proto.fillRect = function (...args) { notePaint(); return fillRect.apply(this, args); };
  const clearRect = proto.clearRect;
  proto.clearRect = function (...args) { notePaint(); return clearRect.apply(this, args); };
})();
`;

interface BenchWindow {
  symbol: string;
  tf: string;
}

interface Setup {
  windows: BenchWindow[];
  /** Candles served for first pages, by timeframe; the simulated server's own when missing. */
  candles?: Record<string, Series>;
  /** Hides Market Watch, Navigator and Toolbox. */
  bare: boolean;
  tiled: boolean;
  /** The browser window's size; without one the window is sized so that the one chart is 1364×682. */
  viewport?: { width: number; height: number };
}

/** A fixed CPU-only loop in this process, in ms: how fast the machine runs at the moment. */
function cpuLoop(): number {
  const started = performance.now();
  let sum = 0;
  for (let i = 0; i < 3e8; i++) sum += i % 7;
  if (sum < 0) console.log(sum);
  return performance.now() - started;
}

async function main() {
  const cpuBefore = cpuLoop();
  const { base, stop } = await startSimServer(`.bench-out/chart-${process.pid}`, 3);
  const control = async (name: string, body: unknown) => {
    const reply = await fetch(`${base}/__sim/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (!reply.ok) throw new Error(`/__sim/${name}: ${reply.status} ${await reply.text()}`);
  };
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
  });
  const figures: [string, string][] = [];
  const report = (name: string, value: string) => {
    figures.push([name, value]);
    console.log(`${name.padEnd(50)} ${value}`);
  };

  /** A logged-in page showing the windows, every chart drawn with its bars. */
  async function open(setup: Setup) {
    const context = await browser.newContext({ viewport: setup.viewport ?? { width: 1366, height: 820 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.addInitScript({ content: PROBE });
    const candles = setup.candles;
    if (candles) {
      await page.route('**/api/v1/market/candles?*', (route) => {
        const url = new URL(route.request().url());
        const series = candles[url.searchParams.get('tf') ?? ''];
        // Older pages are empty: the history ends, and no paging runs during a measurement.
        if (url.searchParams.has('before') || !series) return route.fulfill({ contentType: 'application/json', body: '{"data":[]}' });
        return route.fulfill({ contentType: 'application/json', body: series.text });
      });
    }
    await page.goto(base + '/');
    if (candles) {
      const lastClose = candles[TF].lastClose;
      await page.evaluate(
        ({ wins, inds, objects, bare, tiled }) => {
          localStorage.setItem('qv_wins', JSON.stringify(wins.map((w, i) => ({ id: `w${i}`, ...w }))));
          localStorage.setItem('qv_win_active', 'w0');
          localStorage.setItem('qv_tile', tiled ? '1' : '0');
          localStorage.setItem('qv_indicators', JSON.stringify(inds));
          for (const w of wins) localStorage.setItem(`qv_obj_${w.symbol}`, objects);
          if (bare) localStorage.setItem('qv_layout', JSON.stringify({ mw: false, nav: false, tb: false }));
        },
        { wins: setup.windows, inds: MA20, objects: objectSet(lastClose), bare: setup.bare, tiled: setup.tiled },
      );
      await page.reload();
    }
    await logInDemo(page);
    await page.waitForFunction(
      (n) => document.querySelectorAll('.chart[data-bars]:not([data-bars="0"])').length === n,
      setup.windows.length,
      { timeout: 60_000 },
    );
    if (setup.bare && !setup.viewport) await fitChart(page);
    if (candles) for (let i = 0; i < setup.windows.length; i++) await zoomToSixPixels(page, i);
    // The pointer leaves the charts, so that no crosshair is drawn while the bench measures.
    await page.mouse.move(2, 2);
    await sleep(300);
    return { context, page };
  }

  /** Sizes the browser window so that the chart's canvas box is 1364×682. */
  async function fitChart(page: Page) {
    for (let attempt = 0; attempt < 4; attempt++) {
      const box = await page.locator('.chart .chart-canvas').first().boundingBox();
      const view = page.viewportSize();
      if (!box || !view) throw new Error('no chart on the page');
      const dw = CANVAS.width - Math.round(box.width);
      const dh = CANVAS.height - Math.round(box.height);
      if (dw === 0 && dh === 0) return;
      await page.setViewportSize({ width: view.width + dw, height: view.height + dh });
      await sleep(200);
    }
    throw new Error('the chart could not be sized to 1364×682');
  }

  /** 8 px a bar to 5.75: three zoom-out keys and three wheel steps in, over the chart of window i. */
  async function zoomToSixPixels(page: Page, i: number) {
    const box = (await page.locator('.chart .chart-canvas').nth(i).boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    for (let k = 0; k < 3; k++) await page.keyboard.press('-');
    for (let k = 0; k < 3; k++) await page.mouse.wheel(0, -100);
    await page.keyboard.press('Escape');
  }

  /**
   * The next action's number, with the probe's fields for it. With `cause`, the page marks where the bench is about
   * to cause it from outside (a new window size, which reaches the page before any event of its own).
   */
  const arm = (page: Page, fields: Record<string, unknown>, cause = false) =>
    page.evaluate(
      ({ f, cause }) => {
        const b = (window as unknown as { __bench: Record<string, unknown> & { seq: number } }).__bench;
        b.seq++;
        b.acted = false;
        Object.assign(b, f);
        if (cause) performance.mark(`bench:cause:${b.seq}`);
        return b.seq;
      },
      { f: fields, cause },
    );
  const waitShown = async (page: Page, seq: number) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<never>((_, fail) => {
      timer = setTimeout(() => fail(new Error(`action ${seq}: its result was not drawn within 30 s`)), 30_000);
    });
    try {
      await Promise.race([
        page.evaluate((n) => (window as unknown as { __bench: { whenShown: (n: number) => Promise<boolean> } }).__bench.whenShown(n), seq),
        late,
      ]);
    } finally {
      clearTimeout(timer);
    }
  };

  async function traced<T>(label: string, page: Page, body: () => Promise<T>) {
    const detail = KEEP_TRACE !== '' ? DETAIL_CATEGORIES : [];
    await browser.startTracing(page, { categories: [...MAIN_THREAD_CATEGORIES, ...detail] });
    try {
      const result = await body();
      await sleep(200);
      const buffer = await browser.stopTracing();
      // The trace of the last measurement, kept for a look in a trace viewer when asked for.
      if (KEEP_TRACE !== '') writeFileSync(`${KEEP_TRACE}-${label}.json`, buffer);
      return { result, trace: readTrace(buffer) };
    } catch (error) {
      await browser.stopTracing().catch(() => undefined);
      throw error;
    }
  }

  const actionFigures = (trace: ReturnType<typeof readTrace>, seqs: number[]): ActionFigure[] =>
    seqs.map((n) => trace.action(n)).filter((f): f is ActionFigure => f !== undefined);

  /** What the page's workers (the charts' painter, the candle reader) did for the actions, beside its own figures. */
  const reportPainter = (figures: ActionFigure[]) => {
    const drawn = figures.filter((f) => f.workerLatencyMs !== null);
    if (drawn.length === 0) return;
    report(
      `  off the page's thread (its workers)`,
      `${ms(median(drawn.map((f) => f.workerMs)))}, its drawing done ${ms(median(drawn.map((f) => f.workerLatencyMs ?? 0)))} after the action`,
    );
  };
  const reportPainterFrames = (trace: ReturnType<typeof readTrace>, frames: number) => {
    const span = trace.paintedSpan();
    if (span === null || frames === 0) return;
    const busy = trace.workerBusyMs(span.from, span.to);
    if (busy > 0) report(`  off the page's thread (its workers)`, `${ms(busy / frames)} a frame`);
  };

  /** Shows the timeframe in the chart window, its candles read and drawn; returns the action's number. */
  async function showTimeframe(page: Page, tf: string): Promise<number> {
    const seq = await arm(page, { candles: true });
    await page.locator('.toolbar button.tf', { hasText: new RegExp(`^${tf}$`) }).click();
    await waitShown(page, seq);
    return seq;
  }

  /**
   * Ticks on the last candle, each drawn before the next: `WARM_TICKS` unmeasured, then `REPEATS` in a trace. A
   * trader's page has handled thousands of ticks: the measured ones come after the first ticks since the load have
   * compiled the path a tick takes (the loads and zooms before it only take the full paint's).
   */
  async function measureTicks(page: Page, lastClose: number, label: string): Promise<ActionFigure[]> {
    const tick = async (bid: number, pause: number) => {
      const ask = Number((bid + 0.0002).toFixed(5));
      const seq = await arm(page, { msgText: `"bid":${bid},`, shownText: bid.toFixed(5) });
      await control('tick', { symbol: BENCH_SYMBOL, bid, ask });
      await waitShown(page, seq);
      await sleep(pause);
      return seq;
    };
    // These stay a point around the last close, inside the price range that the measured ticks start from.
    for (let r = 0; r < WARM_TICKS; r++) await tick(Number((lastClose + (r % 2 === 0 ? 1 : -1) * 0.00001).toFixed(5)), 30);
    await sleep(300);
    const { result: seqs, trace } = await traced(label, page, async () => {
      const seqs: number[] = [];
      for (let r = 0; r < REPEATS; r++) {
        // A new bid every time, a point or more away from the last, alternating around the last close.
        seqs.push(await tick(Number((lastClose + (r % 2 === 0 ? 1 : -1) * (r + 1) * 0.00001).toFixed(5)), 120));
      }
      return seqs;
    });
    return actionFigures(trace, seqs);
  }

  const reportTickFrames = (ticks: ActionFigure[]) =>
    report(
      `  frames from the message to the canvas`,
      `median ${median(ticks.map((f) => f.frames))}, most ${Math.max(...ticks.map((f) => f.frames))}, ` +
        `${ms(median(ticks.map((f) => f.latencyMs)))} to the end of that frame (goal ${GOALS.frames}: the next frame)`,
    );

  /**
   * A buy of the bench's symbol, opened with the bench's own login of the page's account, its stop loss and take
   * profit inside the price range the ticks keep; `close` closes it, so that later measurements find none.
   */
  async function openPosition(lastClose: number): Promise<{ id: string; close: () => Promise<void> }> {
    const api = async <T>(path: string, body: unknown, token?: string): Promise<T> => {
      const reply = await fetch(`${base}/api/v1/${path}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
        body: JSON.stringify(body),
      });
      const json = (await reply.json()) as { data?: T; error?: string };
      if (!reply.ok || json.data === undefined) throw new Error(`${path}: ${reply.status} ${json.error ?? ''}`);
      return json.data;
    };
    const login = await api<{ tokens: { access_token: string } }>('auth/login', { login: '10001', password: 'demo-pass', totp: '' });
    const token = login.tokens.access_token;
    const order = await api<{ id: string }>(
      'orders',
      { symbol: BENCH_SYMBOL, side: 'BUY', type: 'MARKET', lots: 0.1, sl: Number((lastClose - 0.0015).toFixed(5)), tp: Number((lastClose + 0.0015).toFixed(5)) },
      token,
    );
    return { id: order.id, close: () => api('orders/close', { order_id: order.id }, token).then(() => undefined) };
  }

  async function firstAndTicks(count: number) {
    const candles = { [TF]: syntheticCandles(count, TF_MS), [SECOND_TF]: syntheticCandles(count, 4 * TF_MS) };
    const lastClose = candles[TF].lastClose;
    await control('tick', { symbol: BENCH_SYMBOL, bid: lastClose, ask: Number((lastClose + 0.0002).toFixed(5)) });
    const { context, page } = await open({ windows: [{ symbol: BENCH_SYMBOL, tf: TF }], candles, bare: true, tiled: false });
    try {
      if (runs('first')) {
        // Each run is a new timeframe for the window, H4 and H1 in turn, each answered with its own candles; the
        // last run leaves the chart on H1.
        const runsOfFirst = REPEATS % 2 === 0 ? REPEATS : REPEATS + 1;
        const { result: seqs, trace } = await traced(`first-${count}`, page, async () => {
          const seqs: number[] = [];
          for (let r = 0; r < runsOfFirst; r++) {
            seqs.push(await showTimeframe(page, r % 2 === 0 ? SECOND_TF : TF));
            await sleep(150);
          }
          return seqs;
        });
        const figures = actionFigures(trace, seqs);
        const first = figures.map((f) => f.workMs);
        report(`first render, ${count} candles`, `${ms(median(first))} (goal ${count === 1000 ? GOALS.first1k : `≤ ${GOALS.first50k} ms`})`);
        reportPainter(figures);
      }

      let tickMs: number | null = null;
      if (runs('tick')) {
        const ticks = await measureTicks(page, lastClose, `tick-${count}`);
        tickMs = median(ticks.map((f) => f.workMs));
        report(`tick on the last candle, ${count} candles`, `${ms(tickMs)} (goal ≤ ${count === 1000 ? GOALS.tick1k : GOALS.tick50k} ms)`);
        reportTickFrames(ticks);
        reportPainter(ticks);
      }

      if (count === 1000 && runs('position')) {
        const position = await openPosition(lastClose);
        try {
          // The chart shows the position's lines once the page's account poll brings it.
          const seq = await arm(page, { acted: true, shownPrefix: positionTag(position.id) });
          await waitShown(page, seq);
          // The bars again, as the ticks without a position found them: their newest bar's volume is the same.
          await showTimeframe(page, SECOND_TF);
          await showTimeframe(page, TF);
          const ticks = await measureTicks(page, lastClose, `tick-position-${count}`);
          const work = median(ticks.map((f) => f.workMs));
          const goal = tickMs === null ? '' : `; goal ≤ ${GOALS.positionTick} × the tick without one: ${ms(GOALS.positionTick * tickMs)}`;
          report(`tick with an open position on the charted symbol`, `${ms(work)} (${count} candles${goal})`);
          reportTickFrames(ticks);
          reportPainter(ticks);
        } finally {
          await position.close();
        }
      }

      if (count === 1000 && (runs('scroll') || runs('crosshair'))) {
        const box = (await page.locator('.chart .chart-canvas').boundingBox())!;
        const oneFrame = () => page.evaluate(() => new Promise((res) => requestAnimationFrame(() => res(null))));
        if (runs('scroll')) {
          const y = box.y + box.height / 2;
          const { trace } = await traced('scroll', page, async () => {
            for (let r = 0; r < 3; r++) {
              await page.mouse.move(box.x + 300, y);
              await page.mouse.down();
              await arm(page, { paints: true });
              for (let step = 1; step <= 60; step++) {
                await page.mouse.move(box.x + 300 + step * 8 * (r % 2 === 0 ? 1 : -1), y);
                await oneFrame();
              }
              await arm(page, { paints: false });
              await page.mouse.up();
              await sleep(100);
            }
          });
          const frames = trace.paintedFrames();
          report('scrolling, per frame', `median ${ms(median(frames))}, p95 ${ms(percentile(frames, 95))} over ${frames.length} frames (goal ≤ ${GOALS.scroll} ms)`);
          reportPainterFrames(trace, frames.length);
        }
        if (runs('crosshair')) {
          const { trace } = await traced('crosshair', page, async () => {
            for (let r = 0; r < 3; r++) {
              await page.mouse.move(box.x + 60, box.y + 40);
              await sleep(100);
              await arm(page, { paints: true });
              for (let step = 1; step <= 60; step++) {
                await page.mouse.move(box.x + 60 + step * 18, box.y + 40 + step * 8);
                await oneFrame();
              }
              await arm(page, { paints: false });
            }
          });
          const frames = trace.paintedFrames();
          report('crosshair, per frame', `median ${ms(median(frames))}, p95 ${ms(percentile(frames, 95))} over ${frames.length} frames`);
          reportPainterFrames(trace, frames.length);
          await page.mouse.move(2, 2);
        }
      }
    } finally {
      await context.close();
    }
  }

  async function grid() {
    const candles = { [TF]: syntheticCandles(1000, TF_MS) };
    const lastClose = candles[TF].lastClose;
    // Every symbol quoted at the candles' close, so that no chart's scale stretches to a far-off bid.
    for (const symbol of GRID_SYMBOLS) await control('tick', { symbol, bid: lastClose, ask: Number((lastClose + 0.0002).toFixed(5)) });
    const windows = GRID_SYMBOLS.map((symbol) => ({ symbol, tf: TF }));
    // The window that gives one chart its 1364×682, then eight windows tiled in it.
    const single = await open({ windows: [windows[0]], candles, bare: true, tiled: true });
    const sized = single.page.viewportSize()!;
    await single.context.close();
    const second = await open({ windows, candles, bare: true, tiled: true, viewport: sized });
    try {
      const tile = await second.page.locator('.chart .chart-canvas').first().boundingBox();
      const { result: seqs, trace } = await traced('grid', second.page, async () => {
        const seqs: number[] = [];
        for (let r = 0; r < REPEATS; r++) {
          const seq = await arm(second.page, { resize: true, gridCount: windows.length }, true);
          await second.page.setViewportSize(r % 2 === 0 ? { width: sized.width - 66, height: sized.height - 30 } : sized);
          await waitShown(second.page, seq);
          seqs.push(seq);
          await sleep(250);
        }
        return seqs;
      });
      const figures = actionFigures(trace, seqs);
      const work = figures.map((f) => f.workMs);
      report(
        `8 tiled windows, repaint after a resize`,
        `${ms(median(work))} (tiles of ${Math.round(tile?.width ?? 0)}×${Math.round(tile?.height ?? 0)}; goal: no worse than before)`,
      );
      reportPainter(figures);
    } finally {
      await second.context.close();
    }
  }

  /**
   * A logged-in page of the demo account with its default layout, every chart drawn, on the live stream; with
   * `positions`, the account holds that many open positions.
   */
  async function streamPage(browserForStream: Browser, positions = 0): Promise<{ context: BrowserContext; page: Page }> {
    await control('pause', { paused: false });
    if (positions > 0) await control('positions', { account: '10001', count: positions });
    const context = await browserForStream.newContext({ viewport: { width: 1366, height: 820 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.addInitScript({ content: PROBE });
    await page.goto(base + '/');
    await logInDemo(page);
    await page.waitForFunction(() => {
      const charts = document.querySelectorAll('.chart');
      return charts.length > 0 && document.querySelectorAll('.chart[data-bars]:not([data-bars="0"])').length === charts.length;
    });
    // The Trade tab lists the positions once the first account poll has brought them.
    if (positions > 0) await page.locator('.toolbox-body table.grid.trade tbody tr:not(.summary)').first().waitFor({ timeout: 60_000 });
    await page.mouse.move(2, 2);
    await sleep(5000);
    return { context, page };
  }

  /**
   * A page under the live stream for `STREAM_SECONDS`: its main thread's busy share (the browser's own metrics), the
   * renderer's share of a core meanwhile (every thread of the renderer processes, from their counters), and then the
   * page's workers, read from a trace of the same stream.
   */
  async function measureStream(page: Page, label: string, goal: number, traceName: string) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Performance.enable', { timeDomain: 'timeTicks' });
    type Metrics = Record<string, number>;
    const read = async (): Promise<Metrics> => {
      const { metrics } = (await cdp.send('Performance.getMetrics')) as { metrics: { name: string; value: number }[] };
      return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    };
    const messages = () => page.evaluate(() => (window as unknown as { __bench: { messages: number } }).__bench.messages);
    // The browser is this process's child; its renderers are the processes of its own that say so. The pages of
    // the earlier measurements are closed, so the one page on show is this one.
    const renderers = processesBelow(process.pid, '--type=renderer');
    const m0 = await read();
    const n0 = await messages();
    const cpu0 = sampleCpu(renderers);
    await sleep(STREAM_SECONDS * 1000);
    const cpu1 = sampleCpu(renderers);
    const m1 = await read();
    const n1 = await messages();
    const seconds = m1.Timestamp - m0.Timestamp;
    const share = (key: string) => ((m1[key] - m0[key]) / seconds) * 100;
    report(
      label,
      `${share('TaskDuration').toFixed(1)} % busy over ${seconds.toFixed(0)} s at ${((n1 - n0) / seconds).toFixed(0)} messages/s ` +
        `(script ${share('ScriptDuration').toFixed(1)} %, style ${share('RecalcStyleDuration').toFixed(1)} %, ` +
        `layout ${share('LayoutDuration').toFixed(1)} %; goal ≤ ${goal} %)`,
    );
    report(`  the whole renderer (all its threads)`, `${shareText(cpuShare(cpu0, cpu1))} (goal ≤ ${GOALS.renderer} %)`);
    // The charts' painter works on a thread of its own: its share, read from a trace of the same stream afterwards.
    const { trace } = await traced(traceName, page, async () => {
      await page.evaluate(() => performance.mark('bench:stream:from'));
      await sleep(PAINTER_SECONDS * 1000);
      await page.evaluate(() => performance.mark('bench:stream:to'));
    });
    const from = trace.mark('bench:stream:from');
    const to = trace.mark('bench:stream:to');
    if (from !== undefined && to !== undefined && to > from) {
      const busy = trace.workerBusyMs(from, to);
      if (busy > 0) report(`  off the page's thread (its workers)`, `${((busy * 1000 * 100) / (to - from)).toFixed(1)} % busy over ${PAINTER_SECONDS} s`);
    }
  }

  /** The default layout under the live stream; with `positions`, the demo account holds that many open positions. */
  async function stream(browserForStream: Browser, positions = 0) {
    const { context, page } = await streamPage(browserForStream, positions);
    try {
      const charts = await page.locator('.chart').count();
      const label = `page under the live stream (${charts} charts${positions > 0 ? `, ${positions.toLocaleString('en-US')} positions` : ''})`;
      await measureStream(page, label, positions > 0 ? GOALS.busyPositions : GOALS.busy, positions > 0 ? 'positions' : 'stream');
    } finally {
      await context.close();
    }
  }

  try {
    await control('pause', { paused: true });
    for (const count of [1000, 50_000]) {
      if (runs('first') || runs('tick') || (count === 1000 && (runs('position') || runs('scroll') || runs('crosshair')))) await firstAndTicks(count);
    }
    if (runs('grid')) await grid();
    if (runs('stream')) await stream(browser);
    // Last: the account keeps its positions.
    if (runs('positions')) await stream(browser, MANY_POSITIONS);
  } finally {
    await browser.close();
    await stop();
  }

  const [l1, l5, l15] = loadavg();
  const cpuAfter = cpuLoop();
  console.log(
    `\nmachine: ${cpus().length} CPUs (${cpus()[0]?.model ?? 'unknown'}), load ${l1.toFixed(2)} / ${l5.toFixed(2)} / ${l15.toFixed(2)}, ` +
      `a CPU-only loop (3·10⁸ additions) ${cpuBefore.toFixed(0)} ms before and ${cpuAfter.toFixed(0)} ms after`,
  );
  for (const [name, value] of figures) console.log(`${name.padEnd(50)} ${value}`);
  if (KEEP_TRACE !== '') console.log('(traces kept: the script sampler ran, and these figures are higher than without it)');
}

await main();
