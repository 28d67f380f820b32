// The body of one chart window: the header, the expert badges and the canvas box with the chart and its pointer
// layer. The chart's data lives in references, not in rendered state: the canvases are painted by `drawChart`
// and `drawPointerLayer` from effects, timers and handlers, and the component renders only for what lies
// outside the canvases (the header, the badges).
import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type PointerEvent } from 'react';
import { evaluateIndicator, forgetIndicatorView } from '../indicators/evaluate';
import type { IndicatorInstance, PlotView, StudyResult } from '../indicators/types';
import { api } from '../session/api';
import { expertsOnChart } from '../session/chartExperts';
import { errorText } from '../session/errorText';
import { refreshAccount } from '../session/marketData';
import { NAV_DRAG_TYPE } from '../session/navigatorDrag';
import { priceDigits } from '../session/orders';
import { addJournal, getState } from '../session/store';
import type { ChartScript, HistoryDeal, Position, TickPoint } from '../session/types';
import { useStore } from '../session/useStore';
import { createChartFeed, pointsAfter } from './chartFeed';
import { runChartScripts, scriptsSignature } from './chartScripts';
import { chartTimeframe, ownPositions, positionIdsSignature } from './chartInputs';
import type { ChartConfig, Timeframe } from './constants';
import { ChartContextMenu, type OpenMenu } from './ContextMenu';
import { ChartNotice, useChartNotice } from './ChartNotice';
import { drawChart, type DraggedLevel } from './drawChart';
import { drawPointerLayer, type Measurement } from './drawPointer';
import type { DrawingTool } from './drawingTools';
import { INITIAL_VIEWPORT, timeframeMs, type ChartLayout, type ChartViewport } from './geometry';
import { createChartInteraction, type InteractionHost, type PointerPoint } from './interaction';
import { drawObjects, objectGeometry } from './objects';
import { loadObjects, subscribeObjects } from './objectsStore';
import { OneClickPanel } from './OneClickPanel';
import { DEFAULT_LOTS } from './oneClickRules';
import { frameScheduler, sameInputs } from './redraw';
import { serverClock, serverNow, noteServerTime } from './timeText';
import { useChartHandle } from './useChartHandle';

const NO_SCRIPTS: ChartViewProps['scripts'] = [];
const NO_DEALS: HistoryDeal[] = [];
/** The chart redraws every second so that the countdown stays current. */
const REDRAW_INTERVAL_MS = 1000;

interface Latest {
  props: ChartViewProps;
  symbol: string;
  tf: Timeframe;
  digits: number;
  positions: readonly Position[];
  mayTrade: boolean;
  active: boolean;
}

interface Size {
  w: number;
  h: number;
}

function fitCanvas(canvas: HTMLCanvasElement, size: Size, ratio: number): CanvasRenderingContext2D | null {
  const pw = Math.round(size.w * ratio);
  const ph = Math.round(size.h * ratio);
  if (canvas.width !== pw || canvas.height !== ph) {
    canvas.width = pw;
    canvas.height = ph;
    canvas.style.width = `${size.w}px`;
    canvas.style.height = `${size.h}px`;
  }
  const ctx = canvas.getContext('2d');
  ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
  return ctx;
}

export interface ChartViewProps {
  symbol: string;
  tf: Timeframe;
  active: boolean;
  onOrder: (side: 'BUY' | 'SELL', lots: number) => void;
  scripts: readonly ChartScript[];
  onScriptError: (name: string, message: string) => void;
  indicators: readonly IndicatorInstance[];
  cfg: ChartConfig;
  setCfg: (cfg: ChartConfig) => void;
  tool: DrawingTool;
  setTool: (tool: DrawingTool) => void;
  setTf: (tf: Timeframe) => void;
  onIndicatorsList: () => void;
  onDropItem: (text: string) => void;
  onProperties: () => void;
}

