import { useMemo } from 'react';
import { API_BASE } from '../session/api';
import { PRODUCTION_API_BASE } from '../session/links';
import type { Session, Theme } from '../session/types';
import { useStore } from '../session/useStore';
import { INDICATORS } from '../indicators/registry';
import { activeWindowOf, DEFAULT_TIMEFRAME } from './chartWindows';
import type { CommandState } from './commands';
import { insertMenuIndicators } from './menus';
import { serverName } from './titleBar';
import type { WorkspaceState } from './workspaceState';
import { useWorkspace } from './useWorkspace';

const INSERT_INDICATORS = insertMenuIndicators(INDICATORS);
const SERVER_NAME_DEMO = serverName(true, API_BASE, PRODUCTION_API_BASE);
const SERVER_NAME_LIVE = serverName(false, API_BASE, PRODUCTION_API_BASE);

/** The state the commands' ticks and enabled states are read from. */
export function commandState(w: WorkspaceState, theme: Theme, session: Session | null): CommandState {
  const active = activeWindowOf(w.wins, w.activeId);
  return {
    theme,
    layout: w.layout,
    fullScreen: w.fullScreen,
    cfg: w.cfg,
    tileMode: w.tileMode,
    soundOn: w.soundOn,
    windows: w.wins,
    activeId: active?.id ?? '',
    activeTf: active?.tf ?? DEFAULT_TIMEFRAME,
    chartScripts: w.chartScripts,
    indicators: INSERT_INDICATORS,
    serverName: session?.demo ? SERVER_NAME_DEMO : SERVER_NAME_LIVE,
    tool: w.tool,
    // A missing session counts as read-only.
    readOnly: session?.readOnly ?? true,
  };
}

export function useCommandState(): CommandState {
  const workspace = useWorkspace((w) => w);
  const theme = useStore((s) => s.theme);
  const session = useStore((s) => s.session);
  return useMemo(() => commandState(workspace, theme, session), [workspace, theme, session]);
}
