// The toolbar as a table walked by the component: every tool with its icon, tooltip, action and mark.

import type { ChartConfig, ChartType } from '../chart/constants';
import type { Layout } from './layout';

export const DRAWING_TOOLS = ['cursor', 'cross', 'vline', 'hline', 'trend', 'fibo', 'text'] as const;
export type DrawingTool = (typeof DRAWING_TOOLS)[number];

/** A click on the current tool (other than the cursor) returns to the cursor; any other click picks the tool. */
export function pickDrawingTool(current: DrawingTool, clicked: DrawingTool): DrawingTool {
  return clicked === current && clicked !== 'cursor' ? 'cursor' : clicked;
}

export interface ToolbarState {
  layout: Layout;
  cfg: ChartConfig;
  tileMode: boolean;
  tool: DrawingTool;
  readOnly: boolean;
}

export interface ToolbarActions {
  toggleNewChartList(): void;
  toggleLayout(key: 'mw' | 'nav' | 'tb'): void;
  openScriptEditor(): void;
  openOrder(): void;
  openCopyTrading(): void;
  setChartType(type: ChartType): void;
  zoom(factor: number): void;
  toggleTile(): void;
  toggleCfg(key: 'autoscroll' | 'shift'): void;
  openIndicatorList(): void;
  openChartProperties(): void;
  saveChartPicture(): void;
  pickTool(tool: DrawingTool): void;
}

export type ToolbarEntry =
  | { kind: 'tool'; icon: string; title: string; run: (a: ToolbarActions) => void; on?: (s: ToolbarState) => boolean }
  | {
      kind: 'button';
      icon: string;
      text: string;
      title: string;
      className?: string;
      run: (a: ToolbarActions) => void;
      disabled?: (s: ToolbarState) => boolean;
    }
  | { kind: 'sep' }
  | { kind: 'timeframes' }
  | { kind: 'fullscreen' };

const drawingTool = (tool: DrawingTool, title: string): ToolbarEntry => ({
  kind: 'tool',
  icon: tool,
  title,
  run: (a) => a.pickTool(tool),
  on: (s) => s.tool === tool,
});

/** Left to right; the timeframe buttons, the full-screen tool and the brand close the row. */
export const TOOLBAR: readonly ToolbarEntry[] = [
  { kind: 'tool', icon: 'newchart', title: 'New Chart', run: (a) => a.toggleNewChartList() },
  { kind: 'tool', icon: 'marketwatch', title: 'Market Watch (Ctrl+M)', run: (a) => a.toggleLayout('mw'), on: (s) => s.layout.mw },
  { kind: 'tool', icon: 'navigator', title: 'Navigator (Ctrl+N)', run: (a) => a.toggleLayout('nav'), on: (s) => s.layout.nav },
  { kind: 'tool', icon: 'toolbox', title: 'Toolbox (Ctrl+T)', run: (a) => a.toggleLayout('tb'), on: (s) => s.layout.tb },
  { kind: 'sep' },
  { kind: 'tool', icon: 'ide', title: 'Script editor (Pine)', run: (a) => a.openScriptEditor() },
  {
    kind: 'button',
    icon: 'algo',
    text: ' Algo Trading',
    title: 'Pine Script editor, strategy tester and bots',
    className: 'algo',
    run: (a) => a.openScriptEditor(),
  },
  {
    kind: 'button',
    icon: 'order',
    text: ' New Order',
    title: 'New Order (F9)',
    run: (a) => a.openOrder(),
    disabled: (s) => s.readOnly,
  },
  { kind: 'button', icon: 'copy', text: ' Copy Trading', title: 'Copy Trading', run: (a) => a.openCopyTrading() },
  { kind: 'sep' },
  { kind: 'tool', icon: 'bars', title: 'Bar Chart (Alt+1)', run: (a) => a.setChartType('bars'), on: (s) => s.cfg.type === 'bars' },
  { kind: 'tool', icon: 'candles', title: 'Candlesticks (Alt+2)', run: (a) => a.setChartType('candles'), on: (s) => s.cfg.type === 'candles' },
  { kind: 'tool', icon: 'line', title: 'Line Chart (Alt+3)', run: (a) => a.setChartType('line'), on: (s) => s.cfg.type === 'line' },
  { kind: 'tool', icon: 'zoomin', title: 'Zoom In (+)', run: (a) => a.zoom(1.25) },
  { kind: 'tool', icon: 'zoomout', title: 'Zoom Out (−)', run: (a) => a.zoom(0.8) },
  { kind: 'tool', icon: 'tile', title: 'Tile Windows (Alt+R)', run: (a) => a.toggleTile(), on: (s) => s.tileMode },
  { kind: 'tool', icon: 'autoscroll', title: 'Auto Scroll', run: (a) => a.toggleCfg('autoscroll'), on: (s) => s.cfg.autoscroll },
  { kind: 'tool', icon: 'shift', title: 'Chart Shift', run: (a) => a.toggleCfg('shift'), on: (s) => s.cfg.shift },
  { kind: 'tool', icon: 'indicators', title: 'Indicators List (Ctrl+I)', run: (a) => a.openIndicatorList() },
  { kind: 'tool', icon: 'props', title: 'Chart Properties (F8)', run: (a) => a.openChartProperties() },
  { kind: 'tool', icon: 'screenshot', title: 'Save chart as picture', run: (a) => a.saveChartPicture() },
  { kind: 'sep' },
  drawingTool('cursor', 'Cursor'),
  drawingTool('cross', 'Crosshair — drag to measure bars / points / price'),
  drawingTool('vline', 'Vertical Line'),
  drawingTool('hline', 'Horizontal Line'),
  drawingTool('trend', 'Trend Line — drag on the chart'),
  drawingTool('fibo', 'Fibonacci Retracement — drag on the chart'),
  drawingTool('text', 'Text'),
  { kind: 'sep' },
  { kind: 'timeframes' },
  { kind: 'fullscreen' },
];

export const FULL_SCREEN_TOOL = { icon: 'full', title: 'Full Screen (F11)' } as const;
