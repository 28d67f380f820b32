// One chart window's chart, without React: the candle feed and its bars, the viewport, the pointer and its
// gestures, the chart scripts' results and the closed deals, and when the canvases are painted. The chart view
// mounts the canvases, hands the controller its props and renders what lies over the canvas.
//
// A tick reaches the canvas in the animation frame after its stream message: the store tells its subscribers
// once per frame, inside that frame's callbacks, and the controller folds the symbol's new ticks into the bars
// and paints there and then instead of asking for another frame. Nothing of React renders for it; the header
// above the canvas follows the last bar through its own subscription (`subscribeHeader`).
import { evaluateIndicator, forgetIndicatorView } from '../indicators/evaluate';
import type { IndicatorInstance, PlotView, StudyResult } from '../indicators/types';
import type { Store } from '../session/createStore';
import type { DrawingContext } from '../session/drawingContext';
import { ownValue } from '../session/ownValue';
import { positionIdsOf, positionsOf, revaluedFromSameRecords } from '../session/positionIndex';
import type { Bar, ChartScript, HistoryDeal, Position, StoreState, Tick, TickPoint } from '../session/types';
import { createChartFeed, pointsAfter, type ChartFeed, type FetchCandles } from './chartFeed';
import { samePositionsBesides } from './chartInputs';
import { runChartScripts, scriptsSignature, type RunScript } from './chartScripts';
import type { ChartConfig, Timeframe } from './constants';
import {
  chartGeometry,
  chartTextWidth,
  drawChart,
  priceTagRows,
  sameGeometry,
  tradeLevelRows,
  type ChartDrawInput,
  type ChartGeometry,
  type DraggedLevel,
} from './drawChart';
import { drawPointer, drawPointerLayer, type Measurement } from './drawPointer';
import type { DrawingTool } from './drawingTools';
import { INITIAL_VIEWPORT, timeframeMs, type ChartLayout, type ChartViewport, type Rect } from './geometry';
import { createChartInteraction, type ChartInteraction } from './interaction';
import { drawObjects, objectGeometry, type DrawingObject } from './objects';
import { loadObjects, subscribeObjects } from './objectsStore';
import { chartSurface, type ChartSurface } from './chartSurface';
import { changedRects, liveState, paintInside, type LiveState } from './liveRepaint';
import { frameScheduler, sameInputs, sharedInterval, type FrameScheduler, type LiveInputs } from './redraw';
import { noteServerTime, serverClock, serverNow } from './timeText';

/** The chart repaints every second so that the countdown stays current. */
export const REDRAW_INTERVAL_MS = 1000;
const everySecond = sharedInterval(REDRAW_INTERVAL_MS);

/** What the chart view hands over at every render. */
export interface ChartControllerProps {
  /** Upper case. */
  symbol: string;
  tf: Timeframe;
  digits: number;
  cfg: ChartConfig;
  indicators: readonly IndicatorInstance[];
  tool: DrawingTool;
  setTool: (tool: DrawingTool) => void;
  scripts: readonly ChartScript[];
  onScriptError: (name: string, message: string) => void;
  mayTrade: boolean;
  active: boolean;
  /** A press on the chart closes its context menu. */
  closeMenu: () => void;
}

/** The canvases and the elements around them, as far as the controller reads or writes them. */
export interface ChartElements {
  base: HTMLCanvasElement;
  /** The crosshair, the measurement and the data window over the chart; hidden while blank. */
  pointer: HTMLCanvasElement;
  /** Carries the bar count and the failure text (`data-bars`, `data-status`) where browser tests read them. */
  root: HTMLElement | null;
}

/** The services of the page; tests hand in their own. */
export interface ChartServices {
  store: Pick<Store<StoreState>, 'getState' | 'subscribe'>;
  fetchCandles: FetchCandles;
  runScript: RunScript;
  history: (range: string) => Promise<readonly HistoryDeal[]>;
  modify: (id: string, sl: number, tp: number) => Promise<unknown>;
  journal: (message: string) => void;
  refreshAccount: () => Promise<void>;
  askText: (question: string) => string | null;
  errorText: (error: unknown) => string;
  pixelRatio: () => number;
  now: () => number;
  /** The frame source of the paint scheduler; the browser's animation frames when not given. */
  frame?: (callback: () => void) => number;
  cancelFrame?: (id: number) => void;
  /** Where a canvas is drawn; `chartSurface` when not given. */
  surface?: (canvas: HTMLCanvasElement) => ChartSurface;
}

