import { describe, expect, it } from 'vitest';
import { createStore } from '../session/createStore';
import { revalue } from '../session/revaluation';
import { initialState } from '../session/store';
import { storedPositions } from '../session/testRecords.test-util';
import type { DrawingContext } from '../session/drawingContext';
import type { Bar, StoreState } from '../session/types';
import { createChartController, type ChartControllerProps, type ChartElements, type ChartServices } from './chartController';
import type { ChartSurface } from './chartSurface';
import { DEFAULT_CHART_CONFIG } from './constants';

// The chart controller without a page: a store of its own, candle requests that the test answers, and frames
// that run when the test says so.

const HOUR = 3_600_000;

function storeWith(connected: boolean) {
  return createStore<StoreState>({ ...initialState(), connected });
}

/** With `drawing`, the canvases draw on its context and frames run when the test says so. */
function setUp(connected: boolean, drawing?: { ctx: object; frame: (callback: () => void) => number }) {
  const store = storeWith(connected);
  /** The canvases the controller was given surfaces for, and those it let go, in order. */
  const surfaceLog: string[] = [];
  // One surface per canvas until it is let go, as the page's own.
  const made = new Map<unknown, ChartSurface>();
  const requests: { symbol: string; tf: string; before?: number; answer: (bars: Bar[]) => void }[] = [];
  const historyRequests: string[] = [];
  const services: ChartServices = {
    store,
    fetchCandles: (symbol, tf, _limit, before) => new Promise((resolve) => requests.push({ symbol, tf, before, answer: resolve })),
    runScript: () => Promise.reject(new Error('no scripts here')),
    history: (range) => {
      historyRequests.push(range);
      return Promise.resolve([]);
    },
    modify: () => Promise.resolve(null),
    journal: () => undefined,
    refreshAccount: () => Promise.resolve(),
    askText: () => null,
    errorText: String,
    pixelRatio: () => 1,
    now: () => 10 * HOUR,
    // Without drawing, paints are not under test: the frames they ask for never come.
    frame: drawing?.frame ?? (() => 0),
    cancelFrame: () => undefined,
    surface: (canvas) => {
      const name = (canvas as unknown as { name: string }).name;
      let surface = made.get(canvas);
      if (surface === undefined) {
        surfaceLog.push(`made ${name}`);
        const release = () => {
          made.delete(canvas);
          surfaceLog.push(`released ${name}`);
        };
        // With `drawing`, every paint draws on its context as a canvas drawn on the page would.
        const begin = () => (drawing?.ctx ?? null) as DrawingContext | null;
        surface = { begin, end() {}, picture: () => Promise.resolve(null), onLost: null, release, canvas };
        made.set(canvas, surface);
      }
      return surface;
    },
  };
  const controller = createChartController(services, 'view');
  const props: ChartControllerProps = {
    symbol: 'EURUSD',
    tf: 'H1',
    digits: 5,
    cfg: DEFAULT_CHART_CONFIG,
    indicators: [],
    tool: 'cursor',
    setTool: () => undefined,
    scripts: [],
    onScriptError: () => undefined,
    mayTrade: true,
    active: true,
    closeMenu: () => undefined,
  };
  // Canvases that cannot be drawn on, unless drawing: the data, not the pixels, is under test here.
  const canvas = (name: string) =>
    ({ name, getContext: () => drawing?.ctx ?? null, addEventListener: () => undefined, width: 0, height: 0, style: {} }) as unknown as HTMLCanvasElement;
  const elements: ChartElements = { base: canvas('base'), pointer: canvas('pointer'), root: null };
  return { store, requests, controller, props, elements, surfaceLog, historyRequests };
}

const newestPages = (requests: { before?: number }[]) => requests.filter((r) => r.before === undefined).length;
const bars = (n: number): Bar[] => Array.from({ length: n }, (_, i) => ({ time: i * HOUR, o: 1, h: 1, l: 1, c: 1, v: 1 }));

describe('the chart controller\'s newest page', () => {
  it.each([
    ['the stream connects after the chart asked (login)', [true], 1],
    ['the stream is lost and comes back', [true, false, true], 2],
    ['the stream is lost and comes back twice', [true, false, true, false, true], 3],
  ])('is asked for once, and again only after a loss: %s', async (_name, states, expected) => {
    const { store, requests, controller, props, elements } = setUp(false);
    controller.update(props);
    controller.attach(elements);
    // Told at once, as the store's next frame would tell the subscribers; every page asked for is answered.
    let answered = 0;
    const answerAll = async () => {
      while (answered < requests.length) requests[answered++].answer(bars(50));
      for (let i = 0; i < 3; i++) await Promise.resolve();
    };
    await answerAll();
    for (const connected of states) {
      store.setStateNow({ connected });
      await answerAll();
    }
    expect(newestPages(requests)).toBe(expected);
  });

  it('keeps its request under way through a detach followed at once by an attach (a strict-mode remount)', async () => {
    const { requests, controller, props, elements } = setUp(true);
    controller.update(props);
    const detach = controller.attach(elements);
    detach();
    controller.attach(elements);
    await Promise.resolve();
    expect(newestPages(requests)).toBe(1);
    requests[0].answer(bars(50));
    await Promise.resolve();
    expect(controller.feed.bars).toHaveLength(50);
  });

  it('drops the data of a chart that stays detached, and starts afresh when attached again later', async () => {
    const { requests, controller, props, elements } = setUp(true);
    controller.update(props);
    controller.attach(elements)();
    await Promise.resolve();
    requests[0].answer(bars(50));
    await Promise.resolve();
    expect(controller.feed.bars).toHaveLength(0);
    controller.attach(elements);
    expect(newestPages(requests)).toBe(2);
  });
});

