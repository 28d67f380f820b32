// Paints one chart in one pass and returns the geometry of what it drew. Everything comes in as an argument:
// the context (already scaled to CSS pixels), the bars, the view, the options, the quote, the studies, the
// positions and deals; nothing is kept between calls. Bars, wicks, bodies and volume columns of one colour
// are gathered into one path each, so a frame costs a handful of strokes however many bars are visible.
import type { PlotView, StudyResult } from '../indicators/types';
import { drawOverlays, drawSubWindow, overlayRange } from '../indicators/render';
import { isOpenPosition } from '../session/positionStatus';
import { parseServerTime } from '../session/serverTime';
import type { HistoryDeal, Position, Tick, Bar } from '../session/types';
import { completeChartColors, PRICE_AXIS_WIDTH, TIMEFRAME_SECONDS, type ChartColors, type ChartConfig, type Timeframe } from './constants';
import { priceTagLine, tradeArrow, tradeLevelLine } from './drawParts';
import {
  chartRegions,
  indexAtTime,
  isPrice,
  priceRange,
  timeframeMs,
  visibleRange,
  xAtIndex,
  yAtPrice,
  type ChartLayout,
  type ChartViewport,
  type LevelHandle,
} from './geometry';
import { countdownText, separatorKey, timeLabel } from './timeText';

export const CHART_FONT = '11px Segoe UI, Arial';
export const LOADING_TEXT = 'Loading chart…';

export const BUY_COLOR = '#2f7bf5';
export const SELL_COLOR = '#ef5350';
const SL_COLOR = '#e53935';
const TP_COLOR = '#00c853';

/** Loaded bars left of the first visible one below which an older page is wanted. */
export const PAGING_THRESHOLD = 30;

/** An SL or TP line being dragged: drawn at `price` instead of the stored value. */
export interface DraggedLevel {
  id: string;
  kind: 'sl' | 'tp';
  price: number;
}

export interface ChartDrawInput {
  /** Scaled so that one unit is one CSS pixel. */
  ctx: CanvasRenderingContext2D;
  width: number;
  height: number;
  bars: readonly Bar[];
  viewport: ChartViewport;
  symbol: string;
  tf: Timeframe;
  digits: number;
  cfg: ChartConfig;
  tick: Tick | undefined;
  /** Indicator results in list order, then the chart scripts' results. */
  studies: readonly StudyResult[];
  /** The store's positions and pending orders; those of other symbols are skipped. */
  positions: readonly Position[];
  deals: readonly HistoryDeal[];
  dragged?: DraggedLevel | null;
  /** Draws the symbol's drawing objects (the selected one selected); called clipped to the main area. */
  drawObjects?: ((ctx: CanvasRenderingContext2D, layout: ChartLayout) => void) | null;
  /** Shown instead of the loading text while the chart has no bars (a failed load). */
  statusText?: string | null;
  /** The trading server's time now, epoch ms, for the countdown. */
  now: number;
}

export interface ChartDrawResult {
  /** None while there are no bars. */
  layout: ChartLayout | null;
  /** The visible part as handed to the study renderer; the pointer layer reuses it. */
  view: PlotView | null;
  /** Fewer than 30 loaded bars lie left of the view: an older page is wanted. */
  wantsOlder: boolean;
}

/** The chart colours with the defaults filling whatever the configuration lacks. */
export function chartColors(cfg: ChartConfig): ChartColors {
  return completeChartColors(cfg.colors);
}

const crisp = (v: number) => Math.round(v) + 0.5;

