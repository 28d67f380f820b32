// The writers of the workspace state. Each builds the new lists and records it changes and hands them to
// `setWorkspace`, which also stores them; components and commands call these instead of keeping state.

import type { ChartConfig, ChartType, Timeframe } from '../chart/constants';
import { pickDrawingTool, type DrawingTool } from '../chart/drawingTools';
import { findIndicator } from '../indicators/registry';
import type { Params } from '../indicators/types';
import { addChartScript, type EditorScript } from '../scripts/editorLogic';
import { withoutKey } from '../session/instanceKeys';
import { acceptChartDrop, type NavigatorItem } from '../session/navigatorDrag';
import { loginWithSavedToken } from '../session/session';
import { setSoundEnabled } from '../session/sounds';
import { addJournal, getState, selectSymbol } from '../session/store';
import type { ChartScript, SavedAccount } from '../session/types';
import { applyIndicatorParams, type IndicatorInstance } from './chartSettings';
import {
  activeTimeframeOf,
  activeWindowOf,
  closeWindow,
  followSymbol,
  openWindow,
  setWindowTimeframe,
  type ChartWindow,
} from './chartWindows';
import type { DialogArgs, DialogKind } from './dialogArgs';
import { customIndicatorAddedLine, indicatorAddedLine } from './journalLines';
import { DEFAULT_LAYOUT, type Layout } from './layout';
import type { MenuName } from './menus';
import { navigatorActionFor } from './navigatorAction';
import type { ToolboxTab } from './toolboxTabs';
import { getWorkspace, setWorkspace } from './workspace';

/** The dialogs that share one place: opening one of them closes whichever other of them is open. */
export const SLOT_DIALOGS: readonly DialogKind[] = ['ind', 'list', 'ea', 'script'];

export type PanelKey = 'mw' | 'nav' | 'tb';
export type ChartFlag = 'grid' | 'volumes' | 'autoscroll' | 'shift' | 'levels';

// ---- chart windows ----

/** The active window's timeframe (M15 without windows). */
export function activeTimeframe(): Timeframe {
  const { wins, activeId } = getWorkspace();
  return activeTimeframeOf(wins, activeId);
}

export function activeChartWindow(): ChartWindow | undefined {
  const { wins, activeId } = getWorkspace();
  return activeWindowOf(wins, activeId);
}

/** Brings a window to the front; the selected symbol follows it. */
export function activateChartWindow(win: ChartWindow): void {
  setWorkspace({ activeId: win.id });
  if (getState().selected !== win.symbol) selectSymbol(win.symbol);
}

/** Opens a window for the symbol in the active timeframe, in front. */
export function openChartWindow(symbol: string): void {
  const { wins, opened } = openWindow(getWorkspace().wins, symbol, activeTimeframe(), Date.now());
  setWorkspace({ wins, activeId: opened.id });
  selectSymbol(opened.symbol);
}

/** Closes a window unless it is the last one; closing the active one brings up the last remaining window. */
export function closeChartWindow(id: string): void {
  const { wins, activeId } = getWorkspace();
  const result = closeWindow(wins, id, activeWindowOf(wins, activeId)?.id ?? '');
  if (!result) return;
  setWorkspace({ wins: result.wins });
  if (result.activate) activateChartWindow(result.activate);
}

export function setChartTimeframe(id: string, tf: Timeframe): void {
  setWorkspace({ wins: setWindowTimeframe(getWorkspace().wins, id, tf) });
}

export function setActiveTimeframe(tf: Timeframe): void {
  const win = activeChartWindow();
  if (win) setChartTimeframe(win.id, tf);
}

/** A newly selected symbol brings up a window showing it, or opens one. */
export function followSelection(symbol: string): void {
  const { wins, activeId } = getWorkspace();
  const follow = followSymbol(wins, activeWindowOf(wins, activeId)?.id ?? '', symbol);
  if (follow.kind === 'activate') setWorkspace({ activeId: follow.win.id });
  else if (follow.kind === 'open') {
    const { wins: next, opened } = openWindow(wins, symbol, activeTimeframe(), Date.now());
    setWorkspace({ wins: next, activeId: opened.id });
  }
}

export function setTileMode(on: boolean): void {
  setWorkspace({ tileMode: on });
}

export function toggleTileMode(): void {
  setTileMode(!getWorkspace().tileMode);
}

/** Shows the window alone, in front. */
export function maximiseChartWindow(win: ChartWindow): void {
  activateChartWindow(win);
  setTileMode(false);
}

// ---- layout and window modes ----

export function setLayout(partial: Partial<Layout>): void {
  setWorkspace({ layout: { ...getWorkspace().layout, ...partial } });
}

export function toggleLayout(key: PanelKey): void {
  setLayout({ [key]: !getWorkspace().layout[key] });
}

export function setPanels(shown: boolean): void {
  setLayout({ mw: shown, nav: shown, tb: shown });
}

export function resetLayout(): void {
  setLayout({ ...DEFAULT_LAYOUT });
}

