// The props the terminal window hands the panels, the chart view and the dialogs of the other parts of the
// terminal. A real component takes the props of its place (e.g. `ChartView(props: ChartViewProps)`).

import type { CSSProperties } from 'react';
import type { ChartConfig, Timeframe } from '../chart/constants';
import type { Params } from '../indicators/types';
import type { EditorScript } from '../scripts/editorLogic';
import type { SavedAccount, ChartScript } from '../session/types';
import type { IndicatorInstance } from './chartSettings';
import type { DrawingTool } from './drawingTools';
import type { NavigatorItem } from '../session/navigatorDrag';
import type { ToolboxRequest } from './toolboxTabs';

export type { EditorScript };

export interface MarketWatchProps {
  onOrder: (symbol: string) => void;
  onClose: () => void;
}

export interface NavigatorProps {
  /** Grows whenever the script lists may have changed: the Navigator loads them again. */
  ver: number;
  onAction: (item: NavigatorItem) => void;
  onClose: () => void;
  onAccount: (account: SavedAccount | string) => void;
}

export interface ToolboxProps {
  show: ToolboxRequest | null;
  style: CSSProperties;
  onClose: () => void;
  openExternal: (url: string) => Promise<void>;
  onOpenCode: (script: EditorScript) => void;
}

/** What every toolbox tab is given; a tab takes what it needs. */
export interface ToolboxTabProps {
  openExternal: (url: string) => Promise<void>;
  onOpenCode: (script: EditorScript) => void;
}

export interface ChartViewProps {
  symbol: string;
  tf: Timeframe;
  active: boolean;
  onOrder: (side: 'BUY' | 'SELL', lots: number) => void;
  scripts: readonly ChartScript[];
  onScriptError: (name: string, message: string) => void;
  indicators: readonly IndicatorInstance[];
  cfg: ChartConfig;
  setCfg: (cfg: ChartConfig) => void;
  tool: DrawingTool;
  setTool: (tool: DrawingTool) => void;
  setTf: (tf: Timeframe) => void;
  onIndicatorsList: () => void;
  onDropItem: (text: string) => void;
  onProperties: () => void;
}

export interface ChartPropertiesDialogProps {
  cfg: ChartConfig;
  setCfg: (cfg: ChartConfig) => void;
  onClose: () => void;
}

export interface OrderDialogProps {
  symbol: string;
  onClose: () => void;
}

export interface CopyTradingDialogProps {
  onClose: () => void;
}

export interface ScriptEditorDialogProps {
  symbol: string;
  tf: Timeframe;
  onChart: readonly ChartScript[];
  setOnChart: (list: ChartScript[]) => void;
  initial?: EditorScript;
  onClose: () => void;
}

export interface IndicatorParamsDialogProps {
  ind: IndicatorInstance | { id: string };
  onOk: (params: Params) => void;
  onRemove?: () => void;
  onClose: () => void;
}

export interface IndicatorListDialogProps {
  symbol: string;
  tf: Timeframe;
  indicators: readonly IndicatorInstance[];
  scripts: readonly ChartScript[];
  onEdit: (ind: IndicatorInstance) => void;
  onRemove: (key: string) => void;
  onEditScript: (script: ChartScript) => void;
  onRemoveScript: (key: string) => void;
  onClose: () => void;
}

export interface ExpertDialogProps {
  ea: NavigatorItem;
  symbol: string;
  tf: Timeframe;
  onStarted: () => void;
  onTester: () => void;
  onClose: () => void;
}

export interface TradeScriptDialogProps {
  id: string;
  symbol: string;
  onClose: () => void;
}
