// The terminal window's commands as one table: what each is called in the menus, its shortcut and its toolbar
// tool, when it is ticked or enabled, and what it runs. The menus (menus.ts), the toolbar (toolbarTable.ts) and
// the keyboard (keyboard.ts) are drawn from it; a new command is one row here plus its id where it shows.

import type { ChartConfig, ChartType, Timeframe } from '../chart/constants';
import type { DrawingTool } from '../chart/drawingTools';
import type { Theme, ChartScript } from '../session/types';
import type { ChartWindow } from './chartWindows';
import type { Layout } from './layout';
import type { ToolboxTab } from './toolboxTabs';

/** What the ticks, marks and enabled states are read from. */
export interface CommandState {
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
  /** The indicators the Insert menu offers. */
  indicators: readonly { id: string; name: string }[];
  serverName: string;
  tool: DrawingTool;
  /** A read-only session, or none. */
  readOnly: boolean;
}

/** Everything a command can do; commandActions.ts wires it to the workspace writers. */
export interface CommandActions {
  openNewChartList(): void;
  toggleNewChartList(): void;
  openLogin(): void;
  openOrder(): void;
  openChangePassword(): void;
  logout(): void;
  setTheme(theme: Theme): void;
  toggleLayout(key: 'mw' | 'nav' | 'tb'): void;
  setPanels(shown: boolean): void;
  resetLayout(): void;
  toggleFullScreen(): void;
  leaveFullScreen(): void;
  requestToolboxTab(tab: ToolboxTab): void;
  openIndicatorList(): void;
  openNewIndicator(id: string): void;
  openScriptEditor(): void;
  setTool(tool: DrawingTool): void;
  pickTool(tool: DrawingTool): void;
  removeChartScript(key: string): void;
  setChartType(type: ChartType): void;
  toggleCfg(key: 'grid' | 'volumes' | 'autoscroll' | 'shift' | 'levels'): void;
  openChartProperties(): void;
  zoom(factor: number): void;
  setTimeframe(tf: Timeframe): void;
  openCopyTrading(): void;
  toggleSound(): void;
  setTileMode(on: boolean): void;
  toggleTile(): void;
  activateWindow(win: ChartWindow): void;
  saveChartPicture(): void;
}

/** A key that runs the command. */
export interface CommandKey {
  /** The key, lower case for letters. */
  key: string;
  modifier?: 'ctrl' | 'alt';
  /** Also acts while typing in an input, text area or select. */
  inFields: boolean;
  /** Acts only in full-screen mode. */
  onlyFullScreen?: boolean;
  preventDefault: boolean;
}

export interface ToolButton {
  icon: string;
  /** The tooltip. */
  title: string;
  /** A labelled button: the text beside the icon, shown when the row has room for it. */
  text?: string;
  className?: string;
}

export interface Command {
  /** The menu entry's text; empty for a command no menu shows. */
  label: string;
  /** The shortcut hint at the right of the menu entry. */
  hint?: string;
  keys?: CommandKey;
  tool?: ToolButton;
  /** The menu's tick and the tool's "on" mark. */
  ticked?: (s: CommandState) => boolean;
  /** A disabled command's tool is greyed and its key does nothing. */
  enabled?: (s: CommandState) => boolean;
  run: (a: CommandActions) => void;
}

const key = (k: string, modifier: 'ctrl' | 'alt' | undefined, inFields: boolean): CommandKey => ({
  key: k,
  ...(modifier ? { modifier } : {}),
  inFields,
  preventDefault: true,
});

const drawingTool = (tool: DrawingTool, title: string): Command => ({
  label: '',
  tool: { icon: tool, title },
  ticked: (s) => s.tool === tool,
  run: (a) => a.pickTool(tool),
});

const insertTool = (label: string, tool: DrawingTool): Command => ({ label, run: (a) => a.setTool(tool) });

