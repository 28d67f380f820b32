// Paints one chart in one pass and returns the geometry of what it drew. Everything comes in as an argument:
// the context (already scaled to CSS pixels), the bars, the view, the options, the quote, the studies, the
// positions and deals; nothing is kept between calls. Bars, wicks, bodies and volume columns of one colour
// are gathered into one path each, so a frame costs a handful of strokes however many bars are visible.
import type { PlotView, StudyResult } from '../indicators/types';
import { drawOverlays, drawSubWindow, overlayRange } from '../indicators/render';
import { LABEL_FONT } from '../session/canvasText';
import type { DrawingContext } from '../session/drawingContext';
import { isOpenPosition } from '../session/positionStatus';
import { parseServerTime } from '../session/serverTime';
import type { HistoryDeal, Position, Tick, Bar } from '../session/types';
import { completeChartColors, PRICE_AXIS_WIDTH, TIME_AXIS_HEIGHT, TIMEFRAME_SECONDS, type ChartColors, type ChartConfig, type Timeframe } from './constants';
import { LEVEL_TEXT_INSET, levelLabelRects, priceTagLine, priceTagTop, TAG_H, TAG_H_TWO_LINES, tradeArrow, tradeLevelLine } from './drawParts';
import {
  chartRegions,
  type ChartRegions,
  indexAtTime,
  inPriceArea,
  isPrice,
  priceRange,
  timeframeMs,
  visibleRange,
  xAtIndex,
  yAtPrice,
  type ChartLayout,
  type ChartViewport,
  type LevelHandle,
  type Rect,
} from './geometry';
import { countdownText, separatorKey, timeLabel } from './timeText';

export const CHART_FONT = LABEL_FONT;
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
  ctx: DrawingContext;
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
  /**
   * The parts of the canvas that the page's elements over it hide (the header, the expert badges, the one-click
   * panel), in canvas pixels: the trade levels' labels make way for them.
   */
  covered?: readonly Rect[];
  /**
   * Draws the symbol's drawing objects (the selected one selected); called clipped to the main area, and handed
   * the area when only a part of the chart is painted.
   */
  drawObjects?: ((ctx: DrawingContext, layout: ChartLayout, area: readonly Rect[] | null) => void) | null;
  /** Shown instead of the loading text while the chart has no bars (a failed load). */
  statusText?: string | null;
  /**
   * The first page has come. Without bars the server then has no history yet, and the chart shows its empty plot
   * instead of the loading text until ticks build bars; a status text still shows.
   */
  loaded?: boolean;
  /** The trading server's time now, epoch ms, for the countdown. */
  now: number;
  /** The geometry of these inputs when the caller has worked it out already (`chartGeometry`). */
  geometry?: ChartGeometry | null;
  /** The trade levels' lines of these inputs and that geometry when the caller has worked them out already (`tradeLevelRows`). */
  levels?: readonly TradeLevelRow[] | null;
  /**
   * The parts of the canvas being painted again, the caller clipping to them: the grid, the bars, the volumes and
   * the objects that cannot reach them are left out. The canvas clips them anyway, but only after working out
   * every path whole.
   */
  area?: readonly Rect[] | null;
}

export interface ChartDrawResult {
  /** None while there are no bars. */
  layout: ChartLayout | null;
  /** The visible part as handed to the study renderer; the pointer layer reuses it. */
  view: PlotView | null;
  /** Fewer than 30 loaded bars lie left of the view: an older page is wanted. */
  wantsOlder: boolean;
}

const completedColors = new WeakMap<object, Readonly<ChartColors>>();

/**
 * The chart colours with the defaults filling whatever the configuration lacks. Worked out once per colours
 * record (an edit stores a new one): every tick's paint and every pointer frame asks for them.
 */