describe('the chart controller with a symbol that has no history yet', () => {
  it('takes an empty first page as a chart to build from ticks, and its header follows them', async () => {
    const { store, requests, controller, props, elements } = setUp(true);
    controller.update(props);
    controller.attach(elements);
    // A tick from before the page came is folded in when it comes, as on a page with bars.
    const early = { t: 10 * HOUR + 5, b: 1.0851, a: 1.0852 };
    store.setStateNow({ tickHist: { EURUSD: [early] } });
    requests[0].answer([]);
    await Promise.resolve();
    expect(controller.feed.bars).toEqual([{ time: 10 * HOUR, o: 1.0851, h: 1.0851, l: 1.0851, c: 1.0851, v: 1 }]);
    store.setStateNow({ tickHist: { EURUSD: [early, { t: 11 * HOUR + 5, b: 1.0849, a: 1.085 }] } });
    expect(controller.feed.bars.map((b) => b.time)).toEqual([10 * HOUR, 11 * HOUR]);
    expect(controller.header()).toBe('1.08510 1.08510 1.08490 1.08490');
  });
});

describe('the chart controller\'s canvases', () => {
  it('lets its surfaces go when it stays detached, so that the painter drops their canvases', async () => {
    const { controller, props, elements, surfaceLog } = setUp(true);
    controller.update(props);
    const detach = controller.attach(elements);
    detach();
    expect(surfaceLog).toEqual(['made base', 'made pointer']);
    await Promise.resolve();
    expect(surfaceLog).toEqual(['made base', 'made pointer', 'released base', 'released pointer']);
  });

  it('keeps the surfaces of a detach followed at once by an attach of the same canvases (a strict-mode remount)', async () => {
    const { controller, props, elements, surfaceLog } = setUp(true);
    controller.update(props);
    controller.attach(elements)();
    const detach = controller.attach(elements);
    await Promise.resolve();
    expect(surfaceLog.filter((line) => line.startsWith('released'))).toEqual([]);
    detach();
    await Promise.resolve();
    expect(surfaceLog.filter((line) => line.startsWith('released'))).toEqual(['released base', 'released pointer']);
  });

  it('lets go at once of the surfaces of canvases an attach at once no longer brings', () => {
    const { controller, props, elements, surfaceLog } = setUp(true);
    controller.update(props);
    controller.attach(elements)();
    controller.attach({ ...elements, pointer: { ...elements.pointer, name: 'new pointer' } as unknown as HTMLCanvasElement });
    expect(surfaceLog).toEqual(['made base', 'made pointer', 'made new pointer', 'released pointer']);
  });
});

/**
 * A canvas context that keeps the calls made on it and answers what the drawing code reads back: its settings as
 * set, a text 6 px a character wide.
 */
function callLog() {
  const calls: [string, unknown[]][] = [];
  const settings: Record<string | symbol, unknown> = { font: '10px sans-serif', textAlign: 'start', textBaseline: 'alphabetic', direction: 'ltr' };
  const answers: Record<string, (...args: unknown[]) => unknown> = {
    measureText: (text) => {
      const width = String(text).length * 6;
      return { width, actualBoundingBoxLeft: 0, actualBoundingBoxRight: width, actualBoundingBoxAscent: 8, actualBoundingBoxDescent: 2 };
    },
    getLineDash: () => [],
  };
  const ctx = new Proxy(
    {},
    {
      get: (_, name) => {
        if (name in settings) return settings[name];
        const answer = answers[name as string];
        if (answer) return answer;
        return (...args: unknown[]) => calls.push([String(name), args]);
      },
      set: (_, name, value) => {
        settings[name] = value;
        return true;
      },
      deleteProperty: (_, name) => delete settings[name],
    },
  );
  return { ctx, calls };
}

/** Where the calls painted: 'full', the rectangles a repaint was clipped to, or 'nothing'. */
function paintedArea(calls: [string, unknown[]][]): 'full' | 'nothing' | number[][] {
  const background = calls.findIndex(([name]) => name === 'fillRect');
  if (background < 0) return 'nothing';
  const before = calls.slice(0, background);
  if (!before.some(([name]) => name === 'clip')) return 'full';
  return before.filter(([name]) => name === 'rect').map(([, args]) => args as number[]);
}