export const COMMANDS = {
  // File
  newChart: { label: 'New Chart', run: (a) => a.openNewChartList() },
  login: { label: 'Login to Trade Account…', run: (a) => a.openLogin() },
  newOrder: { label: 'New Order', hint: 'F9', keys: key('f9', undefined, true), run: (a) => a.openOrder() },
  changePassword: { label: 'Change Password…', run: (a) => a.openChangePassword() },
  logout: { label: 'Log out', run: (a) => a.logout() },
  // View
  darkTheme: { label: 'Dark theme', ticked: (s) => s.theme === 'dark', run: (a) => a.setTheme('dark') },
  lightTheme: { label: 'Light theme', ticked: (s) => s.theme === 'light', run: (a) => a.setTheme('light') },
  toggleMarketWatch: {
    label: 'Market Watch',
    hint: 'Ctrl+M',
    keys: key('m', 'ctrl', false),
    tool: { icon: 'marketwatch', title: 'Market Watch (Ctrl+M)' },
    ticked: (s) => s.layout.mw,
    run: (a) => a.toggleLayout('mw'),
  },
  toggleNavigator: {
    label: 'Navigator',
    hint: 'Ctrl+N',
    keys: key('n', 'ctrl', false),
    tool: { icon: 'navigator', title: 'Navigator (Ctrl+N)' },
    ticked: (s) => s.layout.nav,
    run: (a) => a.toggleLayout('nav'),
  },
  toggleToolbox: {
    label: 'Toolbox',
    hint: 'Ctrl+T',
    keys: key('t', 'ctrl', false),
    tool: { icon: 'toolbox', title: 'Toolbox (Ctrl+T)' },
    ticked: (s) => s.layout.tb,
    run: (a) => a.toggleLayout('tb'),
  },
  toggleFullScreen: {
    label: 'Full Screen',
    hint: 'F11',
    keys: key('f11', undefined, true),
    tool: { icon: 'full', title: 'Full Screen (F11)' },
    ticked: (s) => s.fullScreen,
    run: (a) => a.toggleFullScreen(),
  },
  // Escape only ever leaves full screen: it must never switch the mode on.
  leaveFullScreen: {
    label: '',
    keys: { key: 'escape', inFields: true, onlyFullScreen: true, preventDefault: false },
    run: (a) => a.leaveFullScreen(),
  },
  resetLayout: { label: 'Reset layout', run: (a) => a.resetLayout() },
  showExperts: { label: 'Experts', run: (a) => a.requestToolboxTab('Experts') },
  showJournal: { label: 'Journal', run: (a) => a.requestToolboxTab('Journal') },
  // Insert
  indicatorsList: {
    label: 'Indicators List…',
    hint: 'Ctrl+I',
    keys: key('i', 'ctrl', true),
    tool: { icon: 'indicators', title: 'Indicators List (Ctrl+I)' },
    run: (a) => a.openIndicatorList(),
  },
  insertScript: { label: 'Indicator / Script (Pine)…', run: (a) => a.openScriptEditor() },
  insertHLine: insertTool('Horizontal Line', 'hline'),
  insertVLine: insertTool('Vertical Line', 'vline'),
  insertTrend: insertTool('Trend Line', 'trend'),
  insertFibo: insertTool('Fibonacci Retracement', 'fibo'),
  insertText: insertTool('Text', 'text'),
  // Charts
  barChart: {
    label: 'Bar Chart',
    hint: 'Alt+1',
    keys: key('1', 'alt', true),
    tool: { icon: 'bars', title: 'Bar Chart (Alt+1)' },
    ticked: (s) => s.cfg.type === 'bars',
    run: (a) => a.setChartType('bars'),
  },
  candles: {
    label: 'Candlesticks',
    hint: 'Alt+2',
    keys: key('2', 'alt', true),
    tool: { icon: 'candles', title: 'Candlesticks (Alt+2)' },
    ticked: (s) => s.cfg.type === 'candles',
    run: (a) => a.setChartType('candles'),
  },
  lineChart: {
    label: 'Line Chart',
    hint: 'Alt+3',
    keys: key('3', 'alt', true),
    tool: { icon: 'line', title: 'Line Chart (Alt+3)' },
    ticked: (s) => s.cfg.type === 'line',
    run: (a) => a.setChartType('line'),
  },
  toggleGrid: { label: 'Grid', hint: 'Ctrl+G', keys: key('g', 'ctrl', false), ticked: (s) => s.cfg.grid, run: (a) => a.toggleCfg('grid') },
  toggleVolumes: {
    label: 'Tick Volumes',
    hint: 'Ctrl+L',
    keys: key('l', 'ctrl', false),
    ticked: (s) => s.cfg.volumes,
    run: (a) => a.toggleCfg('volumes'),
  },
  autoScroll: {
    label: 'Auto Scroll',
    tool: { icon: 'autoscroll', title: 'Auto Scroll' },
    ticked: (s) => s.cfg.autoscroll,
    run: (a) => a.toggleCfg('autoscroll'),
  },
  chartShift: {
    label: 'Chart Shift',
    tool: { icon: 'shift', title: 'Chart Shift' },
    ticked: (s) => s.cfg.shift,
    run: (a) => a.toggleCfg('shift'),
  },
  tradeLevels: { label: 'Trade Levels', ticked: (s) => s.cfg.levels, run: (a) => a.toggleCfg('levels') },
  chartProperties: {
    label: 'Properties…',
    hint: 'F8',
    keys: key('f8', undefined, true),
    tool: { icon: 'props', title: 'Chart Properties (F8)' },
    run: (a) => a.openChartProperties(),
  },
  zoomIn: { label: 'Zoom In', hint: '+', tool: { icon: 'zoomin', title: 'Zoom In (+)' }, run: (a) => a.zoom(1.25) },
  zoomOut: { label: 'Zoom Out', hint: '−', tool: { icon: 'zoomout', title: 'Zoom Out (−)' }, run: (a) => a.zoom(0.8) },
  // Tools
  scriptEditor: {
    label: 'Script Editor (Pine)…',
    tool: { icon: 'ide', title: 'Script editor (Pine)' },
    run: (a) => a.openScriptEditor(),
  },
  strategyTester: { label: 'Strategy Tester…', run: (a) => a.openScriptEditor() },
  copyTrading: {
    label: 'Copy Trading…',
    tool: { icon: 'copy', text: ' Copy Trading', title: 'Copy Trading' },
    run: (a) => a.openCopyTrading(),
  },
  tradeSounds: { label: 'Trade sounds', ticked: (s) => s.soundOn, run: (a) => a.toggleSound() },
  // Window
  tileWindows: { label: 'Tile Windows', hint: 'Alt+R', ticked: (s) => s.tileMode, run: (a) => a.setTileMode(true) },
  maximizeChart: { label: 'Maximize Active Chart', ticked: (s) => !s.tileMode, run: (a) => a.setTileMode(false) },
  chartOnly: { label: 'Chart only (hide panels)', run: (a) => a.setPanels(false) },
  showAllPanels: { label: 'Show all panels', run: (a) => a.setPanels(true) },
  // Toolbar and keyboard only
  newChartList: { label: '', tool: { icon: 'newchart', title: 'New Chart' }, run: (a) => a.toggleNewChartList() },
  algoTrading: {
    label: '',
    tool: { icon: 'algo', text: ' Algo Trading', title: 'Pine Script editor, strategy tester and bots', className: 'algo' },
    run: (a) => a.openScriptEditor(),
  },
  // The toolbar's button is for sessions that may trade; F9 and the File menu open the ticket for any session.
  newOrderButton: {
    label: '',
    tool: { icon: 'order', text: ' New Order', title: 'New Order (F9)' },
    enabled: (s) => !s.readOnly,
    run: (a) => a.openOrder(),
  },
  toggleTile: {
    label: '',
    keys: key('r', 'alt', true),
    tool: { icon: 'tile', title: 'Tile Windows (Alt+R)' },
    ticked: (s) => s.tileMode,
    run: (a) => a.toggleTile(),
  },
  savePicture: { label: '', tool: { icon: 'screenshot', title: 'Save chart as picture' }, run: (a) => a.saveChartPicture() },
  drawCursor: drawingTool('cursor', 'Cursor'),
  drawCross: drawingTool('cross', 'Crosshair — drag to measure bars / points / price'),
  drawVLine: drawingTool('vline', 'Vertical Line'),
  drawHLine: drawingTool('hline', 'Horizontal Line'),
  drawTrend: drawingTool('trend', 'Trend Line — drag on the chart'),
  drawFibo: drawingTool('fibo', 'Fibonacci Retracement — drag on the chart'),
  drawText: drawingTool('text', 'Text'),
} satisfies Record<string, Command>;

export type CommandId = keyof typeof COMMANDS;

export function command(id: CommandId): Command {
  return COMMANDS[id];
}

export function isEnabled(id: CommandId, s: CommandState): boolean {
  return command(id).enabled?.(s) ?? true;
}
