import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  CHART_COLOR_LABELS,
  DEFAULT_CHART_COLORS,
  DEFAULT_CHART_CONFIG,
  FIBO_LEVELS,
  OBJECT_COLORS,
  PRICE_AXIS_WIDTH,
  TIMEFRAMES,
  TIME_AXIS_HEIGHT,
  TIMEFRAME_SECONDS,
  chartNotice,
  completeChartConfig,
  periodStart,
  zoomKey,
} from './constants';

describe('timeframes', () => {
  it('lists every timeframe once, each with a length', () => {
    expect(TIMEFRAMES).toEqual(['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1', 'W1', 'MN']);
    expect(Object.values(TIMEFRAME_SECONDS)).toEqual([60, 300, 900, 1800, 3600, 14400, 86400, 604800, 2592000]);
    expect(Object.keys(TIMEFRAME_SECONDS)).toEqual([...TIMEFRAMES]);
  });

  it.each([
    ['a Thursday W1 start is its own period', Date.UTC(1970, 0, 8), 'W1', Date.UTC(1970, 0, 8)],
    ['the following Wednesday stays in it', Date.UTC(1970, 0, 14, 23, 59), 'W1', Date.UTC(1970, 0, 8)],
    ['M15 rounds down within the hour', Date.UTC(2024, 2, 1, 10, 44, 59, 999), 'M15', Date.UTC(2024, 2, 1, 10, 30)],
    ['MN counts 30-day blocks from 1970', Date.UTC(1970, 1, 1), 'MN', Date.UTC(1970, 0, 31)],
  ] as const)('%s', (_name, t, tf, start) => {
    expect(periodStart(t, TIMEFRAME_SECONDS[tf])).toBe(start);
  });
});

describe('chart configuration', () => {
  it('has ten colour keys with labels in the same order', () => {
    expect(Object.keys(CHART_COLOR_LABELS)).toEqual(Object.keys(DEFAULT_CHART_COLORS));
    expect(Object.keys(DEFAULT_CHART_COLORS)).toHaveLength(10);
    expect(Object.keys(DEFAULT_CHART_CONFIG)).toHaveLength(21);
  });

  it.each([
    // key, label, default: the rows of the Colors tab in order
    ['bg', 'Background', '#000000'],
    ['fg', 'Axes and text', '#d0d0d0'],
    ['grid', 'Grid', '#2b2b2b'],
    ['up', 'Bull candle', '#00c853'],
    ['down', 'Bear candle', '#e53935'],
    ['line', 'Line chart', '#00c853'],
    ['bid', 'Bid line', '#26a69a'],
    ['ask', 'Ask line', '#e53935'],
    ['last', 'Last line', '#ba68c8'],
    ['vol', 'Volumes', '#00c853'],
  ] as const)('colour row %s reads "%s" and defaults to %s', (key, label, color) => {
    expect(CHART_COLOR_LABELS[key]).toBe(label);
    expect(DEFAULT_CHART_COLORS[key]).toBe(color);
  });

  it('switches on by default exactly the options a new chart shows', () => {
    const on = Object.entries(DEFAULT_CHART_CONFIG).filter(([, v]) => v === true).map(([k]) => k);
    expect(on).toEqual(['grid', 'volumes', 'autoscroll', 'shift', 'levels', 'ohlc', 'positions', 'orders', 'pl', 'sltp', 'askLine', 'notify', 'countdown']);
    expect(DEFAULT_CHART_CONFIG.type).toBe('candles');
    expect(DEFAULT_CHART_CONFIG.colors).toEqual(DEFAULT_CHART_COLORS);
  });

  it('fixes the drawing-object colours, the Fibonacci ratios and the axis sizes', () => {
    expect(OBJECT_COLORS).toEqual({ hline: '#ff5252', vline: '#ff5252', trend: '#ff5252', fibo: '#e0b030', text: '#e0e0e0' });
    expect(FIBO_LEVELS).toEqual([0, 0.236, 0.382, 0.5, 0.618, 1, 1.618]);
    expect([PRICE_AXIS_WIDTH, TIME_AXIS_HEIGHT]).toEqual([64, 20]);
  });

  it('draws missing or malformed colours of a stored record in their defaults', () => {
    const cfg = completeChartConfig({ type: 'line', grid: false, colors: { bg: '#ffffff', fg: 'red' } });
    expect(cfg.type).toBe('line');
    expect(cfg.grid).toBe(false);
    expect(cfg.volumes).toBe(true);
    expect(cfg.colors).toEqual({ ...DEFAULT_CHART_COLORS, bg: '#ffffff' });
  });

  it.each([null, 'text', 42, { colors: null, type: 'area', grid: 'yes' }])('falls back to defaults for %j', (raw) => {
    expect(completeChartConfig(raw)).toEqual(DEFAULT_CHART_CONFIG);
  });
});

describe('window signals', () => {
  class FakeKeyboardEvent extends Event {
    key: string;
    constructor(type: string, init: { key: string }) {
      super(type);
      this.key = init.key;
    }
  }
  afterEach(() => vi.unstubAllGlobals());

  function listen(type: string): Event[] {
    const target = new EventTarget();
    vi.stubGlobal('window', target);
    vi.stubGlobal('KeyboardEvent', FakeKeyboardEvent);
    const seen: Event[] = [];
    target.addEventListener(type, (e) => seen.push(e));
    return seen;
  }

  it.each([
    ['a text alone is a success notice', ['Order placed'], { text: 'Order placed', ok: true }],
    ['ok false is a failure notice', ['Failed', false], { text: 'Failed', ok: false }],
  ] as [string, [string, boolean?], object][])('%s', (_name, args, detail) => {
    const seen = listen('qv-chart-notice');
    chartNotice(...args);
    expect(seen).toHaveLength(1);
    expect((seen[0] as CustomEvent).detail).toEqual(detail);
  });

  it.each([
    [1.25, '+'],
    [3, '+'],
    [1, '-'],
    [0.8, '-'],
  ])('zoomKey(%s) presses %s', (factor, key) => {
    const seen = listen('keydown');
    zoomKey(factor);
    expect(seen.map((e) => (e as FakeKeyboardEvent).key)).toEqual([key]);
  });
});
