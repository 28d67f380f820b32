// Records of the indicator subsystem. A study result has one shape for built-in indicators (made in the page)
// and for script runs (received from the trading server), so that one renderer draws both; the records of a
// result are the trading server's and are defined with the other server records.
import type { Bar, Level, Plot, ScriptInput, Series, Shape, StrategySummary, StrategyTrade, StudyResult } from '../session/types';

export type { Bar, Level, Plot, ScriptInput, Series, Shape, StrategySummary, StrategyTrade, StudyResult };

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

/** One plot's values before they become a list: NaN for a missing entry, moved `shift` bars later (see `toSeries`). */
export interface TypedPlot {
  values: Float64Array;
  shift: number;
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
  /**
   * Only for a study whose value at a bar depends on no later bar and whose plots are `calc`'s, in its order:
   * the plots' typed values. A tick that changes only the forming bar then changes one entry of each plot,
   * which is written into copies of the last result's lists instead of building every list anew (a list of
   * 50,000 entries on every tick).
   */
  causalPlots?: (bars: readonly Bar[], params: Params) => TypedPlot[];
  /**
   * With `causalPlots`: the first bar from which they, worked out over the list's tail alone, give the forming
   * bar (`last`) the value they give it over the whole list; 0 (or none) when they need the whole list.
   */
  causalFrom?: (params: Params, last: number) => number;
}

/** One indicator on the charts, shared by all chart windows. */
export interface IndicatorInstance {
  key: string;
  id: string;
  params: Params;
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
