// The toolbar as a table walked by the component, drawn from the command table: left to right, each tool with
// its icon, tooltip, action and mark; the timeframe buttons and the brand close the row.

import { command, type CommandActions, type CommandId, type CommandState } from './commands';

export type ToolbarState = CommandState;
export type ToolbarActions = CommandActions;

export type ToolbarEntry =
  | {
      kind: 'tool';
      id: CommandId;
      icon: string;
      title: string;
      run: (a: ToolbarActions) => void;
      on?: (s: ToolbarState) => boolean;
      disabled?: (s: ToolbarState) => boolean;
    }
  | {
      kind: 'button';
      id: CommandId;
      icon: string;
      /** Shown beside the icon while the row has room; the tooltip always names the button. */
      text: string;
      title: string;
      className?: string;
      run: (a: ToolbarActions) => void;
      disabled?: (s: ToolbarState) => boolean;
    }
  | { kind: 'sep' }
  | { kind: 'timeframes' };

export type ToolbarRow = CommandId | 'sep' | 'timeframes';

export const TOOLBAR_ROWS: readonly ToolbarRow[] = [
  'newChartList',
  'toggleMarketWatch',
  'toggleNavigator',
  'toggleToolbox',
  'sep',
  'scriptEditor',
  'algoTrading',
  'newOrderButton',
  'copyTrading',
  'sep',
  'barChart',
  'candles',
  'lineChart',
  'zoomIn',
  'zoomOut',
  'toggleTile',
  'autoScroll',
  'chartShift',
  'indicatorsList',
  'chartProperties',
  'savePicture',
  'sep',
  'drawCursor',
  'drawCross',
  'drawVLine',
  'drawHLine',
  'drawTrend',
  'drawFibo',
  'drawText',
  'sep',
  'timeframes',
  'toggleFullScreen',
];

function toolbarEntry(row: ToolbarRow): ToolbarEntry {
  if (row === 'sep' || row === 'timeframes') return { kind: row };
  const c = command(row);
  const tool = c.tool;
  if (!tool) throw new Error(`command ${row} has no toolbar tool`);
  const disabled = c.enabled ? (s: ToolbarState) => !(c.enabled?.(s) ?? true) : undefined;
  const common = { id: row, icon: tool.icon, title: tool.title, run: c.run, ...(disabled ? { disabled } : {}) };
  if (tool.text !== undefined) return { kind: 'button', ...common, text: tool.text, ...(tool.className ? { className: tool.className } : {}) };
  return { kind: 'tool', ...common, ...(c.ticked ? { on: c.ticked } : {}) };
}

export const TOOLBAR: readonly ToolbarEntry[] = TOOLBAR_ROWS.map(toolbarEntry);