export interface ChartController {
  readonly interaction: ChartInteraction;
  readonly feed: ChartFeed;
  /** The latest props: a new symbol or timeframe starts the data afresh; other changes repaint or run again. */
  update(props: ChartControllerProps): void;
  /** Starts the data, the store subscription and the timer on these elements; returns the function that stops them. */
  attach(elements: ChartElements): () => void;
  /** The canvas box's size in CSS pixels. */
  resize(width: number, height: number): void;
  /** A paint in the next frame; `full` repaints the chart even when nothing it shows has changed. */
  redraw(full?: boolean): void;
  /** The server may have bars the chart has not seen (the page was hidden): fetch the newest page. */
  catchUp(): void;
  /** The size of the canvas box as last measured. */
  size(): { w: number; h: number };
  /** The parts of the canvas that the elements over it hide, in canvas pixels; a change repaints the chart. */
  cover(rects: readonly Rect[]): void;
  /** The chart as a PNG data URL, or null without a canvas. */
  picture(): Promise<string | null>;
  /** The open, high, low and close of the last bar as the header shows them; empty without bars or with `ohlc` off. */
  header(): string;
  subscribeHeader(callback: () => void): () => void;
}

interface Size {
  w: number;
  h: number;
}

interface Surfaces {
  base: ChartSurface;
  pointer: ChartSurface;
}

/**
 * Everything a paint of the chart reads, compared with what the last paint read. A change of any of them is a
 * change of the chart's layout and gets the full paint, unless `LIVE_INPUTS` names the input: so an input added
 * here is painted whole until someone teaches the partial repaint to follow it.
 */
interface PaintInputs {
  width: number;
  height: number;
  ratio: number;
  /** The bar list and its ends: a new list, or bars put before or after the others, moves every bar. */
  bars: readonly Bar[];
  barCount: number;
  oldestTime: number | undefined;
  /** The newest bar as it is now: the feed changes it in place as ticks come. */
  forming: Pick<Bar, 'time' | 'o' | 'h' | 'l' | 'c' | 'v'> | null;
  barW: number;
  offset: number;
  vScale: number;
  vShift: number;
  symbol: string;
  tf: Timeframe;
  digits: number;
  cfg: ChartConfig;
  indicators: readonly IndicatorInstance[];
  scriptResults: readonly StudyResult[];
  deals: readonly HistoryDeal[];
  objects: readonly DrawingObject[];
  selected: string | null;
  draggedId: string | undefined;
  draggedKind: DraggedLevel['kind'] | undefined;
  draggedPrice: number | undefined;
  status: string | null;
  /** The first page has come (an empty one too): the chart is drawn, not the loading text. */
  ready: boolean;
  /** What the elements over the canvas hide, which trade-level labels keep out of. */
  covered: readonly Rect[];
  tick: Tick | undefined;
  /** The trading server's time, for the countdown. */
  now: number;
  /** The chart's own positions and orders. */
  positions: readonly Position[];
}

/** Two lists of a chart's positions alike but for what a tick's revaluation changes in them. */
const besidesTickFigures = samePositionsBesides(['current_price', 'pnl']);

/**
 * What a tick changes, which the partial repaint follows (`changedRects`) instead of painting the chart whole: the
 * forming bar's prices and volume (its time is a new bar), the quote, the clock of the countdown, and each own
 * position's current price and profit. Where they move the layout (a price beyond the range shown) the geometry
 * tells, compared on its own.
 */
const LIVE_INPUTS: LiveInputs<PaintInputs> = {
  forming: (before, after) => before?.time === after?.time,
  tick: () => true,
  now: () => true,
  positions: (a, b) => revaluedFromSameRecords(a, b) || besidesTickFigures(a, b),
};