describe("the chart controller's paint of a position's line", () => {
  // A buy at 1.1 with its stop loss and take profit inside the bars' range, on an 800×400 chart.
  const position = {
    id: 'p1', symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status: 'OPEN', lots: 0.1, open_price: 1.1,
    open_time: '2026.01.05 10:00:00', current_price: 1.1012, sl: 1.099, tp: 1.101, swap: 0, pnl: 12, contract_size: 100000,
  };
  const ranging = (n: number): Bar[] =>
    Array.from({ length: n }, (_, i) => ({ time: i * HOUR, o: 1.1, h: 1.102, l: 1.098, c: 1.1 + (i % 3) * 0.0005, v: 10 }));

  it.each([
    ['a new profit repaints its label only', { current_price: 1.1005, pnl: 5 }, 'label'],
    ['a longer profit repaints its label only', { current_price: 1.1105, pnl: 105 }, 'label'],
    ["a poll's fresh record of it, alike, repaints nothing", {}, 'nothing'],
    ['a moved stop loss repaints the chart', { sl: 1.0995 }, 'full'],
    ['a moved take profit repaints the chart', { tp: 1.1015 }, 'full'],
    ['other lots repaint the chart', { lots: 0.2 }, 'full'],
  ])('%s', async (_name, change, expected) => {
    const { ctx, calls } = callLog();
    const frames: (() => void)[] = [];
    const runFrames = () => frames.splice(0).forEach((f) => f());
    const { store, requests, controller, props, elements } = setUp(true, { ctx, frame: (callback) => frames.push(callback) });
    store.setStateNow(storedPositions([position]));
    controller.update(props);
    const detach = controller.attach(elements);
    controller.resize(800, 400);
    requests[0].answer(ranging(50));
    for (let i = 0; i < 3; i++) await Promise.resolve();
    runFrames();
    expect(paintedArea(calls)).toBe('full');
    calls.length = 0;
    // As the store tells its subscribers in the frame after the change.
    store.setStateNow(storedPositions([{ ...position, ...change }]));
    runFrames();
    const area = paintedArea(calls);
    if (expected === 'label') {
      expect(area).toHaveLength(1);
      const [[x, , w, h]] = area as number[][];
      // The label's box at the left of the plot (4 px in) and the line's row below it, not the plot's width.
      expect(x).toBeLessThanOrEqual(4);
      expect(w).toBeLessThan(300);
      expect(h).toBeLessThanOrEqual(24);
    } else {
      expect(area).toBe(expected);
    }
    detach();
  });
});

describe("the chart controller and other symbols' positions", () => {
  const record = {
    id: 'p1', symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status: 'OPEN', lots: 0.1, open_price: 1.1,
    open_time: '2026.01.05 10:00:00', current_price: 1.1012, sl: 0, tp: 0, swap: 0, pnl: 12, contract_size: 100000,
  };
  const eur = (over = {}) => ({ ...record, ...over });
  const gbp = (over = {}) => ({ ...record, id: 'g1', symbol: 'GBPUSD', open_price: 1.3, ...over });

  it("paints nothing when only another symbol's positions change", async () => {
    const { calls, ctx } = callLog();
    const frames: (() => void)[] = [];
    const runFrames = () => frames.splice(0).forEach((f) => f());
    const { store, requests, controller, props, elements } = setUp(true, { ctx, frame: (callback) => frames.push(callback) });
    const mine = eur();
    store.setStateNow(storedPositions([mine, gbp()]));
    controller.update(props);
    const detach = controller.attach(elements);
    controller.resize(800, 400);
    requests[0].answer(Array.from({ length: 50 }, (_, i) => ({ time: i * HOUR, o: 1.1, h: 1.102, l: 1.098, c: 1.1, v: 10 })));
    for (let i = 0; i < 3; i++) await Promise.resolve();
    runFrames();
    calls.length = 0;
    // A GBPUSD tick revalues the GBPUSD position alone.
    store.setStateNow({ positions: revalue({ GBPUSD: { symbol: 'GBPUSD', bid: 1.304, ask: 1.3041, timestamp: 1 } }).positions });
    expect(store.getState().positions[1].pnl).not.toBe(12);
    runFrames();
    expect(calls).toEqual([]);
    detach();
  });

  it.each([
    ['new figures of the same positions', [eur({ pnl: 5 }), gbp({ pnl: 7 })], 1],
    ['a position of another symbol opened', [eur(), gbp(), gbp({ id: 'g2' })], 2],
    ['one closed and another opened', [eur(), gbp({ id: 'g2' })], 2],
  ])('fetches the closed deals again after %s only when a position came or went', async (_name, next, fetched) => {
    const { store, controller, props, elements, historyRequests } = setUp(true);
    store.setStateNow(storedPositions([eur(), gbp()]));
    controller.update({ ...props, cfg: { ...props.cfg, history: true } });
    const detach = controller.attach(elements);
    expect(historyRequests).toHaveLength(1);
    store.setStateNow(storedPositions(next));
    expect(historyRequests).toHaveLength(fetched);
    detach();
  });
});