export function ChartView(props: ChartViewProps) {
  const symbol = props.symbol.toUpperCase();
  const tf = chartTimeframe(props.tf);
  const { cfg, indicators, tool } = props;
  const scripts = props.scripts ?? NO_SCRIPTS;
  const viewKey = useId();

  const tick = useStore((s) => s.ticks[symbol]);
  const tickPoints = useStore((s) => s.tickHist[symbol]);
  const allPositions = useStore((s) => s.positions);
  const bots = useStore((s) => s.bots);
  const session = useStore((s) => s.session);
  const theme = useStore((s) => s.theme);
  const connected = useStore((s) => s.connected);
  const digits = priceDigits(symbol);
  const mayTrade = session !== null && !session.readOnly;

  const ownRef = useRef<readonly Position[]>([]);
  const positions = useMemo(() => {
    ownRef.current = ownPositions(allPositions, symbol, ownRef.current);
    return ownRef.current;
  }, [allPositions, symbol]);

  const [, setRenderCount] = useState(0);
  const [scriptRun, setScriptRun] = useState(0);
  // The lots of the one-click panel and the menu's orders; kept across symbol and timeframe changes.
  const [lots, setLots] = useState(DEFAULT_LOTS);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const notices = useChartNotice(props.active !== false, cfg.notify);

  const boxRef = useRef<HTMLDivElement>(null);
  const baseRef = useRef<HTMLCanvasElement>(null);
  const pointerRef = useRef<HTMLCanvasElement>(null);
  const sizeRef = useRef<Size>({ w: 0, h: 0 });
  const viewportRef = useRef<ChartViewport>({ ...INITIAL_VIEWPORT });
  const layoutRef = useRef<ChartLayout | null>(null);
  const viewRef = useRef<PlotView | null>(null);
  const studiesRef = useRef<StudyResult[]>([]);
  const scriptResultsRef = useRef<StudyResult[]>([]);
  const dealsRef = useRef<HistoryDeal[]>(NO_DEALS);
  const seenPointRef = useRef<TickPoint | null>(null);
  const lastInputsRef = useRef<unknown[] | null>(null);
  /** The pointer layer holds nothing (no crosshair, no measurement); a new canvas starts blank. */
  const pointerBlankRef = useRef(true);
  const latestRef = useRef<Latest>({ props, symbol, tf, digits, positions, mayTrade, active: props.active !== false });
  useLayoutEffect(() => {
    latestRef.current = { props, symbol, tf, digits, positions, mayTrade, active: props.active !== false };
  });

  // One feed, one interaction controller and one scheduler per mounted view; made once, they read the latest
  // props and state through the references above whenever they run.
  const [feed] = useState(() =>
    createChartFeed({
      fetchCandles: (s, t, limit, before) => api.candles(s, t, limit, before),
      onChange: () => onFeedChange.current(),
      errorText,
    }),
  );
  const onFeedChange = useRef<() => void>(() => undefined);

  const [scheduler] = useState(() => frameScheduler((full) => paint.current(full)));
  const paint = useRef<(full: boolean) => void>(() => undefined);
  const redraw = scheduler.request;

  const [interaction] = useState(() => {
    const host: InteractionHost = {
      symbol: () => latestRef.current.symbol,
      digits: () => latestRef.current.digits,
      tool: () => latestRef.current.props.tool,
      setTool: (t) => latestRef.current.props.setTool(t as ChartViewProps['tool']),
      cfg: () => latestRef.current.props.cfg,
      mayTrade: () => latestRef.current.mayTrade,
      active: () => latestRef.current.active,
      layout: () => layoutRef.current,
      bars: () => feed.bars,
      tfMs: () => timeframeMs(latestRef.current.tf),
      viewport: () => viewportRef.current,
      setViewport: (patch) => Object.assign(viewportRef.current, patch),
      redraw: () => scheduler.request(),
      closeMenu: () => setMenu(null),
      askText: (question) => window.prompt(question),
      modify: (id, sl, tp) => api.modify(id, sl, tp),
      journal: addJournal,
      refreshAccount,
    };
    return createChartInteraction(host);
  });

  paint.current = (full: boolean) => {
    const base = baseRef.current;
    const over = pointerRef.current;
    const size = sizeRef.current;
    if (!base || !over || size.w <= 0 || size.h <= 0) return;
    const latest = latestRef.current;
    const { cfg: c, indicators: inds } = latest.props;
    const ratio = window.devicePixelRatio || 1;
    const bars = feed.bars;
    const last = bars[bars.length - 1];
    const vp = viewportRef.current;
    const gesture = interaction.state.gesture;
    const dragged: DraggedLevel | null =
      gesture?.mode === 'level' ? { id: gesture.pos.id, kind: gesture.kind, price: gesture.price } : null;
    const objects = loadObjects(latest.symbol);
    const tickNow = getState().ticks[latest.symbol];
    const inputs = [
      size.w, size.h, ratio, bars, bars.length, last?.time, last?.o, last?.h, last?.l, last?.c, last?.v,
      vp.barW, vp.offset, vp.vScale, vp.vShift, c, inds, scriptResultsRef.current, dealsRef.current,
      latest.positions, tickNow, objects, interaction.state.selected, dragged?.price, dragged?.id, dragged?.kind,
      feed.status, latest.symbol, latest.tf, latest.digits,
    ];
    if (full || !sameInputs(lastInputsRef.current, inputs)) {
      lastInputsRef.current = inputs;
      const ctx = fitCanvas(base, size, ratio);
      if (!ctx) return;
      const studies: StudyResult[] = [];
      if (bars.length > 0) {
        for (const inst of inds) {
          const res = evaluateIndicator(inst, bars, viewKey);
          if (res) studies.push(res);
        }
        studies.push(...scriptResultsRef.current);
      }
      studiesRef.current = studies;
      const tfMs = timeframeMs(latest.tf);
      const result = drawChart({
        ctx,
        width: size.w,
        height: size.h,
        bars,
        viewport: vp,
        symbol: latest.symbol,
        tf: latest.tf,
        digits: latest.digits,
        cfg: c,
        tick: tickNow,
        studies,
        positions: latest.positions,
        deals: dealsRef.current,
        dragged,
        drawObjects: (g, layout) =>
          drawObjects(g, objects, interaction.state.selected, objectGeometry(layout, bars, tfMs, latest.digits)),
        statusText: feed.status,
        now: serverNow(serverClock, Date.now()),
      });
      layoutRef.current = result.layout;
      viewRef.current = result.view;
      if (result.wantsOlder && result.layout) {
        const start = result.layout.start;
        setTimeout(() => feed.loadOlder(start), 0);
      }
    }
    // Without the pointer over a drawn chart the layer stays blank: clearing it again on every tick would make
    // the page composite a second full-size canvas for nothing.
    const pointerShown = layoutRef.current !== null && interaction.state.pointer !== null;
    if (!pointerShown && pointerBlankRef.current) return;
    const octx = fitCanvas(over, size, ratio);
    if (!octx) return;
    pointerBlankRef.current = !pointerShown;
    const measure: Measurement | null =
      gesture?.mode === 'measure' ? { x: gesture.x, y: gesture.y, index: gesture.gi, price: gesture.price } : null;
    drawPointerLayer({
      ctx: octx,
      width: size.w,
      height: size.h,
      layout: layoutRef.current,
      bars,
      tfMs: timeframeMs(latest.tf),
      digits: latest.digits,
      cfg: latest.props.cfg,
      studies: studiesRef.current,
      view: viewRef.current,
      pointer: interaction.state.pointer,
      measure,
    });
  };

  /** Folds the ticks seen since the last call into the bars. */
  const consumeTicks = useRef<() => void>(() => undefined);
  consumeTicks.current = () => {
    if (feed.bars.length === 0) return;
    const list = getState().tickHist[latestRef.current.symbol];
    const points = pointsAfter(list, seenPointRef.current);
    if (list && list.length > 0) seenPointRef.current = list[list.length - 1];
    if (points.length === 0) return;
    const now = Date.now();
    noteServerTime(serverClock, points[points.length - 1].t, now);
    const before = feed.bars.length;
    const outcome = feed.applyTicks(points, timeframeMs(latestRef.current.tf), serverNow(serverClock, now));
    if (outcome === 'none' || outcome === 'waiting') return;
    if (outcome === 'opened') {
      const vp = viewportRef.current;
      if (latestRef.current.props.cfg.autoscroll) vp.offset = 0;
      else if (vp.offset > 0) vp.offset += feed.bars.length - before;
      if ((latestRef.current.props.scripts ?? NO_SCRIPTS).length > 0) setScriptRun((n) => n + 1);
    }
    setRenderCount((n) => n + 1);
    redraw();
  };

  onFeedChange.current = () => {
    consumeTicks.current();
    setRenderCount((n) => n + 1);
    redraw();
  };

  // A fresh start for every symbol and timeframe: the zoom stays, everything else starts again.
  useEffect(() => {
    layoutRef.current = null;
    Object.assign(viewportRef.current, { offset: 0, vScale: 1, vShift: 0 });
    interaction.reset();
    // Ticks from before the request are in the page; the ones after it are folded in when it arrives.
    const list = getState().tickHist[symbol];
    seenPointRef.current = list && list.length > 0 ? list[list.length - 1] : null;
    feed.load(symbol, tf);
    redraw();
  }, [feed, interaction, redraw, symbol, tf]);

  useEffect(
    () => () => {
      feed.dispose();
      scheduler.cancel();
      forgetIndicatorView(viewKey);
    },
    [feed, scheduler, viewKey],
  );

  useEffect(() => {
    consumeTicks.current();
  }, [tickPoints]);

  // The newest page is fetched again after a stream reconnection and when the page is shown again: ticks
  // missed meanwhile would otherwise leave gaps and lost extremes.
  const wasDisconnected = useRef(false);
  useEffect(() => {
    if (!connected) {
      wasDisconnected.current = true;
      return;
    }
    if (wasDisconnected.current) {
      wasDisconnected.current = false;
      feed.catchUp();
    }
  }, [connected, feed]);

  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'visible') feed.catchUp();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [feed]);

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const measure = () => {
      const w = box.clientWidth;
      const h = box.clientHeight;
      if (w !== sizeRef.current.w || h !== sizeRef.current.h) sizeRef.current = { w, h };
      redraw(true);
    };
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(box);
    const timer = setInterval(() => redraw(true), REDRAW_INTERVAL_MS);
    return () => {
      observer?.disconnect();
      clearInterval(timer);
    };
  }, [redraw, theme]);

  useEffect(() => subscribeObjects(symbol, () => redraw()), [redraw, symbol]);

  useEffect(() => {
    redraw();
  }, [cfg, indicators, tool, positions, tick, redraw]);

  // Chart scripts run again for a new symbol or timeframe, a new bar, and a change of their sources or inputs.
  const signature = scriptsSignature(scripts);
  const scriptsRef = useRef(scripts);
  scriptsRef.current = scripts;
  useEffect(() => {
    const list = scriptsRef.current;
    if (list.length === 0) {
      scriptResultsRef.current = [];
      redraw();
      return;
    }
    let current = true;
    void runChartScripts(list, symbol, tf, (request) => api.runScript(request), (name, message) =>
      latestRef.current.props.onScriptError(name, message),
    ).then((results) => {
      if (!current) return;
      scriptResultsRef.current = results;
      redraw();
    });
    return () => {
      current = false;
    };
  }, [symbol, tf, scriptRun, signature, redraw]);

  // The symbol's closed deals, while the option is on; again when the set of positions changes (a position
  // closed becomes a deal).
  const historyOn = cfg.history;
  const idsSignature = positionIdsSignature(allPositions);
  useEffect(() => {
    dealsRef.current = NO_DEALS;
    if (!historyOn) {
      redraw();
      return;
    }
    let current = true;
    api.history('3m').then(
      (deals) => {
        if (!current) return;
        dealsRef.current = deals.filter((d) => d.symbol.toUpperCase() === symbol);
        redraw();
      },
      () => {
        // No deals are drawn when the history cannot be loaded.
      },
    );
    return () => {
      current = false;
    };
  }, [symbol, historyOn, idsSignature, redraw]);

  // Pointer input goes to the interaction controller; the pointer is captured while a gesture is under way so
  // that it ends on release wherever that happens.
  const pointAt = (e: { clientX: number; clientY: number }): PointerPoint => {
    const rect = boxRef.current?.getBoundingClientRect();
    return {
      x: e.clientX - (rect?.left ?? 0),
      y: e.clientY - (rect?.top ?? 0),
      winX: e.clientX,
      winY: e.clientY,
    };
  };
  const isInside = (p: PointerPoint) => p.x >= 0 && p.y >= 0 && p.x < sizeRef.current.w && p.y < sizeRef.current.h;
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (interaction.pointerDown(pointAt(e), e.button)) e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const p = pointAt(e);
    interaction.pointerMove(p, isInside(p));
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (e.currentTarget.hasPointerCapture?.(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    interaction.pointerUp();
  };

  useChartHandle({
    zoom: (factor) => interaction.zoom(factor),
    notice: (text, ok) => notices.show(text, ok !== false),
    picture: () => baseRef.current?.toDataURL('image/png') ?? null,
  });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => interaction.keyDown(e.key, e.target as { tagName?: unknown } | null);
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [interaction]);

  const acceptDrag = (e: DragEvent) => {
    if (e.dataTransfer.types.includes(NAV_DRAG_TYPE)) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    }
  };

  const bars = feed.bars;
  const lastBar = bars[bars.length - 1];
  const ohlc =
    cfg.ohlc && lastBar ? ` ${[lastBar.o, lastBar.h, lastBar.l, lastBar.c].map((v) => v.toFixed(digits)).join(' ')}` : '';
  const experts = expertsOnChart(bots, symbol, tf);

  // The bar count and the failure text are also written on the element, where browser tests read what the
  // canvas shows.
  return (
    <div className="chart" data-bars={bars.length} data-status={feed.status ?? undefined}>
      <div className="chart-head">
        <b>{`${symbol},${tf}`}</b>
        {ohlc}
      </div>
      {experts.length > 0 && (
        <div className="chart-ea" title="Expert Advisors running on this chart (Toolbox → Experts)">
          {experts.map((b) => (
            <span key={b.id} className={b.active ? 'on' : undefined}>
              {`${b.script} ${b.active ? '☺' : '☹'}`}
            </span>
          ))}
        </div>
      )}
      {mayTrade && (
        <OneClickPanel symbol={symbol} digits={digits} lots={lots} setLots={setLots} bottom={cfg.oneClickBottom} onOrder={props.onOrder} />
      )}
      <div
        ref={boxRef}
        className={`chart-canvas tool-${tool}`}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={() => interaction.pointerCancel()}
        onPointerLeave={(e) => {
          if (!e.currentTarget.hasPointerCapture?.(e.pointerId)) interaction.pointerLeave();
        }}
        onWheel={(e) => interaction.wheel(e.deltaY)}
        onDoubleClick={(e) => interaction.doubleClick(pointAt(e))}
        onContextMenu={(e) => {
          e.preventDefault();
          const anchor = interaction.contextMenu(pointAt(e));
          if (anchor) setMenu({ anchor, at: { x: e.clientX, y: e.clientY } });
        }}
        onDragOver={acceptDrag}
        onDrop={(e) => {
          const text = e.dataTransfer.getData(NAV_DRAG_TYPE);
          if (!text) return;
          e.preventDefault();
          props.onDropItem(text);
        }}
      >
        <canvas ref={baseRef} />
        <canvas ref={pointerRef} className="chart-pointer" />
        <ChartNotice notice={notices.notice} />
        {menu && (
          <ChartContextMenu
            menu={menu}
            view={props}
            symbol={symbol}
            tf={tf}
            digits={digits}
            lots={lots}
            mayTrade={mayTrade}
            interaction={interaction}
            close={() => setMenu(null)}
          />
        )}
      </div>
    </div>
  );
}