const NO_DEALS: readonly HistoryDeal[] = [];
const NO_POSITIONS: readonly Position[] = [];

/** The header's figures: open, high, low and close of the last bar with the symbol's digits. */
export function headerText(bars: readonly { o: number; h: number; l: number; c: number }[], digits: number, ohlc: boolean): string {
  const last = bars[bars.length - 1];
  if (!ohlc || !last) return '';
  return [last.o, last.h, last.l, last.c].map((v) => v.toFixed(digits)).join(' ');
}

/** `viewKey` names the view's own entries in the indicator cache. */
export function createChartController(services: ChartServices, viewKey: string): ChartController {
  const { store } = services;
  let props: ChartControllerProps | null = null;
  let elements: ChartElements | null = null;
  let surfaces: Surfaces | null = null;
  /** The surfaces of the last detach, let go with the data unless an attach follows at once. */
  let detached: Surfaces | null = null;
  const surfaceOf = services.surface ?? chartSurface;
  let size: Size = { w: 0, h: 0 };
  let covered: readonly Rect[] = [];
  const viewport: ChartViewport = { ...INITIAL_VIEWPORT };
  let layout: ChartLayout | null = null;
  let view: PlotView | null = null;
  let studies: StudyResult[] = [];
  let scriptResults: StudyResult[] = [];
  let deals: readonly HistoryDeal[] = NO_DEALS;
  let positions: readonly Position[] = NO_POSITIONS;
  /** The pointer layer shows nothing (no crosshair, no measurement): blank or hidden; a new canvas starts blank. */
  let pointerBlank = true;
  // The crosshair was drawn on the chart's own canvas (while the chart is dragged): the next paint repaints it whole.
  let pointerOnChart = false;

  // What the store held at the last notification, to see what changed since.
  let seenHistory: readonly TickPoint[] | undefined;
  let seenPoint: TickPoint | null = null;
  let seenTick: Tick | undefined;
  let seenPositions: readonly Position[] | null = null;
  let seenIds: readonly string[] | null = null;
  /** Raised whenever a position or order came or went, which may have made a deal. */
  let idsVersion = 0;
  let seenConnected = false;
  let lostConnection = false;
  let seenTheme: string | null = null;

  let scriptsKey = '';
  let dealsKey = '';
  /** Raised whenever runs or history requests under way must be dropped. */
  let requestGen = 0;

  let header = '';
  const headerListeners = new Set<() => void>();
  let objectsSymbol = '';
  let unsubscribeObjects: () => void = () => undefined;

  const scheduler: FrameScheduler = frameScheduler((full) => paint(full), services.frame, services.cancelFrame);
  const redraw = (full = false) => scheduler.request(full);

  const feed = createChartFeed({
    fetchCandles: services.fetchCandles,
    onChange: () => {
      consumeTicks();
      dataChanged();
      redraw();
    },
    errorText: services.errorText,
  });

  const interaction = createChartInteraction({
    symbol: () => props?.symbol ?? '',
    digits: () => props?.digits ?? 5,
    tool: () => props?.tool ?? 'cursor',
    setTool: (t) => props?.setTool(t as DrawingTool),
    cfg: () => props!.cfg,
    mayTrade: () => props?.mayTrade ?? false,
    active: () => props?.active ?? true,
    layout: () => layout,
    bars: () => feed.bars,
    tfMs: () => timeframeMs(props?.tf ?? 'M15'),
    viewport: () => viewport,
    setViewport: (patch) => Object.assign(viewport, patch),
    redraw: () => redraw(),
    closeMenu: () => props?.closeMenu(),
    askText: services.askText,
    modify: services.modify,
    journal: services.journal,
    refreshAccount: services.refreshAccount,
  });

  /** The header text and the data attributes follow the bars and the feed's status. */
  function dataChanged(): void {
    const next = props ? headerText(feed.bars, props.digits, props.cfg.ohlc) : '';
    if (next !== header) {
      header = next;
      for (const listener of [...headerListeners]) listener();
    }
    const root = elements?.root;
    if (!root) return;
    const count = String(feed.bars.length);
    if (root.getAttribute('data-bars') !== count) root.setAttribute('data-bars', count);
    const status = feed.status;
    if (status === null) {
      if (root.hasAttribute('data-status')) root.removeAttribute('data-status');
    } else if (root.getAttribute('data-status') !== status) {
      root.setAttribute('data-status', status);
    }
  }

  /** Folds the symbol's ticks seen since the last call into the bars; true when the bars changed. */
  function consumeTicks(): boolean {
    if (!props || !feed.ready) return false;
    const list = ownValue(store.getState().tickHist, props.symbol);
    const points = pointsAfter(list, seenPoint);
    if (list && list.length > 0) seenPoint = list[list.length - 1];
    if (points.length === 0) return false;
    const now = services.now();
    noteServerTime(serverClock, points[points.length - 1].t, now);
    const before = feed.bars.length;
    const outcome = feed.applyTicks(points, timeframeMs(props.tf), serverNow(serverClock, now));
    if (outcome === 'none' || outcome === 'waiting') return false;
    if (outcome === 'opened') {
      if (props.cfg.autoscroll) viewport.offset = 0;
      else if (viewport.offset > 0) viewport.offset += feed.bars.length - before;
      if (props.scripts.length > 0) runScripts();
    }
    return true;
  }

  function hideCanvas(canvas: HTMLCanvasElement): void {
    if (canvas.style.display !== 'none') canvas.style.display = 'none';
  }

  function showCanvas(canvas: HTMLCanvasElement): void {
    if (canvas.style.display !== '') canvas.style.display = '';
  }

  /** What the chart showed at its last paint, for the next paint to see what changed. */
  let painted: { inputs: PaintInputs; geometry: ChartGeometry | null; live: LiveState } | null = null;

  function paint(full: boolean): void {
    if (!elements || !surfaces || !props || size.w <= 0 || size.h <= 0) return;
    // The pointer layer's canvas as the page shows it (a fresh one once the painter failed).
    const over = surfaces.pointer.canvas;
    const { cfg, indicators, symbol, tf, digits } = props;
    const ratio = services.pixelRatio();
    const bars = feed.bars;
    const gesture = interaction.state.gesture;
    const dragged: DraggedLevel | null =
      gesture?.mode === 'level' ? { id: gesture.pos.id, kind: gesture.kind, price: gesture.price } : null;
    const objects = loadObjects(symbol);
    const tick = ownValue(store.getState().ticks, symbol);
    const forming = bars[bars.length - 1];
    const now = serverNow(serverClock, services.now());
    const inputs: PaintInputs = {
      width: size.w,
      height: size.h,
      ratio,
      bars,
      barCount: bars.length,
      oldestTime: bars[0]?.time,
      forming: forming ? { time: forming.time, o: forming.o, h: forming.h, l: forming.l, c: forming.c, v: forming.v } : null,
      barW: viewport.barW,
      offset: viewport.offset,
      vScale: viewport.vScale,
      vShift: viewport.vShift,
      symbol,
      tf,
      digits,
      cfg,
      indicators,
      scriptResults,
      deals,
      objects,
      selected: interaction.state.selected,
      draggedId: dragged?.id,
      draggedKind: dragged?.kind,
      draggedPrice: dragged?.price,
      status: feed.status,
      ready: feed.ready,
      covered,
      tick,
      now,
      positions,
    };
    const next: StudyResult[] = [];
    if (bars.length > 0) {
      for (const inst of indicators) {
        const res = evaluateIndicator(inst, bars, viewKey);
        if (res) next.push(res);
      }
      for (const res of scriptResults) next.push(res);
    }
    studies = next;
    const geometry = chartGeometry({ width: size.w, height: size.h, bars, viewport, cfg, tick, studies, digits });
    const ctx = surfaces.base.begin(size.w, size.h, ratio);
    if (!ctx) return;
    const tags = geometry ? priceTagRows({ cfg, digits, tick, tf, now, bars }, geometry) : [];
    const levels = geometry
      ? tradeLevelRows(
          { cfg, digits, symbol, positions, dragged },
          { lo: geometry.lo, hi: geometry.hi, priceH: geometry.regions.priceH, plotW: geometry.regions.plotW },
          chartTextWidth(ctx),
          covered,
        )
      : [];
    const live = liveState(bars, studies, tags, geometry?.volumeMax ?? 0, digits, levels);
    let rects: Rect[] | null = null;
    if (!full && !pointerOnChart && painted !== null && sameInputs(painted.inputs, inputs, LIVE_INPUTS) && sameGeometry(painted.geometry, geometry)) {
      rects = geometry === null ? [] : changedRects(painted.live, live, geometry, size.w, size.h, bars.length);
    }
    const tfMs = timeframeMs(tf);
    const input: ChartDrawInput = {
      ctx,
      width: size.w,
      height: size.h,
      bars,
      viewport,
      symbol,
      tf,
      digits,
      cfg,
      tick,
      studies,
      positions,
      deals,
      dragged,
      covered,
      drawObjects: (g, drawn, area) => drawObjects(g, objects, interaction.state.selected, objectGeometry(drawn, bars, tfMs, digits), undefined, area),
      statusText: feed.status,
      loaded: feed.ready,
      now,
      geometry,
      levels,
    };
    const pointerShown = () => layout !== null && interaction.state.pointer !== null;
    const measure: Measurement | null =
      gesture?.mode === 'measure' ? { x: gesture.x, y: gesture.y, index: gesture.gi, price: gesture.price } : null;
    const pointerInput = (g: DrawingContext) => ({
      ctx: g,
      width: size.w,
      height: size.h,
      layout,
      bars,
      tfMs,
      digits,
      cfg,
      studies,
      view,
      pointer: interaction.state.pointer,
      measure,
    });
    pointerOnChart = false;
    if (rects === null) {
      const result = drawChart(input);
      layout = result.layout;
      view = result.view;
      if (result.wantsOlder && result.layout) {
        const start = result.layout.start;
        setTimeout(() => feed.loadOlder(start), 0);
      }
      // A dragged chart is repainted whole at every frame and the pointer moves with it: the crosshair then goes
      // on the chart's own canvas and the layer over it is hidden, so that a frame hands the compositor one canvas
      // of the chart's size instead of two (the page copies every canvas on show at each frame).
      pointerOnChart = gesture?.mode === 'pan' && pointerShown();
      if (pointerOnChart) drawPointer(pointerInput(ctx));
    } else if (rects.length > 0) {
      // The layout stays what the last full paint recorded: the geometry is the same.
      const area = rects;
      paintInside(ctx, area, () => drawChart({ ...input, area }));
    }
    // A paint that changed nothing is not handed over: it would wake the painter for nothing. Nothing was drawn
    // since `begin` (measuring the labels draws nothing), and the next `begin` starts afresh.
    if (rects === null || rects.length > 0) surfaces.base.end();
    painted = { inputs, geometry, live };
    // Without the pointer over a drawn chart the layer is blank, and hidden: a canvas on show costs the page at
    // each frame it draws, blank or not. It is blanked as it hides: a canvas drawn from the worker shows what it
    // last held when it shows again, until its new drawing reaches the screen.
    const shown = pointerShown() && !pointerOnChart;
    if (!shown) {
      if (!pointerBlank) {
        const blank = surfaces.pointer.begin(size.w, size.h, ratio);
        blank?.clearRect(0, 0, size.w, size.h);
        surfaces.pointer.end();
      }
      pointerBlank = true;
      hideCanvas(over);
      return;
    }
    const octx = surfaces.pointer.begin(size.w, size.h, ratio);
    if (!octx) return;
    pointerBlank = false;
    showCanvas(over);
    drawPointerLayer(pointerInput(octx));
    surfaces.pointer.end();
  }

  /** A fresh start for a symbol and timeframe: the zoom stays, everything else starts again. */
  function startData(): void {
    if (!props) return;
    layout = null;
    Object.assign(viewport, { offset: 0, vScale: 1, vShift: 0 });
    interaction.reset();
    // Ticks from before the request are in the page; the ones after it are folded in when it arrives.
    const list = ownValue(store.getState().tickHist, props.symbol);
    seenHistory = list;
    seenPoint = list && list.length > 0 ? list[list.length - 1] : null;
    feed.load(props.symbol, props.tf);
    dataChanged();
    redraw();
  }

  // Chart scripts run again for a new symbol or timeframe, a new bar, and a change of their sources or inputs.
  function runScripts(): void {
    if (!props || !elements) return;
    const { scripts, symbol, tf } = props;
    const gen = ++requestGen;
    if (scripts.length === 0) {
      scriptResults = [];
      redraw();
      return;
    }
    void runChartScripts(scripts, symbol, tf, services.runScript, (name, message) => props?.onScriptError(name, message)).then(
      (results) => {
        if (gen !== requestGen) return;
        scriptResults = results;
        redraw();
      },
    );
  }

  // The symbol's closed deals, while the option is on; again when the set of positions changes (a position
  // closed becomes a deal).
  let dealsGen = 0;
  function loadDeals(): void {
    if (!props || !elements) return;
    const { symbol } = props;
    const gen = ++dealsGen;
    deals = NO_DEALS;
    if (!props.cfg.history) {
      redraw();
      return;
    }
    services.history('3m').then(
      (reply) => {
        if (gen !== dealsGen) return;
        deals = reply.filter((d) => d.symbol.toUpperCase() === symbol);
        redraw();
      },
      () => {
        // No deals are drawn when the history cannot be loaded.
      },
    );
  }

  function scriptsInputs(p: ChartControllerProps): string {
    return `${p.symbol}\u0000${p.tf}\u0000${scriptsSignature(p.scripts)}`;
  }
  function dealsInputs(p: ChartControllerProps): string {
    return `${p.symbol}\u0000${p.cfg.history}\u0000${idsVersion}`;
  }

  /** What the store's notification brings for this chart; the new tick is painted in this very frame. */
  function onStore(): void {
    if (!props || !elements) return;
    const state = store.getState();
    let changed = false;
    const history = ownValue(state.tickHist, props.symbol);
    if (history !== seenHistory) {
      seenHistory = history;
      if (consumeTicks()) {
        changed = true;
        dataChanged();
      }
    }
    const tick = ownValue(state.ticks, props.symbol);
    if (tick !== seenTick) {
      if (tick?.bid !== seenTick?.bid || tick?.ask !== seenTick?.ask) changed = true;
      seenTick = tick;
    }
    if (state.positions !== seenPositions) {
      seenPositions = state.positions;
      // The chart's own list is replaced only when its own positions changed (`positionIndex`).
      const own = positionsOf(state.positions, props.symbol);
      if (own !== positions) {
        positions = own;
        changed = true;
      }
      const ids = positionIdsOf(state.positions);
      if (ids !== seenIds) {
        seenIds = ids;
        idsVersion++;
        const key = dealsInputs(props);
        if (key !== dealsKey) {
          dealsKey = key;
          loadDeals();
        }
      }
    }
    // Only a connection after a loss is a reconnection: the first one after login finds the chart's first page
    // already asked for. Ticks missed while the stream was down would leave gaps and lost extremes.
    if (state.connected !== seenConnected) {
      if (!state.connected && seenConnected) lostConnection = true;
      if (state.connected && lostConnection) {
        lostConnection = false;
        feed.catchUp();
      }
      seenConnected = state.connected;
    }
    if (state.theme !== seenTheme) {
      seenTheme = state.theme;
      redraw(true);
    }
    if (changed) scheduler.paintNow();
  }

  function readStore(): void {
    const state = store.getState();
    seenTick = props ? ownValue(state.ticks, props.symbol) : undefined;
    seenPositions = state.positions;
    positions = props ? positionsOf(state.positions, props.symbol) : NO_POSITIONS;
    seenIds = positionIdsOf(state.positions);
    seenConnected = state.connected;
    lostConnection = false;
    seenTheme = state.theme;
  }

  /** Drawing objects of the symbol shown, changed by any chart of that symbol, repaint this one. */
  function watchObjects(symbol: string | null): void {
    if (symbol === objectsSymbol) return;
    unsubscribeObjects();
    objectsSymbol = symbol ?? '';
    unsubscribeObjects = symbol === null ? () => undefined : subscribeObjects(symbol, () => redraw());
  }

  /** The symbol and timeframe the feed holds data for; null until the first start and after disposal. */
  let loaded: { symbol: string; tf: Timeframe } | null = null;
  /** A detach waits a moment before it drops the data: a mount that follows at once (React's strict mode) keeps it. */
  let disposing = false;

  /** The surfaces of the last detach that the chart no longer draws on go: the worker drops their canvases. */
  function releaseDetached(keep: Surfaces | null): void {
    if (detached === null) return;
    for (const surface of [detached.base, detached.pointer]) {
      if (surface !== keep?.base && surface !== keep?.pointer) surface.release();
    }
    detached = null;
  }

  function dispose(): void {
    releaseDetached(null);
    feed.dispose();
    requestGen++;
    dealsGen++;
    scriptsKey = '';
    dealsKey = '';
    loaded = null;
    painted = null;
    pointerBlank = true;
    layout = null;
    forgetIndicatorView(viewKey);
  }

  function update(next: ChartControllerProps): void {
    const previous = props;
    props = next;
    if (!elements) return;
    if (!loaded || loaded.symbol !== next.symbol || loaded.tf !== next.tf) {
      if (!loaded || loaded.symbol !== next.symbol) {
        const state = store.getState();
        positions = positionsOf(state.positions, next.symbol);
        seenTick = ownValue(state.ticks, next.symbol);
      }
      loaded = { symbol: next.symbol, tf: next.tf };
      startData();
    }
    watchObjects(next.symbol);
    const scripts = scriptsInputs(next);
    if (scripts !== scriptsKey) {
      scriptsKey = scripts;
      runScripts();
    }
    const dealsNow = dealsInputs(next);
    if (dealsNow !== dealsKey) {
      dealsKey = dealsNow;
      loadDeals();
    }
    if (
      !previous ||
      previous.cfg !== next.cfg ||
      previous.indicators !== next.indicators ||
      previous.tool !== next.tool ||
      previous.digits !== next.digits
    ) {
      dataChanged();
      redraw();
    }
  }

  return {
    interaction,
    feed,
    update,
    attach(next) {
      disposing = false;
      elements = next;
      surfaces = { base: surfaceOf(next.base), pointer: surfaceOf(next.pointer) };
      releaseDetached(surfaces);
      surfaces.base.onLost = surfaces.pointer.onLost = () => redraw(true);
      readStore();
      const unsubscribeStore = store.subscribe(onStore);
      const endCountdown = everySecond(() => redraw());
      const current = props;
      props = null;
      if (current) update(current);
      return () => {
        endCountdown();
        unsubscribeStore();
        watchObjects(null);
        scheduler.cancel();
        elements = null;
        detached = surfaces;
        surfaces = null;
        disposing = true;
        queueMicrotask(() => {
          if (!disposing) return;
          disposing = false;
          dispose();
        });
      };
    },
    resize(width, height) {
      redraw(true);
      if (width === size.w && height === size.h) return;
      size = { w: width, h: height };
      // The box is told its new size in the frame that lays it out: painted there, the chart shows at its new
      // size in that frame, where a paint in the next one would leave the old picture on screen for a frame and
      // hand every canvas to the compositor twice.
      scheduler.flush();
    },
    redraw,
    catchUp: () => feed.catchUp(),
    size: () => size,
    cover(rects) {
      covered = rects;
      redraw(true);
    },
    picture() {
      return surfaces ? surfaces.base.picture() : Promise.resolve(null);
    },
    header: () => header,
    subscribeHeader(callback) {
      headerListeners.add(callback);
      return () => {
        headerListeners.delete(callback);
      };
    },
  };
}
