import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { chartNotice, zoomKey, type ChartConfig, type ChartType, type Timeframe } from '../chart/constants';
import { DEFAULT_INDICATORS } from '../indicators/evaluate';
import { INDICATORS, findIndicator } from '../indicators/registry';
import type { Params } from '../indicators/types';
import { API_BASE } from '../session/api';
import { ChangePasswordDialog } from '../session/ChangePasswordDialog';
import { PRODUCTION_API_BASE } from '../session/links';
import { LoginDialog } from '../session/LoginDialog';
import { LogoMark } from '../session/Logo';
import { refreshAccount } from '../session/marketData';
import { openExternal } from '../session/openExternal';
import { placeOrderWithRequote } from '../session/orders';
import { loginWithSavedToken, logout } from '../session/session';
import { setSoundEnabled, soundEnabled } from '../session/sounds';
import { addJournal, getState, selectSymbol, setTheme } from '../session/store';
import type { SavedAccount } from '../session/types';
import { useStore } from '../session/useStore';
import { ChartArea, ChartTabs } from './ChartArea';
import { chartPictureFileName } from './chartPicture';
import {
  CHART_CFG_KEY,
  CHART_SCRIPTS_KEY,
  INDICATORS_KEY,
  addChartScript,
  applyIndicatorParams,
  editorScriptOf,
  parseChartConfig,
  parseChartScripts,
  parseIndicators,
  withoutKey,
  type ChartScript,
  type EditorScript,
  type IndicatorInstance,
} from './chartSettings';
import {
  CHARTS_KEY,
  DEFAULT_TIMEFRAME,
  TF_KEY,
  TILE_KEY,
  WINS_KEY,
  WIN_ACTIVE_KEY,
  activeWindowOf,
  closeWindow,
  followSymbol,
  loadChartWindows,
  openWindow,
  setWindowTimeframe,
  type ChartWindow,
} from './chartWindows';
import { fullScreenAfterDocumentChange, isTextField, matchShortcut, type ShortcutAction } from './keyboard';
import {
  DEFAULT_LAYOUT,
  LAYOUT_KEY,
  dragLeftWidth,
  dragMarketWatchShare,
  dragToolboxHeight,
  leftColumnWeights,
  parseLayout,
  shownToolboxHeight,
  type Layout,
} from './layout';
import { MenuBar } from './MenuBar';
import { buildMenus, insertMenuIndicators, type MenuActions, type MenuName } from './menus';
import { customIndicatorAddedLine, indicatorAddedLine, pictureSavedLine, scriptErrorLine } from './journalLines';
import { editorScriptOfItem, navigatorActionFor } from './navigatorAction';
import { acceptChartDrop, type NavigatorItem } from './navigatorDrag';
import { NetStatus } from './NetStatus';
import { oneClickTrade } from './oneClickTrade';
import {
  ChartPropertiesDialog,
  ChartView,
  CopyTradingDialog,
  ExpertDialog,
  IndicatorListDialog,
  IndicatorParamsDialog,
  MarketWatch,
  Navigator,
  OrderDialog,
  ScriptEditorDialog,
  Toolbox,
  TradeScriptDialog,
} from './slots';
import { startDrag } from './startDrag';
import { readStored, writeStored } from './storage';
import { Toolbar } from './Toolbar';
import type { ToolboxRequest, ToolboxTab } from './toolboxTabs';
import { pickDrawingTool, type DrawingTool, type ToolbarActions } from './toolbar';
import { serverName, titleBarText } from './titleBar';

/** The one dialog of the shared slot; putting another there replaces it. */
type DialogSlot =
  | { kind: 'ind'; ind: IndicatorInstance | { id: string } }
  | { kind: 'list' }
  | { kind: 'ea'; ea: NavigatorItem }
  | { kind: 'script'; id: string };

interface EditorRequest {
  initial?: EditorScript;
}

const INSERT_INDICATORS = insertMenuIndicators(INDICATORS);
const isKnownIndicator = (id: string) => findIndicator(id) !== undefined;
const SERVER_NAME_DEMO = serverName(true, API_BASE, PRODUCTION_API_BASE);
const SERVER_NAME_LIVE = serverName(false, API_BASE, PRODUCTION_API_BASE);

