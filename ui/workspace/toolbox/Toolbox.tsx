import { useCallback, useEffect, useState, type CSSProperties } from 'react';
import type { EditorScript } from '../../scripts/editorLogic';
import { ErrorBoundary } from '../../session/ErrorBoundary';
import { readStored, writeStored } from '../storage';
import { parseToolboxTab, TB_TAB_KEY, TOOLBOX_TABS, type ToolboxRequest, type ToolboxTab } from '../toolboxTabs';
import { TOOLBOX_TAB_VIEWS } from '../toolboxTabViews';

export interface ToolboxProps {
  show: ToolboxRequest | null;
  style: CSSProperties;
  onClose: () => void;
  openExternal: (url: string) => Promise<void>;
  onOpenCode: (script: EditorScript) => void;
}

/**
 * The bottom panel of the terminal window: the active tab's body above the tab strip. Only the active tab is
 * mounted, so leaving a tab stops its timers and coming back loads its data afresh. The active tab is stored,
 * and a request from the terminal (View → Journal, a started expert) switches to its tab, also when the Toolbox
 * is mounted again while the terminal still holds that request.
 */
export function Toolbox({ show, style, onClose, openExternal, onOpenCode }: ToolboxProps) {
  // A request the terminal holds wins from the first render, so the stored tab is not mounted (and loaded) for nothing.
  const [active, setActive] = useState<ToolboxTab>(() => show?.tab ?? parseToolboxTab(readStored(TB_TAB_KEY)));
  const choose = useCallback((tab: ToolboxTab) => {
    setActive(tab);
    writeStored(TB_TAB_KEY, tab);
  }, []);
  useEffect(() => {
    if (show) choose(show.tab);
  }, [show, choose]);
  const TabView = TOOLBOX_TAB_VIEWS[active];
  return (
    <div className="toolbox" style={style} data-request={show?.tab}>
      <div className="toolbox-body">
        {/* Keyed by the tab: a tab that failed is mounted afresh when the user comes back to it. */}
        <ErrorBoundary key={active} name={active}>
          <TabView openExternal={openExternal} onOpenCode={onOpenCode} />
        </ErrorBoundary>
      </div>
      <div className="tabs bottom">
        <span className="tb-x" title="Close Toolbox (Ctrl+T)" onClick={onClose}>
          ×
        </span>
        {TOOLBOX_TABS.map((tab) => (
          <span key={tab} className={tab === active ? 'on' : undefined} onClick={() => choose(tab)}>
            {tab}
          </span>
        ))}
      </div>
    </div>
  );
}
