// The Chart Properties dialog's tables and its editing rules. Every edit is applied at once as a patch over the
// shared configuration as it stands, so a switch made elsewhere while the dialog is open (a shortcut) survives;
// Cancel puts back only what the dialog itself changed.

import {
  completeChartColors,
  completeChartConfig,
  DEFAULT_CHART_COLORS,
  DEFAULT_CHART_CONFIG,
  type ChartColors,
  type ChartConfig,
  type ChartType,
} from './constants';

export type OptionKey = Exclude<keyof ChartConfig, 'type' | 'colors'>;

/** [key, label, description] of one checkbox row. */
export type ChartOptionRow = readonly [OptionKey, string, string];

export const COMMON_OPTIONS: readonly ChartOptionRow[] = [
  ['ohlc', 'OHLC', 'Open, high, low and close of the last bar (or the bar under the crosshair) in the chart header'],
  ['dataWindow', 'Show data window', "Pop-up next to the crosshair with the bar's prices and indicator values"],
  ['grid', 'Show grid', 'Grid on the chart'],
  ['separators', 'Show period separators', 'Vertical lines at the borders of the higher timeframe'],
  ['askLine', 'Ask price line', 'Show the Ask line'],
  ['lastLine', 'Last price line', 'Show the Last line'],
  ['countdown', 'Countdown to bar close', 'Time left until the current bar closes, under the Bid tag'],
  ['autoscroll', 'Auto scroll', 'Jump to the newest bar when a new bar opens'],
  ['shift', 'Chart shift', 'Empty space to the right of the newest bar'],
  ['freeMove', 'Free chart movement', 'Drag the chart up and down as well as sideways'],
];

export const SHOW_OPTIONS: readonly ChartOptionRow[] = [
  ['levels', 'Trade levels', 'Master switch for everything below on the chart'],
  ['positions', 'Trade positions', 'Show position open prices on the chart'],
  ['orders', 'Trade orders', 'Show pending order prices on the chart'],
  ['history', 'Trade history', 'Show closed trades (last 3 months) as arrows on the chart'],
  ['pl', 'Profit / loss', 'Show profit / loss for open positions'],
  ['sltp', 'SL / TP levels', 'Show Stop Loss and Take Profit values on the chart'],
  ['notify', 'Trade notifications', 'Show trade notifications on the chart'],
  ['oneClickBottom', 'One Click panel at the bottom', 'Show the one-click trading panel at the bottom of the chart'],
];

/** [label, value] of the "Line type" select. */
export const LINE_TYPES: readonly (readonly [string, ChartType])[] = [
  ['Candlestick', 'candles'],
  ['Bar chart', 'bars'],
  ['Line chart', 'line'],
];

/** [label, value] of the "Show volumes" select; "tick" while `volumes` is on. */
export const VOLUME_CHOICES: readonly (readonly [string, string])[] = [
  ["Don't show volumes", 'none'],
  ['Tick volumes', 'tick'],
];

export const COLOR_SCHEMES: Readonly<Record<string, Readonly<ChartColors>>> = {
  'Green on black': DEFAULT_CHART_COLORS,
  'Black on white': {
    bg: '#ffffff',
    fg: '#000000',
    grid: '#c0c0c0',
    up: '#000000',
    down: '#000000',
    line: '#000000',
    bid: '#808080',
    ask: '#ff0000',
    last: '#c000c0',
    vol: '#32cd32',
  },
  'Color on white': {
    bg: '#ffffff',
    fg: '#333333',
    grid: '#e1e4e8',
    up: '#26a69a',
    down: '#ef5350',
    line: '#2962ff',
    bid: '#26a69a',
    ask: '#ef5350',
    last: '#9c27b0',
    vol: '#8bc34a',
  },
};

export const PROPERTIES_TABS = [
  ['common', 'Common'],
  ['show', 'Show'],
  ['colors', 'Colors'],
] as const;

export type PropertiesTab = (typeof PROPERTIES_TABS)[number][0];

/** One edit of the dialog: options and colours it sets. */
export interface PropertiesEdit {
  options?: Partial<Omit<ChartConfig, 'colors'>>;
  colors?: Partial<ChartColors>;
}

/** The keys an edit has touched so far, which Cancel puts back. */
export interface Touched {
  options: ReadonlySet<string>;
  colors: ReadonlySet<string>;
}

export const NOTHING_TOUCHED: Touched = { options: new Set(), colors: new Set() };

/** The edit made by "Reset": every option and colour at its default. */
export function resetEdit(): PropertiesEdit {
  const { colors, ...options } = DEFAULT_CHART_CONFIG;
  return { options, colors };
}

/** A new configuration: the current one, completed with defaults, with the edit laid over it. */
export function applyEdit(current: ChartConfig, edit: PropertiesEdit): ChartConfig {
  const base = completeChartConfig(current);
  return {
    ...base,
    ...edit.options,
    colors: edit.colors ? { ...base.colors, ...edit.colors } : base.colors,
  };
}

export function touch(touched: Touched, edit: PropertiesEdit): Touched {
  return {
    options: new Set([...touched.options, ...Object.keys(edit.options ?? {})]),
    colors: new Set([...touched.colors, ...Object.keys(edit.colors ?? {})]),
  };
}

/**
 * What Cancel applies: the current configuration with every key the dialog touched put back as it was when the
 * dialog opened; keys changed elsewhere meanwhile stay as they are now.
 */
export function cancelEdits(current: ChartConfig, opening: ChartConfig, touched: Touched): ChartConfig {
  const was = completeChartConfig(opening);
  const options: Record<string, unknown> = {};
  for (const key of touched.options) options[key] = was[key as keyof ChartConfig];
  const colors: Partial<ChartColors> = {};
  const wasColors = completeChartColors(was.colors);
  for (const key of touched.colors) colors[key as keyof ChartColors] = wasColors[key as keyof ChartColors];
  return applyEdit(current, { options: options as PropertiesEdit['options'], colors });
}