const loadWindows = () =>
  loadChartWindows({ wins: readStored(WINS_KEY), tf: readStored(TF_KEY), charts: readStored(CHARTS_KEY) });

/**
 * Asks the document to enter or leave full screen. Refusals are ignored, whether they come as a rejected
 * promise, a thrown error or (in older engines) no promise at all: the mode stays as chosen.
 */
function askDocument(request: () => Promise<void> | undefined): void {
  try {
    void Promise.resolve(request()).catch(() => {
      // refused: the mode stays on without document full screen; Escape or F11 leaves it
    });
  } catch {
    // refused at once: as above
  }
}

/** The trading terminal's main window: the hub that lays out every panel and owns the chart windows. */
export function Terminal() {
  const session = useStore((s) => s.session);
  const selected = useStore((s) => s.selected);
  const theme = useStore((s) => s.theme);
  const connected = useStore((s) => s.connected);
  const symbols = useStore((s) => s.order);
  // A missing session counts as read-only.
  const readOnly = session?.readOnly ?? true;

  const [wins, setWins] = useState<ChartWindow[]>(loadWindows);
  const [storedActiveId, setActiveId] = useState(() => readStored(WIN_ACTIVE_KEY) ?? '');
  const [tileMode, setTileModeState] = useState(() => readStored(TILE_KEY) !== '0');
  const [layout, setLayoutState] = useState<Layout>(() => parseLayout(readStored(LAYOUT_KEY)));
  const [fullScreen, setFullScreen] = useState(false);
  const [openMenu, setOpenMenu] = useState<MenuName | null>(null);
  const [newChartOpen, setNewChartOpen] = useState(false);
  const [tool, setTool] = useState<DrawingTool>('cursor');
  const [soundOn, setSoundOn] = useState(soundEnabled);
  const [cfg, setCfg] = useState<ChartConfig>(() => parseChartConfig(readStored(CHART_CFG_KEY)));
  const [indicators, setIndicators] = useState<IndicatorInstance[]>(() =>
    parseIndicators(readStored(INDICATORS_KEY), DEFAULT_INDICATORS, isKnownIndicator),
  );
  const [chartScripts, setChartScripts] = useState<ChartScript[]>(() => parseChartScripts(readStored(CHART_SCRIPTS_KEY)));
  const [toolboxRequest, setToolboxRequest] = useState<ToolboxRequest | null>(null);
  const [navVersion, setNavVersion] = useState(0);
  const [orderSymbol, setOrderSymbol] = useState<string | null>(null);
  const [propsOpen, setPropsOpen] = useState(false);
  const [copyOpen, setCopyOpen] = useState(false);
  const [editorRequest, setEditorRequest] = useState<EditorRequest | null>(null);
  const [dialog, setDialog] = useState<DialogSlot | null>(null);
  const [loginPrefill, setLoginPrefill] = useState<string | null>(null);
  const [changePasswordOpen, setChangePasswordOpen] = useState(false);
  const [windowHeight, setWindowHeight] = useState(() => window.innerHeight);

  const activeWin = activeWindowOf(wins, storedActiveId);
  const activeId = activeWin?.id ?? '';
  const activeTf: Timeframe = activeWin?.tf ?? DEFAULT_TIMEFRAME;

  // ---- persistence: every change of a stored setting is written whole ----
  useEffect(() => writeStored(WINS_KEY, JSON.stringify(wins)), [wins]);
  useEffect(() => writeStored(TF_KEY, activeTf), [activeTf]);
  useEffect(() => writeStored(LAYOUT_KEY, JSON.stringify(layout)), [layout]);
  useEffect(() => writeStored(CHART_CFG_KEY, JSON.stringify(cfg)), [cfg]);
  useEffect(() => writeStored(INDICATORS_KEY, JSON.stringify(indicators)), [indicators]);
  useEffect(() => writeStored(CHART_SCRIPTS_KEY, JSON.stringify(chartScripts)), [chartScripts]);

  const setLayout = (partial: Partial<Layout>) => setLayoutState((l) => ({ ...l, ...partial }));
  const toggleLayout = (key: 'mw' | 'nav' | 'tb') => setLayoutState((l) => ({ ...l, [key]: !l[key] }));

  const setTileMode = (on: boolean) => {
    setTileModeState(on);
    writeStored(TILE_KEY, on ? '1' : '0');
  };

  // ---- chart windows ----
  const activateChartWindow = (win: ChartWindow) => {
    setActiveId(win.id);
    writeStored(WIN_ACTIVE_KEY, win.id);
    if (getState().selected !== win.symbol) selectSymbol(win.symbol);
  };

  const openChartWindow = (symbol: string) => {
    const { wins: next, opened } = openWindow(wins, symbol, activeTf, Date.now());
    setWins(next);
    setActiveId(opened.id);
    writeStored(WIN_ACTIVE_KEY, opened.id);
    selectSymbol(opened.symbol);
  };

  const closeChartWindow = (id: string) => {
    const result = closeWindow(wins, id, activeId);
    if (!result) return;
    setWins(result.wins);
    if (result.activate) activateChartWindow(result.activate);
  };

  const setWindowTf = (id: string, tf: Timeframe) => setWins((ws) => setWindowTimeframe(ws, id, tf));
  const setActiveTimeframe = (tf: Timeframe) => {
    if (activeWin) setWindowTf(activeWin.id, tf);
  };

  // At mount the stored active window stays in front: the selected symbol follows it.
  const mountSymbol = useRef(activeWin?.symbol);
  useEffect(() => {
    const symbol = mountSymbol.current;
    if (symbol !== undefined && getState().selected !== symbol) selectSymbol(symbol);
  }, []);

  // Later selections bring up a window showing the symbol, or open one. The selection held at mount is not acted on.
  const handledSelection = useRef(selected);
  useEffect(() => {
    if (selected === handledSelection.current) return;
    handledSelection.current = selected;
    const follow = followSymbol(wins, activeId, selected);
    if (follow.kind === 'activate') {
      setActiveId(follow.win.id);
      writeStored(WIN_ACTIVE_KEY, follow.win.id);
    } else if (follow.kind === 'open') {
      const { wins: next, opened } = openWindow(wins, selected, activeTf, Date.now());
      setWins(next);
      setActiveId(opened.id);
      writeStored(WIN_ACTIVE_KEY, opened.id);
    }
  }, [selected, wins, activeId, activeTf]);

  // ---- full screen ----
  const toggleFullScreen = () => {
    const next = !fullScreen;
    setFullScreen(next);
    if (next && !document.fullscreenElement) askDocument(() => document.documentElement.requestFullscreen?.());
    if (!next && document.fullscreenElement) askDocument(() => document.exitFullscreen?.());
  };
  const leaveFullScreen = () => {
    setFullScreen(false);
    if (document.fullscreenElement) askDocument(() => document.exitFullscreen?.());
  };
  useEffect(() => {
    const onChange = () => setFullScreen((flag) => fullScreenAfterDocumentChange(flag, !!document.fullscreenElement));
    document.addEventListener('fullscreenchange', onChange);
    return () => document.removeEventListener('fullscreenchange', onChange);
  }, []);

  useEffect(() => {
    const onResize = () => setWindowHeight(window.innerHeight);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);

  // ---- shared chart settings ----
  const setCfgKey = <K extends keyof ChartConfig>(key: K, value: ChartConfig[K]) => setCfg({ ...cfg, [key]: value });
  const toggleCfg = (key: 'grid' | 'volumes' | 'autoscroll' | 'shift' | 'levels') => setCfgKey(key, !cfg[key]);
  const setChartType = (type: ChartType) => setCfgKey('type', type);
  const removeChartScript = (key: string) => setChartScripts(withoutKey(chartScripts, key));

  const requestToolboxTab = (tab: ToolboxTab) => {
    setToolboxRequest({ tab, n: Date.now() });
    setLayout({ tb: true });
  };

  const openScriptEditor = (initial?: EditorScript) => setEditorRequest(initial ? { initial } : {});

  const handleNavigatorAction = (item: NavigatorItem) => {
    const action = navigatorActionFor(item);
    switch (action.kind) {
      case 'newIndicator':
        setDialog({ kind: 'ind', ind: { id: action.id } });
        break;
      case 'tradeScript':
        setDialog({ kind: 'script', id: action.id });
        break;
      case 'newScript':
        openScriptEditor();
        break;
      case 'expert':
        setDialog({ kind: 'ea', ea: action.item });
        break;
      case 'chartScript':
        setChartScripts(addChartScript(chartScripts, { key: action.key, name: action.name, source: action.source, inputs: {} }));
        addJournal(customIndicatorAddedLine(action.name, selected, activeTf));
        break;
    }
  };

  const handleChartDrop = (text: string) => {
    const item = acceptChartDrop(text);
    if (item) handleNavigatorAction(item);
  };

  const saveChartPicture = () => {
    const canvas =
      document.querySelector<HTMLCanvasElement>('.cwin.active canvas') ?? document.querySelector<HTMLCanvasElement>('.chart canvas');
    if (!canvas) return;
    const fileName = chartPictureFileName(activeWin?.symbol, activeTf, new Date());
    const link = document.createElement('a');
    link.href = canvas.toDataURL('image/png');
    link.download = fileName;
    link.click();
    addJournal(pictureSavedLine(fileName));
  };

  const openAccount = (account: SavedAccount | string) => {
    if (typeof account === 'string') {
      setLoginPrefill(account);
      return;
    }
    void loginWithSavedToken(account).then((ok) => {
      if (!ok) setLoginPrefill(account.accountNo);
    });
  };

  const toggleSound = () => {
    setSoundEnabled(!soundOn);
    setSoundOn(!soundOn);
  };

  const openOrder = () => setOrderSymbol(selected);
  const openIndicatorList = () => setDialog({ kind: 'list' });

  // ---- menus, toolbar, keys ----
  const menuActions: MenuActions = {
    openNewChartList: () => setNewChartOpen(true),
    openLogin: () => setLoginPrefill(''),
    openOrder,
    openChangePassword: () => setChangePasswordOpen(true),
    logout,
    setTheme,
    toggleLayout,
    setPanels: (shown) => setLayout({ mw: shown, nav: shown, tb: shown }),
    resetLayout: () => setLayout({ ...DEFAULT_LAYOUT }),
    toggleFullScreen,
    requestToolboxTab: (tab) => requestToolboxTab(tab as ToolboxTab),
    openIndicatorList,
    openNewIndicator: (id) => setDialog({ kind: 'ind', ind: { id } }),
    openScriptEditor: () => openScriptEditor(),
    setTool,
    removeChartScript,
    setChartType,
    toggleCfg,
    openChartProperties: () => setPropsOpen(true),
    zoom: zoomKey,
    setTimeframe: setActiveTimeframe,
    openCopyTrading: () => setCopyOpen(true),
    toggleSound,
    setTileMode,
    activateWindow: activateChartWindow,
  };
  const menus = buildMenus(
    {
      theme,
      layout,
      fullScreen,
      cfg,
      tileMode,
      soundOn,
      windows: wins,
      activeId,
      activeTf,
      chartScripts,
      indicators: INSERT_INDICATORS,
      serverName: session?.demo ? SERVER_NAME_DEMO : SERVER_NAME_LIVE,
    },
    menuActions,
  );

  const toolbarActions: ToolbarActions = {
    toggleNewChartList: () => setNewChartOpen(!newChartOpen),
    toggleLayout,
    openScriptEditor: () => openScriptEditor(),
    openOrder,
    openCopyTrading: () => setCopyOpen(true),
    setChartType,
    zoom: zoomKey,
    toggleTile: () => setTileMode(!tileMode),
    toggleCfg,
    openIndicatorList,
    openChartProperties: () => setPropsOpen(true),
    saveChartPicture,
    pickTool: (t) => setTool(pickDrawingTool(tool, t)),
  };

  const shortcutActions: Record<ShortcutAction, () => void> = {
    chartProperties: () => setPropsOpen(true),
    newOrder: openOrder,
    toggleFullScreen,
    leaveFullScreen,
    toggleMarketWatch: () => toggleLayout('mw'),
    toggleNavigator: () => toggleLayout('nav'),
    toggleToolbox: () => toggleLayout('tb'),
    indicatorsList: openIndicatorList,
    toggleGrid: () => toggleCfg('grid'),
    toggleVolumes: () => toggleCfg('volumes'),
    toggleTile: () => setTileMode(!tileMode),
    barChart: () => setChartType('bars'),
    candles: () => setChartType('candles'),
    lineChart: () => setChartType('line'),
  };
  // One listener for the window's life; it always calls the actions of the latest render.
  const latestShortcuts = useRef({ actions: shortcutActions, fullScreen });
  useEffect(() => {
    latestShortcuts.current = { actions: shortcutActions, fullScreen };
  });
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const { actions, fullScreen: full } = latestShortcuts.current;
      const target = e.target instanceof Element ? e.target : null;
      const row = matchShortcut({ key: e.key, ctrlKey: e.ctrlKey, altKey: e.altKey, inField: isTextField(target) }, full);
      if (!row) return;
      if (row.preventDefault) e.preventDefault();
      actions[row.action]();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  // ---- splitters ----
  const leftRef = useRef<HTMLDivElement>(null);
  const endDrag = useRef<(() => void) | null>(null);
  useEffect(() => () => endDrag.current?.(), []);
  const toolboxHeight = shownToolboxHeight(layout.tbH, windowHeight);

  const dragLeftColumn = (e: ReactMouseEvent) => {
    const start = layout.leftW;
    endDrag.current = startDrag(e, 'col-resize', (dx) => setLayout({ leftW: dragLeftWidth(start, dx) }));
  };
  const dragPanelShare = (e: ReactMouseEvent) => {
    const start = layout.mwFrac;
    const height = leftRef.current?.getBoundingClientRect().height ?? 0;
    endDrag.current = startDrag(e, 'row-resize', (_dx, dy) => setLayout({ mwFrac: dragMarketWatchShare(start, dy, height) }));
  };
  const dragToolbox = (e: ReactMouseEvent) => {
    // From the height the user sees, which a stored over-tall height does not match.
    const start = toolboxHeight;
    endDrag.current = startDrag(e, 'row-resize', (_dx, dy) =>
      setLayout({ tbH: dragToolboxHeight(start, dy, window.innerHeight) }),
    );
  };

  // ---- dialog callbacks ----
  const onIndicatorOk = (ind: IndicatorInstance | { id: string }, params: Params) => {
    const { list, added } = applyIndicatorParams(indicators, ind, params);
    setIndicators(list);
    if (added) addJournal(indicatorAddedLine(findIndicator(added.id)?.name ?? added.id, selected, activeTf));
    setDialog(null);
  };
  const removeIndicator = (key: string) => setIndicators(withoutKey(indicators, key));

  const showLeft = !fullScreen && (layout.mw || layout.nav);
  const weights = leftColumnWeights(layout);
  const closeMenus = () => {
    setOpenMenu(null);
    setNewChartOpen(false);
  };

  return (
    <div className={fullScreen ? 'terminal full' : 'terminal'} onClick={closeMenus}>
      <div className="titlebar">
        <LogoMark size={16} />
        {titleBarText(session, selected, activeTf)}
      </div>
      <MenuBar menus={menus} open={openMenu} setOpen={setOpenMenu} />
      <Toolbar
        state={{ layout, cfg, tileMode, tool, readOnly }}
        actions={toolbarActions}
        activeTf={activeTf}
        setTimeframe={setActiveTimeframe}
        toggleFullScreen={toggleFullScreen}
        newChartOpen={newChartOpen}
        symbols={symbols}
        openChart={openChartWindow}
        closeNewChartList={() => setNewChartOpen(false)}
      />
      <div className="workspace">
        {showLeft && (
          <div className="left" ref={leftRef} style={{ width: layout.leftW }}>
            {layout.mw && (
              <div className="slot" style={{ flex: weights.mw }}>
                <MarketWatch onOrder={setOrderSymbol} onClose={() => setLayout({ mw: false })} />
              </div>
            )}
            {layout.mw && layout.nav && <div className="split-h" title="Drag to resize" onMouseDown={dragPanelShare} />}
            {layout.nav && (
              <div className="slot" style={{ flex: weights.nav }}>
                <Navigator
                  ver={navVersion}
                  onAction={handleNavigatorAction}
                  onClose={() => setLayout({ nav: false })}
                  onAccount={openAccount}
                />
              </div>
            )}
          </div>
        )}
        {showLeft && <div className="split-v" title="Drag to resize" onMouseDown={dragLeftColumn} />}
        <div className="center">
          <ChartArea
            windows={wins}
            activeId={activeId}
            tileMode={tileMode}
            activate={activateChartWindow}
            close={closeChartWindow}
            maximise={(win) => {
              activateChartWindow(win);
              setTileMode(false);
            }}
            renderChart={(win, active) => (
              <ChartView
                symbol={win.symbol}
                tf={win.tf}
                active={active}
                onOrder={(side, lots) =>
                  void oneClickTrade(win.symbol, side, lots, {
                    placeOrder: placeOrderWithRequote,
                    journal: addJournal,
                    notice: chartNotice,
                    refreshAccount,
                  })
                }
                scripts={chartScripts}
                onScriptError={(name, message) => addJournal(scriptErrorLine(name, message))}
                indicators={indicators}
                cfg={cfg}
                setCfg={setCfg}
                tool={active ? tool : 'cursor'}
                setTool={setTool}
                setTf={(tf) => setWindowTf(win.id, tf)}
                onIndicatorsList={openIndicatorList}
                onDropItem={handleChartDrop}
                onProperties={() => setPropsOpen(true)}
              />
            )}
          />
          <ChartTabs
            windows={wins}
            activeId={activeId}
            activate={activateChartWindow}
            close={closeChartWindow}
            openNewChartList={() => setNewChartOpen(true)}
          />
          {propsOpen && <ChartPropertiesDialog cfg={cfg} setCfg={setCfg} onClose={() => setPropsOpen(false)} />}
          {!fullScreen && layout.tb && (
            <>
              <div className="split-h" title="Drag to resize" onMouseDown={dragToolbox} />
              <Toolbox
                show={toolboxRequest}
                style={{ height: toolboxHeight }}
                onClose={() => setLayout({ tb: false })}
                openExternal={openExternal}
                onOpenCode={(sample) => openScriptEditor({ name: sample.name, source: sample.source })}
              />
            </>
          )}
        </div>
      </div>
      <div className="statusbar">
        <span>For Help, press F1</span>
        <span>Default</span>
        {!layout.tb && (
          <span className="link" onClick={() => setLayout({ tb: true })}>
            Toolbox
          </span>
        )}
        <NetStatus connected={connected} />
      </div>
      {orderSymbol !== null && <OrderDialog symbol={orderSymbol} onClose={() => setOrderSymbol(null)} />}
      {copyOpen && <CopyTradingDialog onClose={() => setCopyOpen(false)} />}
      {editorRequest && (
        <ScriptEditorDialog
          symbol={selected}
          tf={activeTf}
          onChart={chartScripts}
          setOnChart={setChartScripts}
          initial={editorRequest.initial}
          onClose={() => {
            setEditorRequest(null);
            setNavVersion((v) => v + 1);
          }}
        />
      )}
      {dialog?.kind === 'ind' && (
        <IndicatorParamsDialog
          ind={dialog.ind}
          onOk={(params) => onIndicatorOk(dialog.ind, params)}
          onRemove={
            'key' in dialog.ind
              ? () => {
                  removeIndicator((dialog.ind as IndicatorInstance).key);
                  setDialog(null);
                }
              : undefined
          }
          onClose={() => setDialog(null)}
        />
      )}
      {dialog?.kind === 'list' && (
        <IndicatorListDialog
          symbol={selected}
          tf={activeTf}
          indicators={indicators}
          scripts={chartScripts}
          onEdit={(ind) => setDialog({ kind: 'ind', ind })}
          onRemove={removeIndicator}
          onEditScript={(script) => {
            setDialog(null);
            openScriptEditor(editorScriptOf(script));
          }}
          onRemoveScript={removeChartScript}
          onClose={() => setDialog(null)}
        />
      )}
      {dialog?.kind === 'ea' && (
        <ExpertDialog
          ea={dialog.ea}
          symbol={selected}
          tf={activeTf}
          onStarted={() => {
            setDialog(null);
            setNavVersion((v) => v + 1);
            requestToolboxTab('Experts');
          }}
          onTester={() => {
            setDialog(null);
            openScriptEditor(editorScriptOfItem(dialog.ea));
          }}
          onClose={() => setDialog(null)}
        />
      )}
      {loginPrefill !== null && (
        <LoginDialog key={loginPrefill} prefill={loginPrefill || undefined} onDone={() => setLoginPrefill(null)} />
      )}
      {changePasswordOpen && <ChangePasswordDialog onClose={() => setChangePasswordOpen(false)} />}
      {dialog?.kind === 'script' && <TradeScriptDialog id={dialog.id} symbol={selected} onClose={() => setDialog(null)} />}
    </div>
  );
}
