import { describe, expect, it } from 'vitest';
import { createStore } from '../session/createStore';
import { initialState } from '../session/store';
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

function setUp(connected: boolean) {
  const store = storeWith(connected);
  /** The canvases the controller was given surfaces for, and those it let go, in order. */
  const surfaceLog: string[] = [];
  // One surface per canvas until it is let go, as the page's own.
  const made = new Map<unknown, ChartSurface>();
  const requests: { symbol: string; tf: string; before?: number; answer: (bars: Bar[]) => void }[] = [];
  const services: ChartServices = {
    store,
    fetchCandles: (symbol, tf, _limit, before) => new Promise((resolve) => requests.push({ symbol, tf, before, answer: resolve })),
    runScript: () => Promise.reject(new Error('no scripts here')),
    history: () => Promise.resolve([]),
    modify: () => Promise.resolve(null),
    journal: () => undefined,
    refreshAccount: () => Promise.resolve(),
    askText: () => null,
    errorText: String,
    pixelRatio: () => 1,
    now: () => 10 * HOUR,
    // Paints are not under test: the frames they ask for never come.
    frame: () => 0,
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
        surface = { begin: () => null, end() {}, picture: () => Promise.resolve(null), onLost: null, release, canvas };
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
  // Canvases that cannot be drawn on: the data, not the pixels, is under test here.
  const canvas = (name: string) => ({ name, getContext: () => null, addEventListener: () => undefined, width: 0, height: 0, style: {} }) as unknown as HTMLCanvasElement;
  const elements: ChartElements = { base: canvas('base'), pointer: canvas('pointer'), root: null };
  return { store, requests, controller, props, elements, surfaceLog };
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