/** Paints the whole chart; see the module comment. */
export function drawChart(input: ChartDrawInput): ChartDrawResult {
  const { ctx, width: W, height: H, bars, viewport, cfg, digits } = input;
  const colors = chartColors(cfg);
  ctx.font = CHART_FONT;
  ctx.globalAlpha = 1;
  ctx.lineWidth = 1;
  ctx.setLineDash([]);
  ctx.fillStyle = colors.bg;
  ctx.fillRect(0, 0, W, H);

  if (bars.length === 0) {
    ctx.fillStyle = colors.fg;
    const text = input.statusText;
    if (text) {
      ctx.textAlign = 'center';
      ctx.fillText(text, W / 2, H / 2);
      ctx.textAlign = 'start';
    } else {
      ctx.fillText(LOADING_TEXT, W / 2 - 40, H / 2);
    }
    return { layout: null, view: null, wantsOlder: false };
  }

  const studies = input.studies;
  let nonOverlays = 0;
  for (const s of studies) if (!s.overlay) nonOverlays++;
  const regions = chartRegions(W, H, nonOverlays, cfg.volumes);
  const { plotW, plotH, mainH, priceH, subH, subCount } = regions;

  const n = bars.length;
  const { start, end, x0 } = visibleRange(n, plotW, viewport, cfg.shift);
  const barW = viewport.barW;
  const slice = bars.slice(start, end);
  const centre = (k: number) => x0 + k * barW + barW / 2;
  const view: PlotView = { slice, xAt: centre, plotW, axisW: PRICE_AXIS_WIDTH, barW };

  let barLo = Infinity;
  let barHi = -Infinity;
  for (const b of slice) {
    if (b.l < barLo) barLo = b.l;
    if (b.h > barHi) barHi = b.h;
  }
  const live = viewport.offset < 1 && input.tick !== undefined;
  const [overlayLo, overlayHi] = studies.length > 0 ? overlayRange(studies, view) : [Infinity, -Infinity];
  const { lo, hi } = priceRange({
    barLo,
    barHi,
    tick: live ? input.tick : null,
    overlayLo,
    overlayHi,
    digits,
    vScale: viewport.vScale,
    vShift: viewport.vShift,
  });
  const layout: ChartLayout = { start, x0, barW, lo, hi, priceH, plotW, plotH, levels: [] };
  const span = hi - lo;
  const yOf = (p: number) => ((hi - p) / span) * priceH;

  drawPriceGrid(ctx, layout, colors, cfg.grid, digits);
  drawTimeAxis(ctx, slice, centre, input.tf, colors, cfg.grid, plotH, H);
  if (cfg.separators) drawSeparators(ctx, slice, centre, barW, TIMEFRAME_SECONDS[input.tf], colors.fg, plotH);

  ctx.strokeStyle = colors.grid;
  ctx.beginPath();
  ctx.moveTo(plotW + 0.5, 0);
  ctx.lineTo(plotW + 0.5, plotH);
  ctx.stroke();

  ctx.save();
  clipTo(ctx, plotW, mainH);
  drawPrices(ctx, slice, centre, barW, yOf, cfg, colors);
  ctx.restore();

  if (cfg.volumes) drawVolumes(ctx, slice, centre, barW, colors.vol, mainH, regions.bandH);

  if (studies.length > 0) {
    ctx.font = CHART_FONT;
    ctx.setLineDash([]);
    ctx.lineWidth = 1;
    ctx.globalAlpha = 1;
    ctx.save();
    clipTo(ctx, plotW, mainH);
    drawOverlays(ctx, studies, view, yOf, digits);
    ctx.restore();
    let i = 0;
    for (const s of studies) {
      if (s.overlay) continue;
      if (i >= subCount) break;
      drawSubWindow(ctx, s, view, mainH + i * subH, subH, colors.fg, colors.grid);
      i++;
    }
  }

  if (input.drawObjects) {
    ctx.save();
    clipTo(ctx, plotW, mainH);
    input.drawObjects(ctx, layout);
    ctx.restore();
    ctx.font = CHART_FONT;
    ctx.setLineDash([]);
    ctx.lineWidth = 1;
    ctx.globalAlpha = 1;
  }

  if (cfg.history && input.deals.length > 0) {
    ctx.save();
    clipTo(ctx, plotW, mainH);
    drawDeals(ctx, input.deals, bars, timeframeMs(input.tf), layout, slice[0].time);
    ctx.restore();
  }

  if (cfg.levels) drawTradeLevels(ctx, input, layout);

  if (live) drawPriceTags(ctx, input, layout, bars[n - 1], colors);

  return { layout, view, wantsOlder: start < PAGING_THRESHOLD };
}

