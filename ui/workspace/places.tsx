// The places of the terminal window that other parts of the terminal fill: the two panels of the left column,
// the Toolbox and the chart view inside each chart window. Each row names the component that fills the place,
// which takes the props of placeProps.ts.

import type { ComponentType } from 'react';
import type { ChartViewProps, MarketWatchProps, NavigatorProps, ToolboxProps } from './placeProps';
import { ChartView } from '../chart/ChartView';
import { Navigator } from './Navigator';
import { MarketWatch } from '../trading/MarketWatch';
import { Toolbox } from './toolbox/Toolbox';

export interface Places {
  marketWatch: ComponentType<MarketWatchProps>;
  navigator: ComponentType<NavigatorProps>;
  toolbox: ComponentType<ToolboxProps>;
  /** Mounted once per shown chart window; it registers its chart handle with `useChartHandle`. */
  chartView: ComponentType<ChartViewProps>;
}

export const PLACES: Readonly<Places> = {
  marketWatch: MarketWatch,
  navigator: Navigator,
  toolbox: Toolbox,
  chartView: ChartView,
};
