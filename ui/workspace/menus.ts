// The seven menus of the menu bar, drawn from the command table with the terminal's current state, so ticks
// always match it. A label is the entry's text, optionally a TAB and a shortcut hint; a ticked entry begins
// with "✓ ".

import { TIMEFRAMES } from '../chart/constants';
import { command, type CommandActions, type CommandId, type CommandState } from './commands';

export const MENU_NAMES = ['File', 'View', 'Insert', 'Charts', 'Tools', 'Window', 'Help'] as const;
export type MenuName = (typeof MENU_NAMES)[number];

export interface MenuItem {
  label: string;
  run: () => void;
}

export type Menus = Record<MenuName, MenuItem[]>;

/** Entries that depend on the state (one per indicator, script, timeframe or window). */
type MenuEntries = (s: CommandState, a: CommandActions) => MenuItem[];

/** A menu row: a command of the table, or a group of entries built from the state. */
export type MenuRow = CommandId | MenuEntries;

/** The indicators the Insert menu offers, in registry order. */
export const INSERT_MENU_INDICATOR_IDS: readonly string[] = ['ma', 'bands', 'sar', 'rsi', 'macd', 'stoch'];

export function insertMenuIndicators<T extends { id: string; name: string }>(registry: readonly T[]): T[] {
  return registry.filter((d) => INSERT_MENU_INDICATOR_IDS.includes(d.id));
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

export const MENUS: Readonly<Record<MenuName, readonly MenuRow[]>> = {
  File: ['newChart', 'login', 'newOrder', 'changePassword', 'logout'],
  View: [
    'darkTheme',
    'lightTheme',
    'toggleMarketWatch',
    'toggleNavigator',
    'toggleToolbox',
    'toggleFullScreen',
    'resetLayout',
    'showExperts',
    'showJournal',
  ],
  Insert: [
    'indicatorsList',
    (s, a) => s.indicators.map((d) => item(`${d.name}…`, () => a.openNewIndicator(d.id))),
    'insertScript',
    'insertHLine',
    'insertVLine',
    'insertTrend',
    'insertFibo',
    'insertText',
    (s, a) => s.chartScripts.map((sc) => item(`✕ Remove ${sc.name}`, () => a.removeChartScript(sc.key))),
  ],
  Charts: [
    'barChart',
    'candles',
    'lineChart',
    'toggleGrid',
    'toggleVolumes',
    'autoScroll',
    'chartShift',
    'tradeLevels',
    'chartProperties',
    'zoomIn',
    'zoomOut',
    (s, a) => TIMEFRAMES.map((tf) => item(tf, () => a.setTimeframe(tf), '', tf === s.activeTf)),
  ],
  Tools: ['scriptEditor', 'strategyTester', 'copyTrading', 'changePassword', 'tradeSounds'],
  Window: [
    'tileWindows',
    'maximizeChart',
    'newChart',
    'toggleFullScreen',
    'chartOnly',
    'showAllPanels',
    (s, a) => s.windows.map((w) => item(`${w.symbol},${w.tf}`, () => a.activateWindow(w), '', w.id === s.activeId)),
  ],
  // The server line only informs; its click just closes the menu.
  Help: [(s) => [item(`Server: ${s.serverName}`, () => {})]],
};

function menuItems(rows: readonly MenuRow[], s: CommandState, a: CommandActions): MenuItem[] {
  return rows.flatMap((row) => {
    if (typeof row === 'function') return row(s, a);
    const c = command(row);
    const enabled = c.enabled?.(s) ?? true;
    const run = () => {
      if (enabled) c.run(a);
    };
    return [item(c.label, run, c.hint, c.ticked?.(s) ?? false)];
  });
}

export function buildMenus(s: CommandState, a: CommandActions): Menus {
  return Object.fromEntries(MENU_NAMES.map((name) => [name, menuItems(MENUS[name], s, a)])) as Menus;
}
