import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { ErrorBoundary } from '../session/ErrorBoundary';
import { LogoMark } from '../session/Logo';
import { openExternal } from '../session/openExternal';
import { useStore } from '../session/useStore';
import { MarketWatch } from '../trading/MarketWatch';
import { ChartArea, ChartTabs } from './ChartArea';
import { activeTimeframeOf } from './chartWindows';
import { OpenDialogs } from './dialogs';
import { dragLeftWidth, dragMarketWatchShare, dragToolboxHeight, leftColumnWeights, shownToolboxHeight } from './layout';
import { MenuBar } from './MenuBar';
import { Navigator } from './Navigator';
import { NetStatus } from './NetStatus';
import { startDrag } from './startDrag';
import { titleBarText } from './titleBar';
import { Toolbar } from './Toolbar';
import { Toolbox } from './toolbox/Toolbox';
import { useWorkspaceLifecycle } from './useWorkspaceLifecycle';
import { closeWorkspace, openWorkspace } from './workspace';
import { closeMenus, handleNavigatorAction, openAccount, openOrder, openScriptEditor, setLayout } from './writers';
import { useWorkspace } from './useWorkspace';

/** Ends a splitter drag that is still held when its splitter leaves the screen. */
function useSplitterDrag() {
  const endDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => endDrag.current?.(), []);
  return (end: () => void) => {
    endDrag.current = end;
  };
}

function TitleBar() {
  const session = useStore((s) => s.session);
  const selected = useStore((s) => s.selected);
  const activeTf = useWorkspace((w) => activeTimeframeOf(w.wins, w.activeId));
  return (
    <div className="titlebar">
      <LogoMark size={16} />
      {titleBarText(session, selected, activeTf)}
    </div>
  );
}

/** Market Watch above the Navigator, with the splitter between them. */
function LeftColumn() {
  const layout = useWorkspace((w) => w.layout);
  const navVersion = useWorkspace((w) => w.navVersion);
  const columnRef = useRef<HTMLDivElement>(null);
  const holdDrag = useSplitterDrag();
  const weights = leftColumnWeights(layout);

  const dragPanelShare = (e: ReactMouseEvent) => {
    const start = layout.mwFrac;
    const height = columnRef.current?.getBoundingClientRect().height ?? 0;
    holdDrag(startDrag(e, 'row-resize', (_dx, dy) => setLayout({ mwFrac: dragMarketWatchShare(start, dy, height) })));
  };
  const dragLeftColumn = (e: ReactMouseEvent) => {
    const start = layout.leftW;
    holdDrag(startDrag(e, 'col-resize', (dx) => setLayout({ leftW: dragLeftWidth(start, dx) })));
  };

  return (
    <>
      <div className="left" ref={columnRef} style={{ width: layout.leftW }}>
        {layout.mw && (
          <div className="slot" style={{ flex: weights.mw }}>
            <ErrorBoundary name="Market Watch">
              <MarketWatch onOrder={openOrder} onClose={() => setLayout({ mw: false })} />
            </ErrorBoundary>
          </div>
        )}
        {layout.mw && layout.nav && <div className="split-h" title="Drag to resize" onMouseDown={dragPanelShare} />}
        {layout.nav && (
          <div className="slot" style={{ flex: weights.nav }}>
            <ErrorBoundary name="Navigator">
              <Navigator
                ver={navVersion}
                onAction={handleNavigatorAction}
                onClose={() => setLayout({ nav: false })}
                onAccount={openAccount}
              />
            </ErrorBoundary>
          </div>
        )}
      </div>
      <div className="split-v" title="Drag to resize" onMouseDown={dragLeftColumn} />
    </>
  );
}

/** The Toolbox below the charts, drawn no taller than the window allows, with its splitter. */
function ToolboxPanel() {
  const request = useWorkspace((w) => w.toolboxRequest);
  const storedHeight = useWorkspace((w) => w.layout.tbH);
  const [windowHeight, setWindowHeight] = useState(() => window.innerHeight);
  const holdDrag = useSplitterDrag();
  useEffect(() => {
    const onResize = () => setWindowHeight(window.innerHeight);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  const height = shownToolboxHeight(storedHeight, windowHeight);

  const dragToolbox = (e: ReactMouseEvent) => {
    // From the height the user sees, which a stored over-tall height does not match.
    const start = height;
    holdDrag(startDrag(e, 'row-resize', (_dx, dy) => setLayout({ tbH: dragToolboxHeight(start, dy, window.innerHeight) })));
  };

  return (
    <>
      <div className="split-h" title="Drag to resize" onMouseDown={dragToolbox} />
      <Toolbox
        show={request}
        style={{ height }}
        onClose={() => setLayout({ tb: false })}
        openExternal={openExternal}
        onOpenCode={(sample) => openScriptEditor({ name: sample.name, source: sample.source })}
      />
    </>
  );
}

function StatusBar() {
  const toolboxShown = useWorkspace((w) => w.layout.tb);
  const connected = useStore((s) => s.connected);
  return (
    <div className="statusbar">
      <span>For Help, press F1</span>
      <span>Default</span>
      {!toolboxShown && (
        <span className="link" onClick={() => setLayout({ tb: true })}>
          Toolbox
        </span>
      )}
      <NetStatus connected={connected} />
    </div>
  );
}

/**
 * The trading terminal's main window. Its state is read from storage into the store before its first paint and
 * leaves the store when the window closes (at logout), so the next window starts as a fresh page would.
 */
export function Terminal() {
  const [isOpen, setOpen] = useState(false);
  useLayoutEffect(() => {
    openWorkspace();
    setOpen(true);
    return closeWorkspace;
  }, []);
  return isOpen ? <TerminalWindow /> : null;
}

/** Lays out the bars, the panels, the chart windows and the open dialogs. */
function TerminalWindow() {
  useWorkspaceLifecycle();
  const fullScreen = useWorkspace((w) => w.fullScreen);
  const layout = useWorkspace((w) => w.layout);
  const showLeft = !fullScreen && (layout.mw || layout.nav);

  return (
    <div className={fullScreen ? 'terminal full' : 'terminal'} onClick={closeMenus}>
      <TitleBar />
      <MenuBar />
      <Toolbar />
      <div className="workspace">
        {showLeft && <LeftColumn />}
        <div className="center">
          <ChartArea />
          <ChartTabs />
          <OpenDialogs inCenter />
          {!fullScreen && layout.tb && <ToolboxPanel />}
        </div>
      </div>
      <StatusBar />
      <OpenDialogs inCenter={false} />
    </div>
  );
}
