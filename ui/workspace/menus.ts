// The seven menus of the menu bar as tables built from the terminal's current state, so ticks always match it.
// A label is the entry's text, optionally a TAB and a shortcut hint; a ticked entry begins with "✓ ".

import { TIMEFRAMES, type ChartConfig, type ChartType, type Timeframe } from '../chart/constants';
import type { Theme } from '../session/types';
import type { ChartScript } from './chartSettings';
import type { ChartWindow } from './chartWindows';
import type { DrawingTool } from './toolbar';
import type { Layout } from './layout';

export const MENU_NAMES = ['File', 'View', 'Insert', 'Charts', 'Tools', 'Window', 'Help'] as const;
export type MenuName = (typeof MENU_NAMES)[number];

export interface MenuItem {
  label: string;
  run: () => void;
}

export type Menus = Record<MenuName, MenuItem[]>;

/** The indicators the Insert menu offers, in registry order. */
export const INSERT_MENU_INDICATOR_IDS: readonly string[] = ['ma', 'bands', 'sar', 'rsi', 'macd', 'stoch'];

export function insertMenuIndicators<T extends { id: string; name: string }>(registry: readonly T[]): T[] {
  return registry.filter((d) => INSERT_MENU_INDICATOR_IDS.includes(d.id));
}

export interface MenuState {
  theme: Theme;
  layout: Layout;
  fullScreen: boolean;
  cfg: ChartConfig;
  tileMode: boolean;
  soundOn: boolean;
  windows: readonly ChartWindow[];
  /** The id of the window that is shown as active (the first when the stored id matches none). */
  activeId: string;
  activeTf: Timeframe;
  chartScripts: readonly ChartScript[];
  indicators: readonly { id: string; name: string }[];
  serverName: string;
}

export interface MenuActions {
  openNewChartList(): void;
  openLogin(): void;
  openOrder(): void;
  openChangePassword(): void;
  logout(): void;
  setTheme(theme: Theme): void;
  toggleLayout(key: 'mw' | 'nav' | 'tb'): void;
  setPanels(shown: boolean): void;
  resetLayout(): void;
  toggleFullScreen(): void;
  requestToolboxTab(tab: string): void;
  openIndicatorList(): void;
  openNewIndicator(id: string): void;
  openScriptEditor(): void;
  setTool(tool: DrawingTool): void;
  removeChartScript(key: string): void;
  setChartType(type: ChartType): void;
  toggleCfg(key: 'grid' | 'volumes' | 'autoscroll' | 'shift' | 'levels'): void;
  openChartProperties(): void;
  zoom(factor: number): void;
  setTimeframe(tf: Timeframe): void;
  openCopyTrading(): void;
  toggleSound(): void;
  setTileMode(on: boolean): void;
  activateWindow(win: ChartWindow): void;
}

/** Builds a label from the entry's text, its hint and whether it is ticked. */
export function menuLabel(text: string, hint = '', ticked = false): string {
  return (ticked ? '✓ ' : '') + text + (hint ? '\t' + hint : '');
}

/** The two parts a menu entry shows: the text left, the hint right (empty without one). */
export function splitLabel(label: string): { text: string; hint: string } {
  const tab = label.indexOf('\t');
  return tab < 0 ? { text: label, hint: '' } : { text: label.slice(0, tab), hint: label.slice(tab + 1) };
}

const item = (text: string, run: () => void, hint = '', ticked = false): MenuItem => ({
  label: menuLabel(text, hint, ticked),
  run,
});

export function buildMenus(s: MenuState, a: MenuActions): Menus {
  const { layout, cfg } = s;
  return {
    File: [
      item('New Chart', a.openNewChartList),
      item('Login to Trade Account…', a.openLogin),
      item('New Order', a.openOrder, 'F9'),
      item('Change Password…', a.openChangePassword),
      item('Log out', a.logout),
    ],
    View: [
      item('Dark theme', () => a.setTheme('dark'), '', s.theme === 'dark'),
      item('Light theme', () => a.setTheme('light'), '', s.theme === 'light'),
      item('Market Watch', () => a.toggleLayout('mw'), 'Ctrl+M', layout.mw),
      item('Navigator', () => a.toggleLayout('nav'), 'Ctrl+N', layout.nav),
      item('Toolbox', () => a.toggleLayout('tb'), 'Ctrl+T', layout.tb),
      item('Full Screen', a.toggleFullScreen, 'F11', s.fullScreen),
      item('Reset layout', a.resetLayout),
      item('Experts', () => a.requestToolboxTab('Experts')),
      item('Journal', () => a.requestToolboxTab('Journal')),
    ],
    Insert: [
      item('Indicators List…', a.openIndicatorList, 'Ctrl+I'),
      ...s.indicators.map((d) => item(`${d.name}…`, () => a.openNewIndicator(d.id))),
      item('Indicator / Script (Pine)…', a.openScriptEditor),
      item('Horizontal Line', () => a.setTool('hline')),
      item('Vertical Line', () => a.setTool('vline')),
      item('Trend Line', () => a.setTool('trend')),
      item('Fibonacci Retracement', () => a.setTool('fibo')),
      item('Text', () => a.setTool('text')),
      ...s.chartScripts.map((sc) => item(`✕ Remove ${sc.name}`, () => a.removeChartScript(sc.key))),
    ],
    Charts: [
      item('Bar Chart', () => a.setChartType('bars'), 'Alt+1', cfg.type === 'bars'),
      item('Candlesticks', () => a.setChartType('candles'), 'Alt+2', cfg.type === 'candles'),
      item('Line Chart', () => a.setChartType('line'), 'Alt+3', cfg.type === 'line'),
      item('Grid', () => a.toggleCfg('grid'), 'Ctrl+G', cfg.grid),
      item('Tick Volumes', () => a.toggleCfg('volumes'), 'Ctrl+L', cfg.volumes),
      item('Auto Scroll', () => a.toggleCfg('autoscroll'), '', cfg.autoscroll),
      item('Chart Shift', () => a.toggleCfg('shift'), '', cfg.shift),
      item('Trade Levels', () => a.toggleCfg('levels'), '', cfg.levels),
      item('Properties…', a.openChartProperties, 'F8'),
      item('Zoom In', () => a.zoom(1.25), '+'),
      item('Zoom Out', () => a.zoom(0.8), '−'),
      ...TIMEFRAMES.map((tf) => item(tf, () => a.setTimeframe(tf), '', tf === s.activeTf)),
    ],
    Tools: [
      item('Script Editor (Pine)…', a.openScriptEditor),
      item('Strategy Tester…', a.openScriptEditor),
      item('Copy Trading…', a.openCopyTrading),
      item('Change Password…', a.openChangePassword),
      item('Trade sounds', a.toggleSound, '', s.soundOn),
    ],
    Window: [
      item('Tile Windows', () => a.setTileMode(true), 'Alt+R', s.tileMode),
      item('Maximize Active Chart', () => a.setTileMode(false), '', !s.tileMode),
      item('New Chart', a.openNewChartList),
      item('Full Screen', a.toggleFullScreen, 'F11', s.fullScreen),
      item('Chart only (hide panels)', () => a.setPanels(false)),
      item('Show all panels', () => a.setPanels(true)),
      ...s.windows.map((w) => item(`${w.symbol},${w.tf}`, () => a.activateWindow(w), '', w.id === s.activeId)),
    ],
    // The server line only informs; its click just closes the menu.
    Help: [item(`Server: ${s.serverName}`, () => {})],
  };
}
