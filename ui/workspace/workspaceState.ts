// The terminal window's shared state as it lives in the workspace store (workspace.ts), and how it is read back from
// local storage when the window opens. Plain data only: the writers are in writers.ts.

import type { ChartConfig } from '../chart/constants';
import type { DrawingTool } from '../chart/drawingTools';
import { DEFAULT_INDICATORS } from '../indicators/evaluate';
import { soundEnabled } from '../session/sounds';
import type { ChartScript } from '../session/types';
import {
  CHART_CFG_KEY,
  CHART_SCRIPTS_KEY,
  INDICATORS_KEY,
  parseChartConfig,
  parseChartScripts,
  parseIndicators,
  type IndicatorInstance,
} from './chartSettings';
import { CHARTS_KEY, TF_KEY, TILE_KEY, WINS_KEY, WIN_ACTIVE_KEY, loadChartWindows, type ChartWindow } from './chartWindows';
import type { DialogArgs, DialogKind } from './dialogArgs';
import { LAYOUT_KEY, parseLayout, type Layout } from './layout';
import type { MenuName } from './menus';
import { readStored } from './storage';
import type { ToolboxRequest } from './toolboxTabs';

/** The dialogs that are open, each with what it was opened with. */
export type OpenDialogs = { readonly [K in DialogKind]?: DialogArgs[K] };

export interface WorkspaceState {
  /** The chart windows in tab order. */
  wins: readonly ChartWindow[];
  /** The stored active id; it may match no window, and then the first window is the active one. */
  activeId: string;
  tileMode: boolean;
  layout: Layout;
  /** Not stored: every run starts windowed. */
  fullScreen: boolean;
  openMenu: MenuName | null;
  newChartOpen: boolean;
  tool: DrawingTool;
  soundOn: boolean;
  /** The three chart settings that every chart window shares. */
  cfg: ChartConfig;
  indicators: readonly IndicatorInstance[];
  chartScripts: readonly ChartScript[];
  /** The Toolbox's last request; kept, so the tab comes back whenever the Toolbox is shown again. */
  toolboxRequest: ToolboxRequest | null;
  /** Grows when the Navigator's script lists may have changed, which makes it load them again. */
  navVersion: number;
  dialogs: OpenDialogs;
}


/** The state of a window that opens now: stored settings where readable, defaults for the rest. */
export function loadWorkspace(): WorkspaceState {
  return {
    wins: loadChartWindows({ wins: readStored(WINS_KEY), tf: readStored(TF_KEY), charts: readStored(CHARTS_KEY) }),
    activeId: readStored(WIN_ACTIVE_KEY) ?? '',
    tileMode: readStored(TILE_KEY) !== '0',
    layout: parseLayout(readStored(LAYOUT_KEY)),
    fullScreen: false,
    openMenu: null,
    newChartOpen: false,
    tool: 'cursor',
    soundOn: soundEnabled(),
    cfg: parseChartConfig(readStored(CHART_CFG_KEY)),
    indicators: parseIndicators(readStored(INDICATORS_KEY), DEFAULT_INDICATORS),
    chartScripts: parseChartScripts(readStored(CHART_SCRIPTS_KEY)),
    toolboxRequest: null,
    navVersion: 0,
    dialogs: {},
  };
}