function clipTo(ctx: CanvasRenderingContext2D, w: number, h: number): void {
  ctx.beginPath();
  ctx.rect(0, 0, w, h);
  ctx.clip();
}

function drawPriceGrid(ctx: CanvasRenderingContext2D, layout: ChartLayout, colors: ChartColors, grid: boolean, digits: number) {
  const { priceH, plotW, hi, lo } = layout;
  const count = Math.max(3, Math.floor(priceH / 42));
  if (grid) {
    ctx.strokeStyle = colors.grid;
    ctx.setLineDash([3, 3]);
    ctx.beginPath();
    for (let k = 0; k <= count; k++) {
      const y = crisp((priceH * k) / count);
      ctx.moveTo(0, y);
      ctx.lineTo(plotW, y);
    }
    ctx.stroke();
    ctx.setLineDash([]);
  }
  ctx.fillStyle = colors.fg;
  for (let k = 1; k <= count; k++) {
    const y = crisp((priceH * k) / count);
    ctx.fillText((hi - ((hi - lo) * k) / count).toFixed(digits), plotW + 6, y + 4);
  }
}

const TIME_LABEL_GAP = 90;
/** Left-most x of a time label's text, px. */
const TIME_LABEL_LEFT = 2;

function drawTimeAxis(
  ctx: CanvasRenderingContext2D,
  slice: readonly Bar[],
  centre: (k: number) => number,
  tf: Timeframe,
  colors: ChartColors,
  grid: boolean,
  plotH: number,
  H: number,
) {
  const xs: number[] = [];
  const labels: string[] = [];
  let lastX = -Infinity;
  for (let k = 0; k < slice.length; k++) {
    const x = crisp(centre(k));
    if (k > 0 && x - lastX < TIME_LABEL_GAP) continue;
    lastX = x;
    xs.push(x);
    labels.push(timeLabel(slice[k].time, tf));
  }
  if (grid) {
    ctx.strokeStyle = colors.grid;
    ctx.setLineDash([3, 3]);
    ctx.beginPath();
    for (const x of xs) {
      ctx.moveTo(x, 0);
      ctx.lineTo(x, plotH);
    }
    ctx.stroke();
    ctx.setLineDash([]);
  }
  ctx.fillStyle = colors.fg;
  // The first label stands 22 px left of its bar; near the left edge that would cut off its leading figures
  // ("45" for 13:45), so it is kept inside the canvas.
  for (let i = 0; i < xs.length; i++) ctx.fillText(labels[i], Math.max(TIME_LABEL_LEFT, xs[i] - 22), H - 6);
}

function drawSeparators(
  ctx: CanvasRenderingContext2D,
  slice: readonly Bar[],
  centre: (k: number) => number,
  barW: number,
  seconds: number,
  fg: string,
  plotH: number,
) {
  ctx.strokeStyle = fg;
  ctx.globalAlpha = 0.6;
  ctx.setLineDash([2, 4]);
  ctx.beginPath();
  let prev = slice.length > 0 ? separatorKey(slice[0].time, seconds) : 0;
  for (let k = 1; k < slice.length; k++) {
    const key = separatorKey(slice[k].time, seconds);
    if (key !== prev) {
      const x = crisp(centre(k) - barW / 2);
      ctx.moveTo(x, 0);
      ctx.lineTo(x, plotH);
    }
    prev = key;
  }
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.globalAlpha = 1;
}

