// Fixed tables of the charts and their one configuration record. Nothing here fetches, stores or reads the
// terminal store; the two signal helpers only dispatch window events.

/** Timeframe codes in the order of every timeframe list of the terminal. */
export const TIMEFRAMES = ['M1', 'M5', 'M15', 'M30', 'H1', 'H4', 'D1', 'W1', 'MN'] as const;

export type Timeframe = (typeof TIMEFRAMES)[number];

/** Length of one bar in seconds. MN is a fixed 30 days, not a calendar month. */
export const TIMEFRAME_SECONDS: Readonly<Record<Timeframe, number>> = {
  M1: 60,
  M5: 300,
  M15: 900,
  M30: 1800,
  H1: 3600,
  H4: 14400,
  D1: 86400,
  W1: 604800,
  MN: 2592000,
};

/**
 * Start of the period holding time t (epoch ms) in a timeframe of the given seconds. Periods count from
 * 1970-01-01 00:00 UTC, so W1 periods begin on Thursdays and MN periods are 30-day blocks from that date.
 */
export function periodStart(t: number, seconds: number): number {
  const ms = seconds * 1000;
  return Math.floor(t / ms) * ms;
}

/** Chart colours as "#rrggbb" texts. */
export interface ChartColors {
  bg: string;
  fg: string;
  grid: string;
  up: string;
  down: string;
  line: string;
  bid: string;
  ask: string;
  last: string;
  vol: string;
}

/** The defaults, which are also the colour scheme "Green on black". Key order is the Colors tab's row order. */
export const DEFAULT_CHART_COLORS: Readonly<ChartColors> = {
  bg: '#000000',
  fg: '#d0d0d0',
  grid: '#2b2b2b',
  up: '#00c853',
  down: '#e53935',
  line: '#00c853',
  bid: '#26a69a',
  ask: '#e53935',
  last: '#ba68c8',
  vol: '#00c853',
};

/** Row texts of the Colors tab, in row order. */
export const CHART_COLOR_LABELS: Readonly<Record<keyof ChartColors, string>> = {
  bg: 'Background',
  fg: 'Axes and text',
  grid: 'Grid',
  up: 'Bull candle',
  down: 'Bear candle',
  line: 'Line chart',
  bid: 'Bid line',
  ask: 'Ask line',
  last: 'Last line',
  vol: 'Volumes',
};

export type ChartType = 'bars' | 'candles' | 'line';

/** Every chart option the user can switch, shared by all chart windows. Never changed in place. */
export interface ChartConfig {
  type: ChartType;
  grid: boolean;
  volumes: boolean;
  autoscroll: boolean;
  shift: boolean;
  levels: boolean;
  ohlc: boolean;
  dataWindow: boolean;
  positions: boolean;
  orders: boolean;
  history: boolean;
  pl: boolean;
  sltp: boolean;
  separators: boolean;
  askLine: boolean;
  lastLine: boolean;
  notify: boolean;
  oneClickBottom: boolean;
  countdown: boolean;
  freeMove: boolean;
  colors: ChartColors;
}

export const DEFAULT_CHART_CONFIG: Readonly<ChartConfig> = {
  type: 'candles',
  grid: true,
  volumes: true,
  autoscroll: true,
  shift: true,
  levels: true,
  ohlc: true,
  dataWindow: false,
  positions: true,
  orders: true,
  history: false,
  pl: true,
  sltp: true,
  separators: false,
  askLine: true,
  lastLine: false,
  notify: true,
  oneClickBottom: false,
  countdown: true,
  freeMove: false,
  colors: DEFAULT_CHART_COLORS,
};

/** Fixed colour of each kind of drawing object; not part of the user's chart colours. */
export const OBJECT_COLORS = {
  hline: '#ff5252',
  vline: '#ff5252',
  trend: '#ff5252',
  fibo: '#e0b030',
  text: '#e0e0e0',
} as const;

/** Fibonacci retracement ratios in drawing order; 1.618 extends beyond the first point. */
export const FIBO_LEVELS: readonly number[] = [0, 0.236, 0.382, 0.5, 0.618, 1, 1.618];

/** Width of the price axis at the right of the canvas, CSS px. */
export const PRICE_AXIS_WIDTH = 64;
/** Height of the time axis at the bottom of the canvas, CSS px. */
export const TIME_AXIS_HEIGHT = 20;

/** Detail of the window event "qv-chart-notice"; ok false shows the notice in the failure style. */
export interface ChartNoticeDetail {
  text: string;
  ok: boolean;
}

export const CHART_NOTICE_EVENT = 'qv-chart-notice';

/** Asks the active chart view to show a notice (it shows it only while its `notify` option is on). */
export function chartNotice(text: string, ok = true): void {
  const detail: ChartNoticeDetail = { text, ok };
  window.dispatchEvent(new CustomEvent<ChartNoticeDetail>(CHART_NOTICE_EVENT, { detail }));
}

/**
 * Zooms the active chart through a synthetic key press. Only the direction travels: the chart view zooms by
 * its own fixed steps, so a factor of 3 zooms in like 1.25, and a factor of exactly 1 counts as zoom out.
 */
export function zoomKey(factor: number): void {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: factor > 1 ? '+' : '-' }));
}

const HEX_COLOR = /^#[0-9a-fA-F]{6}$/;

/**
 * A complete configuration from whatever a stored or handed-in record holds: every missing or ill-typed
 * option takes its default, every missing or malformed colour its default colour. Always a new record.
 */
export function completeChartConfig(raw: unknown): ChartConfig {
  const src = raw !== null && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const out: Record<string, unknown> = {};
  for (const [key, def] of Object.entries(DEFAULT_CHART_CONFIG)) {
    if (key === 'colors') continue;
    const value = src[key];
    if (key === 'type') out[key] = value === 'bars' || value === 'candles' || value === 'line' ? value : def;
    else out[key] = typeof value === 'boolean' ? value : def;
  }
  out.colors = completeChartColors(src.colors);
  return out as unknown as ChartConfig;
}

/** The default colours overlaid by the well-formed colours of the given record. */
export function completeChartColors(raw: unknown): ChartColors {
  const src = raw !== null && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const out = { ...DEFAULT_CHART_COLORS };
  for (const key of Object.keys(DEFAULT_CHART_COLORS) as (keyof ChartColors)[]) {
    const value = src[key];
    if (typeof value === 'string' && HEX_COLOR.test(value)) out[key] = value;
  }
  return out;
}
