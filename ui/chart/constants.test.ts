import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  CHART_COLOR_LABELS,
  DEFAULT_CHART_COLORS,
  DEFAULT_CHART_CONFIG,
  TIMEFRAMES,
  TIMEFRAME_SECONDS,
  chartNotice,
  completeChartConfig,
  periodStart,
  zoomKey,
} from './constants';

describe('timeframes', () => {
  it('lists every timeframe once, each with a length', () => {
    expect(TIMEFRAMES).toEqual(['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1', 'W1', 'MN']);
    expect(Object.keys(TIMEFRAME_SECONDS)).toEqual([...TIMEFRAMES]);
    expect(TIMEFRAME_SECONDS.MN).toBe(30 * 86400);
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
