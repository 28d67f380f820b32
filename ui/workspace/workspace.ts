// The workspace store, which holds the terminal window's shared state (chart windows, layout, chart settings,
// open dialogs) beside the terminal store, and the one place where its settings reach local storage: every
// write goes through `setWorkspace`, which stores each setting whose value changed.

import { createStore } from '../session/createStore';
import { CHART_CFG_KEY, CHART_SCRIPTS_KEY, INDICATORS_KEY } from './chartSettings';
import { TF_KEY, TILE_KEY, WINS_KEY, WIN_ACTIVE_KEY, activeTimeframeOf } from './chartWindows';
import { LAYOUT_KEY } from './layout';
import { writeStored } from './storage';
import { loadWorkspace, type WorkspaceState } from './workspaceState';

export interface StoredSetting {
  key: string;
  /** The part of the state the setting stores; a new value (by identity) is written. */
  value: (w: WorkspaceState) => unknown;
  text: (value: never) => string;
  /** Also written whole when the window opens, so what is stored is always in its current form. */
  writtenAtOpen: boolean;
}

const json = (value: unknown) => JSON.stringify(value);

const setting = <T>(
  key: string,
  value: (w: WorkspaceState) => T,
  text: (value: T) => string,
  writtenAtOpen: boolean,
): StoredSetting => ({ key, value, text: text as (value: never) => string, writtenAtOpen });

export const STORED_SETTINGS: readonly StoredSetting[] = [
  setting(WINS_KEY, (w) => w.wins, json, true),
  setting(TF_KEY, (w) => activeTimeframeOf(w.wins, w.activeId), String, true),
  setting(WIN_ACTIVE_KEY, (w) => w.activeId, String, false),
  setting(TILE_KEY, (w) => w.tileMode, (on) => (on ? '1' : '0'), false),
  setting(LAYOUT_KEY, (w) => w.layout, json, true),
  setting(CHART_CFG_KEY, (w) => w.cfg, json, true),
  setting(INDICATORS_KEY, (w) => w.indicators, json, true),
  setting(CHART_SCRIPTS_KEY, (w) => w.chartScripts, json, true),
];

/** The open window's state; null while no terminal window is open. */
export const workspaceStore = createStore<{ workspace: WorkspaceState | null }>({ workspace: null });

/** What is read while no window is open: the stored settings, read once until a window opens. */
let closedSnapshot: WorkspaceState | null = null;

/** The open window's workspace; while none is open, the one a window opening now would start with. */
export function getWorkspace(): WorkspaceState {
  const open = workspaceStore.getState().workspace;
  if (open) return open;
  closedSnapshot ??= loadWorkspace();
  return closedSnapshot;
}

/** Merges the given fields into the workspace and stores the settings they changed; dropped while no window is open. */
export function setWorkspace(partial: Partial<WorkspaceState>): void {
  const before = workspaceStore.getState().workspace;
  if (!before) return;
  const after: WorkspaceState = { ...before, ...partial };
  // Menus and dialogs opened by a click show in the same frame.
  workspaceStore.setStateNow({ workspace: after });
  for (const row of STORED_SETTINGS) {
    const value = row.value(after);
    if (!Object.is(value, row.value(before))) writeStored(row.key, row.text(value as never));
  }
}

/** The window opens: its state is read from storage and the settings read back are written whole. */
export function openWorkspace(): void {
  closedSnapshot = null;
  const w = loadWorkspace();
  workspaceStore.setState({ workspace: w });
  for (const row of STORED_SETTINGS) if (row.writtenAtOpen) writeStored(row.key, row.text(row.value(w) as never));
}

/** The window closes: the next one starts from storage, like a fresh page, with no dialog open. */
export function closeWorkspace(): void {
  closedSnapshot = null;
  workspaceStore.setState({ workspace: null });
}
