import type { Bar } from '../session/types';
// Records of the indicator subsystem. A study result has one shape for built-in indicators (made in the page)
// and for script runs (received from the trading server), so that one renderer draws both.

export type { Bar };

/** One entry per bar, oldest first; null marks a missing entry (also in the JSON of a result). */
export type Series = (number | null)[];

/** A params record: field keys to values. Keys that a definition lacks are kept. */
export type Params = Record<string, unknown>;

export type FieldKind = 'int' | 'float' | 'method' | 'price' | 'color';

/** One parameter of an indicator, in the order of the rows of the parameters dialog. */
export interface IndicatorField {
  k: string;
  label: string;
  kind: FieldKind;
  def: number | string;
  /** Lowest value offered by the number input; every period field has 1, shift fields have none. */
  min?: number;
  step?: number;
}

/** One drawn series. */
export interface Plot {
  title: string;
  values: Series;
  /** A text beginning with "#" is drawn as is; anything else is replaced by a palette colour. */
  color: string;
  linewidth: number;
  /** "line", "histogram", "circles" for built-ins; servers may send other style texts. */
  style: string;
  /** Per-bar colours overriding `color`, one per entry of `values`. */
  colors?: string[];
}

/** One horizontal line of a sub-window. */
export interface Level {
  price: number;
  title: string;
  color: string;
}

/** One marker at one bar; the renderer places it by `time`. */
export interface Shape {
  bar: number;
  time: number;
  title: string;
  style: string;
  location: string;
  color: string;
  text: string;
  high: number;
  low: number;
}

/** What a calculation yields from bars and merged parameters. */
export interface CalcOutput {
  plots: Plot[];
  hlines?: Level[];
  shapes?: Shape[];
}

export interface IndicatorDefinition {
  id: string;
  name: string;
  group: string;
  /** Drawn over the prices (and widening their range) rather than in a sub-window of its own. */
  overlay: boolean;
  fields: IndicatorField[];
  title: (params: Params) => string;
  /** Pure: keeps nothing between calls, changes neither argument; every plot is as long as the bar list. */
  calc: (bars: readonly Bar[], params: Params) => CalcOutput;
}

/** One indicator on the charts, shared by all chart windows. */
export interface IndicatorInstance {
  key: string;
  id: string;
  params: Params;
}

/** A back-tested trade of a strategy run (times are bar times in epoch ms). */
export interface StrategyTrade {
  side: string;
  lots: number;
  entry_time: number;
  exit_time: number;
  entry_price: number;
  exit_price: number;
  reason: string;
  pnl: number;
}

/** Summary figures of a strategy run, as the trading server sends them. */
export interface StrategySummary {
  net_profit: number;
  trades: number;
  win_rate: number;
  profit_factor: number | null;
  max_drawdown: number;
  open_lots: number;
  open_pnl: number;
}

/** One input of a script run, as the trading server sends it. */
export interface ScriptInput {
  title: string;
  kind: string;
  value: unknown;
  options?: unknown[];
}

/** What is drawn for one indicator or script run. Every list field is present, possibly empty. */
export interface StudyResult {
  kind: string;
  title: string;
  overlay: boolean;
  inputs: ScriptInput[];
  /** Bar times in epoch ms, one per entry of every plot's values. */
  times: number[];
  plots: Plot[];
  hlines: Level[];
  shapes: Shape[];
  alerts: unknown[];
  trades: StrategyTrade[];
  summary: StrategySummary | null;
  warnings: string[];
}

/** The visible part of a chart, handed in by the chart view. */
export interface PlotView {
  /** The visible bars, oldest first. */
  slice: readonly Bar[];
  /** x of the centre of the i-th bar of `slice`, canvas px. */
  xAt: (i: number) => number;
  /** Width of the plot area left of the price axis. */
  plotW: number;
  /** Width of the chart's price axis right of the plot area, where a sub-window's scale stands. */
  axisW: number;
  /** Width of one bar slot. */
  barW: number;
}