export function setFullScreenFlag(on: boolean): void {
  setWorkspace({ fullScreen: on });
}

export function setNewChartOpen(open: boolean): void {
  setWorkspace({ newChartOpen: open });
}

export function setOpenMenu(name: MenuName | null): void {
  setWorkspace({ openMenu: name });
}

/** A click in the window that nothing stopped closes the open menu and the New Chart list. */
export function closeMenus(): void {
  const { openMenu, newChartOpen } = getWorkspace();
  if (openMenu !== null || newChartOpen) setWorkspace({ openMenu: null, newChartOpen: false });
}

export function toggleSound(): void {
  const on = !getWorkspace().soundOn;
  setSoundEnabled(on);
  setWorkspace({ soundOn: on });
}

export function requestToolboxTab(tab: ToolboxTab): void {
  setWorkspace({ toolboxRequest: { tab, n: Date.now() } });
  setLayout({ tb: true });
}

/** Makes the Navigator load its script lists again. */
export function refreshNavigator(): void {
  setWorkspace({ navVersion: getWorkspace().navVersion + 1 });
}

// ---- shared chart settings ----

export function setCfg(cfg: ChartConfig): void {
  setWorkspace({ cfg });
}

export function toggleCfg(key: ChartFlag): void {
  const { cfg } = getWorkspace();
  setCfg({ ...cfg, [key]: !cfg[key] });
}

export function setChartType(type: ChartType): void {
  setCfg({ ...getWorkspace().cfg, type });
}

export function setTool(tool: DrawingTool): void {
  setWorkspace({ tool });
}

/** A toolbar click on a drawing tool: the same tool again returns to the cursor. */
export function pickTool(tool: DrawingTool): void {
  setTool(pickDrawingTool(getWorkspace().tool, tool));
}

/** The parameters dialog's OK: edits the instance, or adds a new one and tells the journal. */
export function applyIndicator(ind: IndicatorInstance | { id: string }, params: Params): void {
  const { list, added } = applyIndicatorParams(getWorkspace().indicators, ind, params);
  setWorkspace({ indicators: list });
  if (added) addJournal(indicatorAddedLine(findIndicator(added.id)?.name ?? added.id, getState().selected, activeTimeframe()));
}

export function removeIndicator(key: string): void {
  setWorkspace({ indicators: withoutKey(getWorkspace().indicators, key) });
}

export function setChartScripts(list: readonly ChartScript[]): void {
  setWorkspace({ chartScripts: list });
}

export function removeChartScript(key: string): void {
  setChartScripts(withoutKey(getWorkspace().chartScripts, key));
}

// ---- dialogs ----

export function openDialog<K extends DialogKind>(kind: K, args: DialogArgs[K]): void {
  const open = { ...getWorkspace().dialogs };
  if (SLOT_DIALOGS.includes(kind)) for (const other of SLOT_DIALOGS) delete open[other];
  setWorkspace({ dialogs: { ...open, [kind]: args } });
}

export function closeDialog(kind: DialogKind): void {
  const { dialogs } = getWorkspace();
  if (!(kind in dialogs)) return;
  const open = { ...dialogs };
  delete open[kind];
  setWorkspace({ dialogs: open });
}

export function openScriptEditor(initial?: EditorScript): void {
  openDialog('scriptEditor', initial ? { initial } : {});
}

/** The order ticket, for the selected symbol unless another is given. */
export function openOrder(symbol: string = getState().selected): void {
  openDialog('order', { symbol });
}

/**
 * The Navigator's account entries: a saved account logs in with its stored token, and opens the login dialog
 * with its number when the token no longer works; a text opens the login dialog with that prefill.
 */
export function openAccount(account: SavedAccount | string): void {
  if (typeof account === 'string') {
    openDialog('login', { prefill: account });
    return;
  }
  void loginWithSavedToken(account).then((ok) => {
    if (!ok) openDialog('login', { prefill: account.accountNo });
  });
}

/** What a double-clicked Navigator item, or one dropped on a chart, does. */
export function handleNavigatorAction(item: NavigatorItem): void {
  const action = navigatorActionFor(item);
  switch (action.kind) {
    case 'newIndicator':
      openDialog('ind', { ind: { id: action.id } });
      break;
    case 'tradeScript':
      openDialog('script', { id: action.id });
      break;
    case 'newScript':
      openScriptEditor();
      break;
    case 'expert':
      openDialog('ea', { ea: action.item });
      break;
    case 'chartScript':
      setChartScripts(addChartScript(getWorkspace().chartScripts, { key: action.key, name: action.name, source: action.source, inputs: {} }));
      addJournal(customIndicatorAddedLine(action.name, getState().selected, activeTimeframe()));
      break;
  }
}

/** A drop on a chart acts only for an item that this page's Navigator is dragging. */
export function handleChartDrop(text: string): void {
  const item = acceptChartDrop(text);
  if (item) handleNavigatorAction(item);
}