export function chartColors(cfg: ChartConfig): Readonly<ChartColors> {
  const raw: unknown = cfg.colors;
  if (raw === null || typeof raw !== 'object') return completeChartColors(raw);
  let colors = completedColors.get(raw);
  if (colors === undefined) {
    colors = Object.freeze(completeChartColors(raw));
    completedColors.set(raw, colors);
  }
  return colors;
}

const crisp = (v: number) => Math.round(v) + 0.5;

/** Where everything goes on the canvas: regions, visible bars and the price range of a drawing with bars. */
export interface ChartGeometry {
  regions: ChartRegions;
  start: number;
  end: number;
  x0: number;
  slice: readonly Bar[];
  view: PlotView;
  lo: number;
  hi: number;
  /** The view shows the newest bar (`offset` below 1) and the symbol has a quote: price tags are drawn. */
  live: boolean;
  /** The volume that fills the volume band (the largest visible one, at least 1); 0 with volumes off. */
  volumeMax: number;
}

type GeometryInput = Pick<ChartDrawInput, 'width' | 'height' | 'bars' | 'viewport' | 'cfg' | 'tick' | 'studies' | 'digits'>;

/** The geometry of a drawing of these bars and studies; null without bars. */
export function chartGeometry(input: GeometryInput): ChartGeometry | null {
  const { width: W, height: H, bars, viewport, cfg, digits, studies } = input;
  if (bars.length === 0) return null;
  let nonOverlays = 0;
  for (const s of studies) if (!s.overlay) nonOverlays++;
  const regions = chartRegions(W, H, nonOverlays, cfg.volumes);
  const { plotW } = regions;
  const { start, end, x0 } = visibleRange(bars.length, plotW, viewport, cfg.shift);
  const barW = viewport.barW;
  const slice = bars.slice(start, end);
  const centre = (k: number) => x0 + k * barW + barW / 2;
  const view: PlotView = { slice, xAt: centre, plotW, axisW: PRICE_AXIS_WIDTH, barW };
  let barLo = Infinity;
  let barHi = -Infinity;
  let volumeMax = 1;
  for (const b of slice) {
    if (b.l < barLo) barLo = b.l;
    if (b.h > barHi) barHi = b.h;
    if (b.v > volumeMax) volumeMax = b.v;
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
  return { regions, start, end, x0, slice, view, lo, hi, live, volumeMax: cfg.volumes ? volumeMax : 0 };
}

/**
 * Whether two drawings put everything in the same places. The volume band's scale is left out: it moves the
 * volumes only, which a tick repaints in their band (`changedRects`).
 */
export function sameGeometry(a: ChartGeometry | null, b: ChartGeometry | null): boolean {
  if (a === null || b === null) return a === b;
  const ra = a.regions;
  const rb = b.regions;
  return (
    a.start === b.start &&
    a.end === b.end &&
    a.x0 === b.x0 &&
    a.lo === b.lo &&
    a.hi === b.hi &&
    a.live === b.live &&
    a.view.barW === b.view.barW &&
    ra.plotW === rb.plotW &&
    ra.plotH === rb.plotH &&
    ra.mainH === rb.mainH &&
    ra.priceH === rb.priceH &&
    ra.subCount === rb.subCount &&
    ra.subH === rb.subH &&
    ra.bandH === rb.bandH
  );
}

/** One price tag as drawn: its line's y, the rows it covers and its texts. */
export interface PriceTagRow {
  y: number;
  top: number;
  bottom: number;
  text: string;
}

/** The price tags a drawing with this geometry shows, in drawing order (last close, ask, bid). */
export function priceTagRows(input: Pick<ChartDrawInput, 'cfg' | 'digits' | 'tick' | 'tf' | 'now' | 'bars'>, geometry: ChartGeometry): PriceTagRow[] {
  const { cfg, digits, tick } = input;
  if (!geometry.live || !tick) return [];
  const priceH = geometry.regions.priceH;
  const layout = { lo: geometry.lo, hi: geometry.hi, priceH } as ChartLayout;
  const rows: PriceTagRow[] = [];
  // As `drawPriceTags` places them: a tag only for a price inside the price area, its box kept whole inside it.
  const add = (price: number, text: string, second: string | undefined) => {
    const y = yAtPrice(layout, price);
    if (!inPriceArea(layout, y)) return;
    const height = second !== undefined ? TAG_H_TWO_LINES : TAG_H;
    const top = priceTagTop(y, height, priceH);
    rows.push({ y, top: Math.min(y, top), bottom: Math.max(y, top + height), text: second === undefined ? text : `${text}\n${second}` });
  };
  const lastBar = input.bars[input.bars.length - 1];
  if (cfg.lastLine && lastBar) add(lastBar.c, lastBar.c.toFixed(digits), undefined);
  if (cfg.askLine && isPrice(tick.ask)) add(tick.ask, tick.ask.toFixed(digits), undefined);
  if (isPrice(tick.bid)) add(tick.bid, tick.bid.toFixed(digits), cfg.countdown ? countdownText(TIMEFRAME_SECONDS[input.tf], input.now) : undefined);
  return rows;
}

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

  const geometry = input.geometry ?? chartGeometry(input);
  if (geometry === null) {
    // A chart whose server has no history yet is an empty plot, not one still loading.
    if (input.loaded && !input.statusText) {
      drawAxisBorder(ctx, W - PRICE_AXIS_WIDTH, H - TIME_AXIS_HEIGHT, colors.grid);
      return { layout: null, view: null, wantsOlder: false };
    }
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
  const { regions, start, x0, slice, view, lo, hi, live } = geometry;
  const { plotW, plotH, mainH, subH, subCount, priceH } = regions;
  const n = bars.length;
  const barW = viewport.barW;
  const centre = view.xAt;
  const layout: ChartLayout = { start, x0, barW, lo, hi, priceH, plotW, plotH, levels: [] };
  const span = hi - lo;
  const yOf = (p: number) => ((hi - p) / span) * priceH;

  const reach = areaReach(input.area, W, H);
  drawPriceGrid(ctx, layout, colors, cfg.grid, digits, reach);
  drawTimeAxis(ctx, slice, centre, input.tf, colors, cfg.grid, plotH, H, reach);
  if (cfg.separators) drawSeparators(ctx, slice, centre, barW, TIMEFRAME_SECONDS[input.tf], colors.fg, plotH, reach);

  drawAxisBorder(ctx, plotW, plotH, colors.grid);

  ctx.save();
  clipTo(ctx, plotW, mainH);
  drawPrices(ctx, slice, centre, barW, yOf, cfg, colors, reach);
  ctx.restore();

  if (cfg.volumes) drawVolumes(ctx, slice, centre, barW, colors.vol, mainH, regions.bandH, reach);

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
    input.drawObjects(ctx, layout, input.area ?? null);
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

/** The border of the price axis, along the plot. */
function drawAxisBorder(ctx: DrawingContext, plotW: number, plotH: number, color: string): void {
  ctx.strokeStyle = color;
  ctx.beginPath();
  ctx.moveTo(plotW + 0.5, 0);
  ctx.lineTo(plotW + 0.5, plotH);
  ctx.stroke();
}

function clipTo(ctx: DrawingContext, w: number, h: number): void {
  ctx.beginPath();
  ctx.rect(0, 0, w, h);
  ctx.clip();
}

/** A part of the canvas a paint covers, widened by a pixel for anti-aliasing. */
interface Span {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** The parts a paint covers; null for the whole canvas. */
type Reach = readonly Span[] | null;

function areaReach(area: readonly Rect[] | null | undefined, W: number, H: number): Reach {
  if (!area) return null;
  return area.map((a) => ({ left: Math.max(0, a.x - 1), right: Math.min(W, a.x + a.w + 1), top: Math.max(0, a.y - 1), bottom: Math.min(H, a.y + a.h + 1) }));
}

/** Whether something spanning [left, right] × [top, bottom] can reach a painted part. */
function reaches(reach: Reach, left: number, right: number, top: number, bottom: number): boolean {
  if (reach === null) return true;
  for (const r of reach) if (right >= r.left && left <= r.right && bottom >= r.top && top <= r.bottom) return true;
  return false;
}

/** Grid lines are dashed 3 on, 3 off, in CSS pixels; period separators 2 on, 4 off: the same period. */
const GRID_DASH = [3, 3];
const DASH_PERIOD = 6;

/**
 * Adds the pieces of the dashed line from (x, y) to (x + dx·length, y + dy·length), an axis-parallel one, that the
 * painted parts need to the path. Each begins a whole number of dash periods from the line's start, so that its
 * dashes fall where those of the whole line do.
 */
function dashedLine(ctx: DrawingContext, reach: Reach, x: number, y: number, horizontal: boolean, length: number): void {
  const piece = (from: number, to: number) => {
    if (horizontal) {
      ctx.moveTo(x + from, y);
      ctx.lineTo(x + to, y);
    } else {
      ctx.moveTo(x, y + from);
      ctx.lineTo(x, y + to);
    }
  };
  if (reach === null) {
    piece(0, length);
    return;
  }
  const pieces: [number, number][] = [];
  const across = horizontal ? y : x;
  for (const r of reach) {
    if (across < (horizontal ? r.top : r.left) || across > (horizontal ? r.bottom : r.right)) continue;
    const lo = horizontal ? r.left - x : r.top - y;
    const hi = horizontal ? r.right - x : r.bottom - y;
    const from = lo <= 0 ? 0 : Math.floor(lo / DASH_PERIOD) * DASH_PERIOD;
    const to = Math.min(length, hi + DASH_PERIOD);
    if (to > from) pieces.push([from, to]);
  }
  // Parts that overlap along the line become one piece, so that no dash is worked out twice.
  pieces.sort((a, b) => a[0] - b[0]);
  let open: [number, number] | null = null;
  for (const p of pieces) {
    if (open !== null && p[0] <= open[1]) open[1] = Math.max(open[1], p[1]);
    else {
      if (open !== null) piece(open[0], open[1]);
      open = [p[0], p[1]];
    }
  }
  if (open !== null) piece(open[0], open[1]);
}

/**
 * Grid lines' dashes drawn once at the device's pixels, by direction, length, colour and scale: every line of a
 * grid is the same picture, and copying it is far cheaper than dashing each line again (the dashes were the
 * costliest part of a full repaint). A few windows of a few sizes share the map; it is emptied when full.
 */
const dashStrips = new Map<string, OffscreenCanvas>();
const DASH_STRIPS_MAX = 32;

/**
 * The dashes of one grid line `length` long as the canvas strokes them, at a whole number of device pixels per
 * CSS pixel; null where a copy would not give the same pixels (a fractional or turned scale) or no canvas off
 * the page is at hand.
 */
function dashStrip(ctx: DrawingContext, horizontal: boolean, length: number, color: string): { image: OffscreenCanvas; ratio: number } | null {
  if (typeof OffscreenCanvas === 'undefined' || typeof ctx.getTransform !== 'function') return null;
  const m = ctx.getTransform();
  const ratio = m.a;
  if (!Number.isInteger(ratio) || ratio < 1 || m.d !== ratio || m.b !== 0 || m.c !== 0 || m.e !== 0 || m.f !== 0) return null;
  const key = `${horizontal ? 'h' : 'v'}|${length}|${color}|${ratio}`;
  const cached = dashStrips.get(key);
  if (cached) return { image: cached, ratio };
  const long = Math.ceil(length * ratio);
  if (long < 1) return null;
  const image = horizontal ? new OffscreenCanvas(long, ratio) : new OffscreenCanvas(ratio, long);
  const c = image.getContext('2d');
  if (!c) return null;
  c.setTransform(ratio, 0, 0, ratio, 0, 0);
  c.strokeStyle = color;
  c.lineWidth = 1;
  c.setLineDash(GRID_DASH);
  c.beginPath();
  if (horizontal) {
    c.moveTo(0, 0.5);
    c.lineTo(length, 0.5);
  } else {
    c.moveTo(0.5, 0);
    c.lineTo(0.5, length);
  }
  c.stroke();
  if (dashStrips.size >= DASH_STRIPS_MAX) dashStrips.clear();
  dashStrips.set(key, image);
  return { image, ratio };
}

/**
 * Draws dashed grid lines through `at` (each at a pixel's centre, x.5), horizontal ones from x 0 `length` long
 * or vertical ones from y 0: copied from one line's picture where that gives the same pixels, stroked otherwise.
 */
function dashedGrid(ctx: DrawingContext, reach: Reach, at: readonly number[], horizontal: boolean, length: number, color: string): void {
  const strip = dashStrip(ctx, horizontal, length, color);
  if (strip === null) {
    ctx.strokeStyle = color;
    ctx.setLineDash(GRID_DASH);
    ctx.beginPath();
    for (const p of at) dashedLine(ctx, reach, horizontal ? 0 : p, horizontal ? p : 0, horizontal, length);
    ctx.stroke();
    ctx.setLineDash([]);
    return;
  }
  const { image, ratio } = strip;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  for (const p of at) {
    if (horizontal ? !reaches(reach, 0, length, p - 1, p + 1) : !reaches(reach, p - 1, p + 1, 0, length)) continue;
    const from = (p - 0.5) * ratio;
    if (horizontal) ctx.drawImage(image, 0, from);
    else ctx.drawImage(image, from, 0);
  }
  ctx.restore();
}

function drawPriceGrid(ctx: DrawingContext, layout: ChartLayout, colors: ChartColors, grid: boolean, digits: number, reach: Reach) {
  const { priceH, plotW, hi, lo } = layout;
  const count = Math.max(3, Math.floor(priceH / 42));
  if (grid) {
    const ys: number[] = [];
    for (let k = 0; k <= count; k++) ys.push(crisp((priceH * k) / count));
    dashedGrid(ctx, reach, ys, true, plotW, colors.grid);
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
/** A bound of a time label's width ("22 Dec", "09:30"), px. */
const TIME_LABEL_REACH = 90;

function drawTimeAxis(
  ctx: DrawingContext,
  slice: readonly Bar[],
  centre: (k: number) => number,
  tf: Timeframe,
  colors: ChartColors,
  grid: boolean,
  plotH: number,
  H: number,
  reach: Reach,
) {
  const xs: number[] = [];
  const ks: number[] = [];
  let lastX = -Infinity;
  for (let k = 0; k < slice.length; k++) {
    const x = crisp(centre(k));
    if (k > 0 && x - lastX < TIME_LABEL_GAP) continue;
    lastX = x;
    xs.push(x);
    ks.push(k);
  }
  if (grid) dashedGrid(ctx, reach, xs, false, plotH, colors.grid);
  ctx.fillStyle = colors.fg;
  // The first label stands 22 px left of its bar; near the left edge that would cut off its leading figures
  // ("45" for 13:45), so it is kept inside the canvas.
  for (let i = 0; i < xs.length; i++) {
    const x = Math.max(TIME_LABEL_LEFT, xs[i] - 22);
    if (!reaches(reach, x - 4, x + TIME_LABEL_REACH, H - 24, H)) continue;
    ctx.fillText(timeLabel(slice[ks[i]].time, tf), x, H - 6);
  }
}

function drawSeparators(
  ctx: DrawingContext,
  slice: readonly Bar[],
  centre: (k: number) => number,
  barW: number,
  seconds: number,
  fg: string,
  plotH: number,
  reach: Reach,
) {
  ctx.strokeStyle = fg;
  ctx.globalAlpha = 0.6;
  ctx.setLineDash([2, 4]);
  ctx.beginPath();
  let prev = slice.length > 0 ? separatorKey(slice[0].time, seconds) : 0;
  for (let k = 1; k < slice.length; k++) {
    const key = separatorKey(slice[k].time, seconds);
    if (key !== prev) dashedLine(ctx, reach, crisp(centre(k) - barW / 2), 0, false, plotH);
    prev = key;
  }
  ctx.stroke();
  ctx.setLineDash([]);
  ctx.globalAlpha = 1;
}

function drawPrices(
  ctx: DrawingContext,
  slice: readonly Bar[],
  centre: (k: number) => number,
  barW: number,
  yOf: (p: number) => number,
  cfg: ChartConfig,
  colors: ChartColors,
  reach: Reach,
) {
  if (cfg.type === 'line') {
    // A line's segment and its joins reach a bar slot beyond either end; miters a few pixels more.
    const margin = 2 * barW + 10;
    ctx.strokeStyle = colors.line;
    ctx.lineWidth = 1.3;
    ctx.beginPath();
    let joined = false;
    for (let k = 0; k < slice.length; k++) {
      const x = centre(k);
      const y = yOf(slice[k].c);
      if (!reaches(reach, x - margin, x + margin, -Infinity, Infinity)) {
        joined = false;
        continue;
      }
      if (!joined) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
      joined = true;
    }
    ctx.stroke();
    ctx.lineWidth = 1;
    return;
  }
  const candles = cfg.type === 'candles';
  const tickLen = Math.max(2, barW * 0.35);
  const bodyW = Math.max(1, barW * 0.65);
  // Half the width a bar covers, and a pixel more for anti-aliasing; a body is at least 1 px high.
  const half = (candles ? Math.max(0.5, bodyW / 2) : tickLen) + 1;
  const shows = (k: number) => {
    const x = centre(k);
    const b = slice[k];
    return reaches(reach, x - half - 1, x + half + 1, yOf(b.h) - 2, yOf(b.l) + 2);
  };
  for (const up of [true, false]) {
    ctx.beginPath();
    let any = false;
    for (let k = 0; k < slice.length; k++) {
      const b = slice[k];
      if (b.c >= b.o !== up || !shows(k)) continue;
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
    ctx.fillStyle = color;
    const bodies = columnFill(ctx, bodyW, barW);
    for (let k = 0; k < slice.length; k++) {
      const b = slice[k];
      if (b.c >= b.o !== up || !shows(k)) continue;
      const x = crisp(centre(k));
      const top = yOf(Math.max(b.o, b.c));
      const bottom = yOf(Math.min(b.o, b.c));
      bodies.add(x - bodyW / 2, top, bodyW, Math.max(1, bottom - top));
    }
    bodies.end();
  }
}

/**
 * Fills one colour's columns of bars (candle bodies, volumes) each `width` wide. Each on its own is far cheaper
 * to rasterise than one path of them all, whose every edge is walked on every row the path spans. Columns as
 * wide as the closest slots (slots under 2 px) can meet inside a pixel, which two separate fills would each
 * cover in part and leave lighter, a seam: those are filled as one shape.
 */
function columnFill(ctx: DrawingContext, width: number, barW: number) {
  const asOne = width >= Math.floor(barW);
  if (asOne) ctx.beginPath();
  return {
    add(x: number, y: number, w: number, h: number) {
      if (asOne) ctx.rect(x, y, w, h);
      else ctx.fillRect(x, y, w, h);
    },
    end() {
      if (asOne) ctx.fill();
    },
  };
}

function drawVolumes(
  ctx: DrawingContext,
  slice: readonly Bar[],
  centre: (k: number) => number,
  barW: number,
  color: string,
  mainH: number,
  bandH: number,
  reach: Reach,
) {
  let m = 1;
  for (const b of slice) if (b.v > m) m = b.v;
  const halfW = Math.max(0.5, barW * 0.15);
  const w = Math.max(1, barW * 0.3);
  const scale = (bandH - 4) / m;
  if (!reaches(reach, -Infinity, Infinity, mainH - bandH - 1, mainH + 1)) return;
  ctx.fillStyle = color;
  const columns = columnFill(ctx, w, barW);
  for (let k = 0; k < slice.length; k++) {
    const h = slice[k].v * scale;
    if (!(h > 0)) continue;
    const left = Math.round(centre(k)) - halfW;
    if (!reaches(reach, left - 1, left + w + 1, mainH - h - 1, mainH + 1)) continue;
    columns.add(left, mainH - h, w, h);
  }
  columns.end();
}

function drawDeals(
  ctx: DrawingContext,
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
  return positionLineWords(pos, pending) + positionLineProfit(pos, pending, showPnl);
}

/** The words of a position's or order's label that a tick leaves as they are: its tag, side, type and lots. */
function positionLineWords(pos: Position, pending: boolean): string {
  const kept = keptWords.get(pos.id);
  if (kept !== undefined && kept.side === pos.side && kept.type === pos.type && kept.lots === pos.lots && kept.pending === pending) return kept.words;
  let text = `${positionTag(pos.id)} ${String(pos.side).toLowerCase()}`;
  if (pending) text += ` ${String(pos.type).toLowerCase()}`;
  const words = text + ` ${Number(pos.lots).toFixed(2)}`;
  if (keptWords.size >= KEPT_WORDS) keptWords.clear();
  keptWords.set(pos.id, { side: pos.side, type: pos.type, lots: pos.lots, pending, words });
  return words;
}

/** Labels' words kept by position id, up to this many (then started afresh): about as many as a chart shows. */
const KEPT_WORDS = 4096;
/**
 * The words last made for each position, with what they were made of: a tick gives every position of a chart a
 * new record but leaves its words as they were, and the same text handed out again is found again in the cache of
 * text measures at once (a text made anew would be hashed anew).
 */
const keptWords = new Map<unknown, { side: unknown; type: unknown; lots: unknown; pending: boolean; words: string }>();

/** The end of an open position's label that a tick changes: two blanks and its profit; empty when it shows none. */
function positionLineProfit(pos: Position, pending: boolean, showPnl: boolean): string {
  if (pending || !showPnl) return '';
  const pnl = Number(pos.pnl);
  return Number.isFinite(pnl) ? `  ${pnl >= 0 ? '+' : ''}${pnl.toFixed(2)}` : '';
}

/** One line of a position or pending order as drawn: an open price, or an SL or TP with its handle. */
export interface TradeLevelRow {
  y: number;
  color: string;
  text: string;
  solid: boolean;
  /**
   * Where the position's profit begins in `text`, which is measured and written apart from the words before it;
   * absent when the label shows no profit.
   */
  profitAt?: number;
  /** Where its label's box stands (`levelLabelRects`); null where no place leaves it readable. */
  label: Rect | null;
  /** What a press on an SL or TP line grabs; null for an open price. */
  handle: LevelHandle | null;
}

/** A text's width in the chart's font, as the context measures it: the font is set on the context first. */
export function chartTextWidth(ctx: DrawingContext): (text: string) => number {
  return (text) => {
    if (ctx.font !== CHART_FONT) ctx.font = CHART_FONT;
    return ctx.measureText(text).width;
  };
}

/**
 * The lines of the symbol's positions and orders (with `levels` on) in drawing order, each inside the price area:
 * a level outside the visible price range is not drawn and cannot be grabbed, so it never lies over the volume
 * band, a sub-window or the time axis. A dragged SL or TP comes last, drawn on top, so the label beside the
 * pointer names the order that changes. `textWidth` measures a label as it is drawn; the labels keep out of
 * what covers the canvas (`covered`).
 */
export function tradeLevelRows(
  input: Pick<ChartDrawInput, 'cfg' | 'digits' | 'symbol' | 'positions' | 'dragged'>,
  layout: Pick<ChartLayout, 'lo' | 'hi' | 'priceH' | 'plotW'>,
  textWidth: (text: string) => number,
  covered: readonly Rect[],
): TradeLevelRow[] {
  const { cfg, digits, symbol, dragged } = input;
  const rows: TradeLevelRow[] = [];
  if (!cfg.levels) return rows;
  let draggedRow: TradeLevelRow | null = null;
  const row = (price: number, color: string, text: string, solid: boolean, handle: Omit<LevelHandle, 'y'> | null): TradeLevelRow | null => {
    const y = yAtPrice(layout, price);
    if (!inPriceArea(layout, y)) return null;
    return { y, color, text, solid, label: null, handle: handle === null ? null : { y, ...handle } };
  };
  const widths: number[] = [];
  for (const pos of input.positions) {
    if (typeof pos.symbol !== 'string' || pos.symbol.toUpperCase() !== symbol) continue;
    const pending = !isOpenPosition(pos);
    if (pending ? !cfg.orders : !cfg.positions) continue;
    if (isPrice(pos.open_price)) {
      const words = positionLineWords(pos, pending);
      const profit = positionLineProfit(pos, pending, cfg.pl);
      const open = row(pos.open_price, pos.side === 'BUY' ? BUY_COLOR : SELL_COLOR, words + profit, !pending, null);
      if (open) {
        // A tick gives every position of the symbol a new profit: its words, the same each time, and its profit, a
        // text many positions and ticks share, are measured apart, and their widths add up to the whole (a text is
        // measured word by word, the blanks between its words on their own).
        if (profit !== '') open.profitAt = words.length;
        rows.push(open);
        widths.push(textWidth(words) + (profit === '' ? 0 : textWidth(profit)));
      }
    }
    if (!cfg.sltp) continue;
    for (const kind of ['sl', 'tp'] as const) {
      const isDragged = dragged != null && dragged.id === pos.id && dragged.kind === kind;
      const price = isDragged ? dragged.price : Number(pos[kind]);
      if (!isPrice(price)) continue;
      const level = row(price, kind === 'sl' ? SL_COLOR : TP_COLOR, `${positionTag(pos.id)} ${kind} ${price.toFixed(digits)}`, false, { kind, pos });
      if (level === null) continue;
      if (isDragged) draggedRow = level;
      else {
        rows.push(level);
        widths.push(textWidth(level.text));
      }
    }
  }
  if (draggedRow) {
    rows.push(draggedRow);
    widths.push(textWidth(draggedRow.text));
  }
  const labels = rows.map((row, i) => ({ y: row.y, width: widths[i] + 2 * LEVEL_TEXT_INSET }));
  levelLabelRects(labels, layout.plotW, layout.priceH, covered).forEach((label, i) => (rows[i].label = label));
  return rows;
}

/**
 * The lines of `tradeLevelRows`, clipped to the price area, their labels clear of what covers the canvas; their
 * handles go into the layout in drawing order.
 */
function drawTradeLevels(ctx: DrawingContext, input: ChartDrawInput, layout: ChartLayout) {
  ctx.save();
  clipTo(ctx, layout.plotW, layout.priceH);
  for (const row of input.levels ?? tradeLevelRows(input, layout, chartTextWidth(ctx), input.covered ?? [])) {
    tradeLevelLine(ctx, layout.plotW, row.y, row.color, row.text, row.solid, row.label, row.profitAt);
    if (row.handle) layout.levels.push(row.handle);
  }
  ctx.restore();
}

/** The last, ask and bid tags; one whose price lies outside the visible range is not drawn. */
function drawPriceTags(
  ctx: DrawingContext,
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
