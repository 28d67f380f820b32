// The body of one chart window: the header, the expert badges, the one-click panel and the canvas box with the
// chart and its pointer layer. The chart itself (data, viewport, pointer, painting) is the chart controller's;
// this component mounts the canvases, hands the controller its props and renders what lies over the canvas.
// Nothing here reads a quote: a tick reaches the canvas through the controller, the header through its own
// subscription and the one-click prices through theirs, so a tick renders none of this component.
import { useEffect, useId, useLayoutEffect, useRef, useState, type DragEvent, type PointerEvent } from 'react';
import type { IndicatorInstance } from '../indicators/types';
import { api } from '../session/api';
import { expertsOnChart } from '../session/chartExperts';
import { errorText } from '../session/errorText';
import { setText } from '../session/liveText';
import { refreshAccount } from '../session/marketData';
import { NAV_DRAG_TYPE } from '../session/navigatorDrag';
import { priceDigits } from '../session/orders';
import { addJournal, terminalStore } from '../session/store';
import type { ChartScript } from '../session/types';
import { useStore } from '../session/useStore';
import { createChartController, type ChartController, type ChartServices } from './chartController';
import { chartTimeframe } from './chartInputs';
import type { ChartConfig, Timeframe } from './constants';
import { ChartContextMenu, type OpenMenu } from './ContextMenu';
import { ChartNotice, useChartNotice } from './ChartNotice';
import { watchCoveredParts } from './coveredParts';
import type { DrawingTool } from './drawingTools';
import type { PointerPoint } from './interaction';
import { OneClickPanel } from './OneClickPanel';
import { DEFAULT_LOTS } from './oneClickRules';
import { useChartHandle } from './useChartHandle';

const NO_SCRIPTS: ChartViewProps['scripts'] = [];

/** The page's own services for a chart controller. */
export const PAGE_CHART_SERVICES: ChartServices = {
  store: terminalStore,
  fetchCandles: (s, t, limit, before) => api.candles(s, t, limit, before),
  runScript: (request) => api.runScript(request),
  history: (range) => api.history(range),
  modify: (id, sl, tp) => api.modify(id, sl, tp),
  journal: addJournal,
  refreshAccount,
  askText: (question) => window.prompt(question),
  errorText,
  pixelRatio: () => window.devicePixelRatio || 1,
  now: () => Date.now(),
};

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
  /** The page's services unless a test hands in its own. */
  services?: ChartServices;
}

/**
 * The symbol and timeframe in bold and, with `ohlc` on, the last bar's prices: the controller's header
 * subscription writes them in place, so neither ticks nor new bars render the header.
 */
function ChartHeader({ controller, symbol, tf }: { controller: ChartController; symbol: string; tf: Timeframe }) {
  const prices = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const show = () => {
      const ohlc = controller.header();
      setText(prices.current, ohlc ? ` ${ohlc}` : '');
    };
    show();
    return controller.subscribeHeader(show);
  }, [controller]);
  return (
    <div className="chart-head">
      <b>{`${symbol},${tf}`}</b>
      <span ref={prices} />
    </div>
  );
}

/** The experts attached to this chart's symbol and timeframe, each with its state. */
function ChartExperts({ symbol, tf }: { symbol: string; tf: Timeframe }) {
  const bots = useStore((s) => s.bots);
  const experts = expertsOnChart(bots, symbol, tf);
  if (experts.length === 0) return null;
  return (
    <div className="chart-ea" title="Expert Advisors running on this chart (Toolbox → Experts)">
      {experts.map((b) => (
        <span key={b.id} className={b.active ? 'on' : undefined}>
          {`${b.script} ${b.active ? '☺' : '☹'}`}
        </span>
      ))}
    </div>
  );
}

export function ChartView(props: ChartViewProps) {
  const symbol = props.symbol.toUpperCase();
  const tf = chartTimeframe(props.tf);
  const { cfg, indicators, tool } = props;
  const scripts = props.scripts ?? NO_SCRIPTS;
  const viewKey = useId();
  const mayTrade = useStore((s) => s.session !== null && !s.session.readOnly);
  // The digits change when the instrument list arrives; a selector that reads no quote renders only then.
  const digits = useStore(() => priceDigits(symbol));

  // The lots of the one-click panel and the menu's orders; kept across symbol and timeframe changes.
  const [lots, setLots] = useState(DEFAULT_LOTS);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const notices = useChartNotice(props.active !== false, cfg.notify);

  const rootRef = useRef<HTMLDivElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const baseRef = useRef<HTMLCanvasElement>(null);
  const pointerRef = useRef<HTMLCanvasElement>(null);

  // Made once per mounted view; it starts working only when attached to the canvases below.
  const [controller] = useState(() => createChartController(props.services ?? PAGE_CHART_SERVICES, viewKey));
  const interaction = controller.interaction;

  useLayoutEffect(() => {
    controller.update({
      symbol,
      tf,
      digits,
      cfg,
      indicators,
      tool,
      setTool: props.setTool,
      scripts,
      onScriptError: props.onScriptError,
      mayTrade,
      active: props.active !== false,
      closeMenu: () => setMenu(null),
    });
  });

  useLayoutEffect(() => {
    const [base, pointer] = [baseRef.current, pointerRef.current];
    if (!base || !pointer) return;
    return controller.attach({ base, pointer, root: rootRef.current });
  }, [controller]);

  useEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const measure = () => controller.resize(box.clientWidth, box.clientHeight);
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(box);
    return () => observer?.disconnect();
  }, [controller]);

  // Trade-level labels make way for the header, the badges and the one-click panel over the canvas.
  useEffect(() => {
    const [root, box] = [rootRef.current, boxRef.current];
    if (!root || !box) return;
    return watchCoveredParts(root, box, (parts) => controller.cover(parts));
  }, [controller]);

  // Ticks missed while the page was hidden would otherwise leave gaps and lost extremes.
  useEffect(() => {
    const onVisibility = () => {
      if (document.visibilityState === 'visible') controller.catchUp();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => document.removeEventListener('visibilitychange', onVisibility);
  }, [controller]);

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
  const isInside = (p: PointerPoint) => {
    const { w, h } = controller.size();
    return p.x >= 0 && p.y >= 0 && p.x < w && p.y < h;
  };
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (interaction.pointerDown(pointAt(e), e.button)) e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    const p = pointAt(e);
    interaction.pointerMove(p, isInside(p));
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (e.currentTarget.hasPointerCapture?.(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
    const p = pointAt(e);
    interaction.pointerUp(p, isInside(p));
  };

  useChartHandle({
    zoom: (factor) => interaction.zoom(factor),
    notice: (text, ok) => notices.show(text, ok !== false),
    picture: () => controller.picture(),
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

  // The controller writes the bar count and the failure text on the root element (`data-bars`,
  // `data-status`), where browser tests read what the canvas shows.
  return (
    <div className="chart-place">
      <div ref={rootRef} className="chart">
        <ChartHeader controller={controller} symbol={symbol} tf={tf} />
        <ChartExperts symbol={symbol} tf={tf} />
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
    </div>
  );
}