function drawPrices(
  ctx: CanvasRenderingContext2D,
  slice: readonly Bar[],
  centre: (k: number) => number,
  barW: number,
  yOf: (p: number) => number,
  cfg: ChartConfig,
  colors: ChartColors,
) {
  if (cfg.type === 'line') {
    ctx.strokeStyle = colors.line;
    ctx.lineWidth = 1.3;
    ctx.beginPath();
    for (let k = 0; k < slice.length; k++) {
      const x = centre(k);
      const y = yOf(slice[k].c);
      if (k === 0) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
    ctx.stroke();
    ctx.lineWidth = 1;
    return;
  }
  const candles = cfg.type === 'candles';
  const tickLen = Math.max(2, barW * 0.35);
  const bodyW = Math.max(1, barW * 0.65);
  for (const up of [true, false]) {
    ctx.beginPath();
    let any = false;
    for (let k = 0; k < slice.length; k++) {
      const b = slice[k];
      if (b.c >= b.o !== up) continue;
      any = true;
      const x = crisp(centre(k));
      ctx.moveTo(x, yOf(b.h));
      ctx.lineTo(x, yOf(b.l));
      if (!candles) {
        const yo = crisp(yOf(b.o));
        const yc = crisp(yOf(b.c));
        ctx.moveTo(x - tickLen, yo);
        ctx.lineTo(x, yo);
        ctx.moveTo(x, yc);
        ctx.lineTo(x + tickLen, yc);
      }
    }
    if (!any) continue;
    const color = up ? colors.up : colors.down;
    ctx.strokeStyle = color;
    ctx.stroke();
    if (!candles) continue;
    ctx.beginPath();
    for (let k = 0; k < slice.length; k++) {
      const b = slice[k];
      if (b.c >= b.o !== up) continue;
      const x = crisp(centre(k));
      const top = yOf(Math.max(b.o, b.c));
      const bottom = yOf(Math.min(b.o, b.c));
      ctx.rect(x - bodyW / 2, top, bodyW, Math.max(1, bottom - top));
    }
    ctx.fillStyle = color;
    ctx.fill();
  }
}

function drawVolumes(
  ctx: CanvasRenderingContext2D,
  slice: readonly Bar[],
  centre: (k: number) => number,
  barW: number,
  color: string,
  mainH: number,
  bandH: number,
) {
  let m = 1;
  for (const b of slice) if (b.v > m) m = b.v;
  const halfW = Math.max(0.5, barW * 0.15);
  const w = Math.max(1, barW * 0.3);
  const scale = (bandH - 4) / m;
  ctx.fillStyle = color;
  ctx.beginPath();
  for (let k = 0; k < slice.length; k++) {
    const h = slice[k].v * scale;
    if (!(h > 0)) continue;
    ctx.rect(Math.round(centre(k)) - halfW, mainH - h, w, h);
  }
  ctx.fill();
}

function drawDeals(
  ctx: CanvasRenderingContext2D,
  deals: readonly HistoryDeal[],
  bars: readonly Bar[],
  tfMs: number,
  layout: ChartLayout,
  firstVisible: number,
) {
  for (const deal of deals) {
    const open = parseServerTime(deal.open_time);
    const close = parseServerTime(deal.close_time);
    if (open === null || close === null || close < firstVisible) continue;
    const openPrice = deal.open_price;
    const closePrice = deal.close_price;
    if (!isPrice(openPrice) || !isPrice(closePrice)) continue;
    const x1 = xAtIndex(layout, indexAtTime(bars, tfMs, open));
    const x2 = xAtIndex(layout, indexAtTime(bars, tfMs, close));
    const y1 = yAtPrice(layout, openPrice);
    const y2 = yAtPrice(layout, closePrice);
    const buy = deal.side === 'BUY';
    const color = buy ? BUY_COLOR : SELL_COLOR;
    ctx.strokeStyle = color;
    ctx.setLineDash([3, 3]);
    ctx.beginPath();
    ctx.moveTo(x1, y1);
    ctx.lineTo(x2, y2);
    ctx.stroke();
    ctx.setLineDash([]);
    tradeArrow(ctx, x1, y1, buy, color);
    tradeArrow(ctx, x2, y2, !buy, buy ? SELL_COLOR : BUY_COLOR);
  }
}

/** "#" and the first 8 characters of the id without its dashes, in upper case. */
export function positionTag(id: unknown): string {
  return '#' + String(id ?? '').replace(/-/g, '').slice(0, 8).toUpperCase();
}

/** The label of a position's or order's open-price line. */
export function positionLineText(pos: Position, pending: boolean, showPnl: boolean): string {
  let text = `${positionTag(pos.id)} ${String(pos.side).toLowerCase()}`;
  if (pending) text += ` ${String(pos.type).toLowerCase()}`;
  text += ` ${Number(pos.lots).toFixed(2)}`;
  if (!pending && showPnl) {
    const pnl = Number(pos.pnl);
    if (Number.isFinite(pnl)) text += `  ${pnl >= 0 ? '+' : ''}${pnl.toFixed(2)}`;
  }
  return text;
}

/** Whether a line at y lies in the price area (0 at its top, priceH at its bottom), where levels and tags belong. */
const inPriceArea = (layout: ChartLayout, y: number): boolean => y >= 0 && y <= layout.priceH;

/**
 * The lines of the symbol's positions and orders, clipped to the price area: a level outside the visible price
 * range is not drawn and cannot be grabbed, so it never lies over the volume band, a sub-window or the time axis.
 * A dragged SL or TP is drawn last, on top, so the label beside the pointer names the order that changes.
 */
function drawTradeLevels(ctx: CanvasRenderingContext2D, input: ChartDrawInput, layout: ChartLayout) {
  const { cfg, digits, symbol, dragged } = input;
  const plotW = layout.plotW;
  let draggedLine: (() => void) | null = null;
  const level = (pos: Position, kind: 'sl' | 'tp', price: number) => {
    const y = yAtPrice(layout, price);
    if (!inPriceArea(layout, y)) return;
    tradeLevelLine(ctx, plotW, y, kind === 'sl' ? SL_COLOR : TP_COLOR, `${positionTag(pos.id)} ${kind} ${price.toFixed(digits)}`, false);
    const handle: LevelHandle = { y, kind, pos };
    layout.levels.push(handle);
  };
  ctx.save();
  clipTo(ctx, plotW, layout.priceH);
  for (const pos of input.positions) {
    if (typeof pos.symbol !== 'string' || pos.symbol.toUpperCase() !== symbol) continue;
    const pending = !isOpenPosition(pos);
    if (pending ? !cfg.orders : !cfg.positions) continue;
    if (isPrice(pos.open_price)) {
      const y = yAtPrice(layout, pos.open_price);
      const color = pos.side === 'BUY' ? BUY_COLOR : SELL_COLOR;
      if (inPriceArea(layout, y)) tradeLevelLine(ctx, plotW, y, color, positionLineText(pos, pending, cfg.pl), !pending);
    }
    if (!cfg.sltp) continue;
    for (const kind of ['sl', 'tp'] as const) {
      const isDragged = dragged != null && dragged.id === pos.id && dragged.kind === kind;
      const price = isDragged ? dragged.price : Number(pos[kind]);
      if (!isPrice(price)) continue;
      if (isDragged) draggedLine = () => level(pos, kind, price);
      else level(pos, kind, price);
    }
  }
  draggedLine?.();
  ctx.restore();
}

/** The last, ask and bid tags; one whose price lies outside the visible range is not drawn. */
function drawPriceTags(
  ctx: CanvasRenderingContext2D,
  input: ChartDrawInput,
  layout: ChartLayout,
  lastBar: Bar,
  colors: ChartColors,
) {
  const { cfg, digits, tick } = input;
  if (!tick) return;
  const { plotW, priceH } = layout;
  const tag = (price: number, color: string, second?: string, dashed = false) => {
    const y = yAtPrice(layout, price);
    if (inPriceArea(layout, y)) priceTagLine(ctx, plotW, y, price.toFixed(digits), color, second, dashed, priceH);
  };
  if (cfg.lastLine) tag(lastBar.c, colors.last, undefined, true);
  if (cfg.askLine && isPrice(tick.ask)) tag(tick.ask, colors.ask);
  if (isPrice(tick.bid)) tag(tick.bid, colors.bid, cfg.countdown ? countdownText(TIMEFRAME_SECONDS[input.tf], input.now) : undefined);
}
