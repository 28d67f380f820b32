// Draws study results (built-in indicators and script runs alike) on a chart canvas. Every input comes in as
// an argument; nothing is kept between calls. Results from the server are read defensively: a list that is
// not a list draws nothing, a value that is not a finite number is a gap.
import { LABEL_FONT } from '../session/canvasText';
import type { DrawingContext } from '../session/drawingContext';
import type { PlotView, StudyResult } from './types';

/** Colours for plots, levels and shapes whose own colour is not a "#" text, by index modulo 6. */
export const PLOT_PALETTE = ['#2962FF', '#FF9800', '#9C27B0', '#00BCD4', '#E91E63', '#8BC34A'] as const;

const LEGEND_COLOR = '#d0d0d0';
export const LEGEND_TOP = 78;
export const LEGEND_STEP = 14;
const LONG_ENTRY_COLOR = '#2962FF';
const SHORT_ENTRY_COLOR = '#F23645';
const PROFIT_COLOR = '#26a69a';
const LOSS_COLOR = '#ef5350';

type Ctx = DrawingContext;
type YOf = (price: number) => number;

const isDrawable = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const listOf = <T>(v: readonly T[] | undefined | null): readonly T[] => (Array.isArray(v) ? v : []);
/** The records of a list from the server, leaving out entries that are not records. */
const recordsOf = <T>(v: readonly T[] | undefined | null): readonly T[] =>
  listOf(v).filter((x) => x !== null && typeof x === 'object');
const has = (text: unknown, part: string) => typeof text === 'string' && text.includes(part);

/** The colour itself when it is a text beginning with "#", else the palette colour at the index. */
export function plotColor(color: unknown, index: number): string {
  if (typeof color === 'string' && color.startsWith('#')) return color;
  return PLOT_PALETTE[((index % 6) + 6) % 6];
}

/** Bar time to index in a result's times. */
export interface TimeLookup {
  get(time: number): number | undefined;
}

/**
 * The lookup of an ascending times list (the built-in indicators' always are): a binary search for the last
 * entry of the time, so that a result as long as the chart's history costs no map of that length.
 */
function ascendingLookup(times: readonly number[]): TimeLookup {
  return {
    get(time) {
      let lo = 0;
      let hi = times.length;
      while (lo < hi) {
        const mid = (lo + hi) >>> 1;
        if (times[mid] <= time) lo = mid + 1;
        else hi = mid;
      }
      return lo > 0 && times[lo - 1] === time ? lo - 1 : undefined;
    },
  };
}

/** Every entry a number (not NaN), none below the one before it. */
function isAscending(times: readonly unknown[]): boolean {
  let previous = -Infinity;
  for (let i = 0; i < times.length; i++) {
    const t = times[i];
    if (typeof t !== 'number' || !(t >= previous)) return false;
    previous = t;
  }
  return true;
}

// Lookups by the times list they were built from. Results are never changed after they are built, and the
// built-in indicators of one chart share one times list, so a redraw reuses the lookups of the last one
// instead of building one for every result on every frame.
// A list that grew in place since (a caller appending to its own list) is looked up afresh.
const lookups = new WeakMap<readonly number[], { length: number; lookup: TimeLookup }>();

/** Bar time to index in the result's times; a time that occurs twice maps to its later index. */
export function timeIndex(result: StudyResult): TimeLookup {
  const times = listOf(result.times);
  const known = lookups.get(times);
  if (known !== undefined && known.length === times.length) return known.lookup;
  let lookup: TimeLookup;
  if (isAscending(times)) {
    lookup = ascendingLookup(times);
  } else {
    // Times in no order (a script's own list): a map, in which the later of two equal times wins.
    const map = new Map<number, number>();
    for (let i = 0; i < times.length; i++) map.set(times[i], i);
    lookup = map;
  }
  lookups.set(times, { length: times.length, lookup });
  return lookup;
}

/** Time to the first visible bar with that time. */
function sliceIndex(view: PlotView): Map<number, number> {
  const map = new Map<number, number>();
  for (let i = 0; i < view.slice.length; i++) {
    const t = view.slice[i].time;
    if (!map.has(t)) map.set(t, i);
  }
  return map;
}

/**
 * Lowest and highest finite plot value of the overlay results at the visible bars; [+Infinity, -Infinity]
 * when there is none. Levels, shapes and trades do not count.
 */
export function overlayRange(results: readonly StudyResult[], view: PlotView): [number, number] {
  let lo = Infinity;
  let hi = -Infinity;
  for (const res of results) {
    if (!res.overlay) continue;
    const lookup = timeIndex(res);
    const plots = recordsOf(res.plots);
    for (const bar of view.slice) {
      const j = lookup.get(bar.time);
      if (j === undefined) continue;
      for (const plot of plots) {
        const v = listOf(plot.values)[j];
        if (!isDrawable(v)) continue;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
    }
  }
  return [lo, hi];
}

/** Draws plot p of the result at the visible bars: columns from zero, dots, or a line broken at gaps. */
export function drawPlot(
  ctx: Ctx,
  view: PlotView,
  result: StudyResult,
  lookup: TimeLookup,
  p: number,
  yOf: YOf,
): void {
  const plot = listOf(result.plots)[p];
  if (plot === null || typeof plot !== 'object') return;
  const values = listOf(plot.values);
  const colors = Array.isArray(plot.colors) ? plot.colors : null;
  const colorAt = (j: number) => {
    const own = colors ? colors[j] : undefined;
    return plotColor(typeof own === 'string' && own !== '' ? own : plot.color, p);
  };
  ctx.lineWidth = Math.max(1, plot.linewidth || 1);
  const style = plot.style;
  const { slice, xAt, barW } = view;

  if (has(style, 'histogram') || has(style, 'columns') || has(style, 'area')) {
    const y0 = yOf(0);
    const half = Math.max(1, barW * 0.3);
    const width = Math.max(1, barW * 0.6);
    for (let i = 0; i < slice.length; i++) {
      const j = lookup.get(slice[i].time);
      if (j === undefined) continue;
      const v = values[j];
      if (!isDrawable(v)) continue;
      const y = yOf(v);
      ctx.fillStyle = colorAt(j);
      ctx.fillRect(xAt(i) - half, Math.min(y0, y), width, Math.max(1, Math.abs(y - y0)));
    }
    return;
  }

  if (has(style, 'circles') || has(style, 'cross') || has(style, 'dots')) {
    const radius = Math.max(1.5, Math.min(3, barW * 0.2));
    for (let i = 0; i < slice.length; i++) {
      const j = lookup.get(slice[i].time);
      if (j === undefined) continue;
      const v = values[j];
      if (!isDrawable(v)) continue;
      ctx.fillStyle = colorAt(j);
      ctx.beginPath();
      ctx.arc(xAt(i), yOf(v), radius, 0, Math.PI * 2);
      ctx.fill();
    }
    return;
  }

  // Each segment takes the colour of its right-hand end. Segments of one colour that follow each other are one
  // path, stroked once: a plot of one colour costs one stroke per unbroken piece instead of one per bar.
  let havePrev = false;
  let px = 0;
  let py = 0;
  let open: string | null = null;
  const finish = () => {
    if (open !== null) ctx.stroke();
    open = null;
  };
  for (let i = 0; i < slice.length; i++) {
    const j = lookup.get(slice[i].time);
    const v = j === undefined ? undefined : values[j];
    if (j === undefined || !isDrawable(v)) {
      finish();
      havePrev = false;
      continue;
    }
    const x = xAt(i);
    const y = yOf(v);
    if (havePrev) {
      const color = colorAt(j);
      if (color !== open) {
        finish();
        ctx.strokeStyle = color;
        ctx.beginPath();
        ctx.moveTo(px, py);
        open = color;
      }
      ctx.lineTo(x, y);
    }
    px = x;
    py = y;
    havePrev = true;
  }
  finish();
}

/** A filled triangle: pointing up with its tip 5 px above y, or down with its tip 5 px below. */
export function drawMarker(ctx: Ctx, x: number, y: number, up: boolean, color: string): void {
  ctx.fillStyle = color;
  ctx.beginPath();
  if (up) {
    ctx.moveTo(x, y - 5);
    ctx.lineTo(x - 5, y + 4);
    ctx.lineTo(x + 5, y + 4);
  } else {
    ctx.moveTo(x, y + 5);
    ctx.lineTo(x - 5, y - 4);
    ctx.lineTo(x + 5, y - 4);
  }
  ctx.closePath();
  ctx.fill();
}

function newestValue(values: readonly (number | null)[]): number | undefined {
  for (let j = values.length - 1; j >= 0; j--) {
    const v = values[j];
    if (isDrawable(v)) return v;
  }
  return undefined;
}

/**
 * The texts of a study's legend line: its title, then the newest value of each of the first four plots (values
 * below 10 in magnitude with d decimals, others with 2; none shown as an empty text).
 */
export function legendTexts(result: StudyResult, d: number): string[] {
  const decimals = Number.isInteger(d) ? Math.min(20, Math.max(0, d)) : 5;
  const texts = [String(result.title ?? '')];
  const plots = listOf(result.plots);
  for (let p = 0; p < plots.length && p < 4; p++) {
    const v = newestValue(listOf(plots[p]?.values));
    texts.push(v === undefined ? '' : v.toFixed(Math.abs(v) < 10 ? decimals : 2));
  }
  return texts;
}

/** Where a legend line's first text starts and the gap after each text, px. */
export const LEGEND_LEFT = 6;
export const LEGEND_GAP = 8;

/** Writes the study's legend line (`legendTexts`) at y. Returns the y of the next legend line. */
export function drawLegend(ctx: Ctx, result: StudyResult, y: number, d: number): number {
  ctx.font = LABEL_FONT;
  ctx.fillStyle = LEGEND_COLOR;
  const [title, ...values] = legendTexts(result, d);
  ctx.fillText(title, LEGEND_LEFT, y);
  let x = LEGEND_LEFT + ctx.measureText(title).width + LEGEND_GAP;
  const plots = listOf(result.plots);
  values.forEach((text, p) => {
    ctx.fillStyle = plotColor(plots[p]?.color, p);
    ctx.fillText(text, x, y);
    x += ctx.measureText(text).width + LEGEND_GAP;
  });
  return y + LEGEND_STEP;
}

/**
 * Draws every overlay result over the prices: plots, markers, back-tested trades, and one legend line each
 * from y 78 down. Levels of overlays are not drawn. Draws without a clip of its own.
 */
export function drawOverlays(
  ctx: Ctx,
  results: readonly StudyResult[],
  view: PlotView,
  yOf: YOf,
  digits: number,
): void {
  let legendY = LEGEND_TOP;
  let visible: Map<number, number> | null = null;
  for (const res of results) {
    if (!res.overlay) continue;
    const lookup = timeIndex(res);
    const plots = listOf(res.plots);
    for (let p = 0; p < plots.length; p++) drawPlot(ctx, view, res, lookup, p, yOf);

    const shapes = recordsOf(res.shapes);
    const trades = recordsOf(res.trades);
    if (shapes.length > 0 || trades.length > 0) visible ??= sliceIndex(view);
    for (const shape of shapes) {
      const i = visible!.get(shape.time);
      if (i === undefined) continue;
      const below =
        has(shape.location, 'below') || has(shape.location, 'bottom') || (!shape.location && has(shape.style, 'up'));
      const up = has(shape.style, 'up') || (below && !has(shape.style, 'down'));
      const y = below ? yOf(shape.low) + 10 : yOf(shape.high) - 10;
      drawMarker(ctx, view.xAt(i), y, up, plotColor(shape.color, 1));
    }

    for (const trade of trades) {
      // A mark needs both its time and its price; a trade missing one shows only the other end.
      const { entry_time, entry_price, exit_time, exit_price } = trade;
      const ei = entry_time === undefined || entry_price === undefined ? undefined : visible!.get(entry_time);
      const xi = exit_time === undefined || exit_price === undefined ? undefined : visible!.get(exit_time);
      const isLong = trade.side === 'long';
      const outcome = (trade.pnl ?? 0) >= 0 ? PROFIT_COLOR : LOSS_COLOR;
      if (ei !== undefined) {
        const x = view.xAt(ei);
        const y = yOf(entry_price!);
        if (isLong) drawMarker(ctx, x, y + 9, true, LONG_ENTRY_COLOR);
        else drawMarker(ctx, x, y - 9, false, SHORT_ENTRY_COLOR);
      }
      if (xi !== undefined) {
        const x = view.xAt(xi);
        const y = yOf(exit_price!);
        ctx.strokeStyle = outcome;
        ctx.lineWidth = 1.5;
        ctx.beginPath();
        ctx.moveTo(x - 4, y - 4);
        ctx.lineTo(x + 4, y + 4);
        ctx.stroke();
        ctx.beginPath();
        ctx.moveTo(x + 4, y - 4);
        ctx.lineTo(x - 4, y + 4);
        ctx.stroke();
      }
      if (ei !== undefined && xi !== undefined) {
        ctx.strokeStyle = outcome;
        ctx.lineWidth = 1;
        ctx.setLineDash([3, 3]);
        ctx.beginPath();
        ctx.moveTo(view.xAt(ei), yOf(entry_price!));
        ctx.lineTo(view.xAt(xi), yOf(exit_price!));
        ctx.stroke();
        ctx.setLineDash([]);
      }
    }

    legendY = drawLegend(ctx, res, legendY, digits);
  }
  ctx.lineWidth = 1;
}

/**
 * Draws one non-overlay result in the band from top to top + height: separator, scale labels in the price
 * axis, levels, plots (clipped to the band) and legend. Nothing at all when the band has no finite value.
 */
export function drawSubWindow(
  ctx: Ctx,
  result: StudyResult,
  view: PlotView,
  top: number,
  height: number,
  textColor: string,
  lineColor: string,
): void {
  const lookup = timeIndex(result);
  const plots = listOf(result.plots);
  const drawable = recordsOf(result.plots);
  const levels = recordsOf(result.hlines);
  let lo = Infinity;
  let hi = -Infinity;
  for (const bar of view.slice) {
    const j = lookup.get(bar.time);
    if (j === undefined) continue;
    for (const plot of drawable) {
      const v = listOf(plot.values)[j];
      if (!isDrawable(v)) continue;
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
  }
  for (const level of levels) {
    if (!isDrawable(level.price)) continue;
    if (level.price < lo) lo = level.price;
    if (level.price > hi) hi = level.price;
  }
  // Only a range that exists is widened to zero: columns without any finite value leave the band empty.
  if (lo > hi) return;
  if (drawable.some((plot) => has(plot.style, 'histogram') || has(plot.style, 'columns'))) {
    if (lo > 0) lo = 0;
    if (hi < 0) hi = 0;
  }
  if (hi === lo) {
    hi += 1;
    lo -= 1;
  }
  const pad = (hi - lo) * 0.08;
  hi += pad;
  lo -= pad;
  const yOf = (v: number) => top + ((hi - v) / (hi - lo)) * height;
  const { plotW, axisW } = view;

  ctx.setLineDash([]);
  ctx.strokeStyle = lineColor;
  ctx.beginPath();
  ctx.moveTo(0, top + 0.5);
  ctx.lineTo(plotW + axisW, top + 0.5);
  ctx.stroke();

  const decimals = Math.abs(hi) < 1 ? 5 : 2;
  ctx.fillStyle = textColor;
  ctx.fillText(hi.toFixed(decimals), plotW + 6, top + 12);
  ctx.fillText(lo.toFixed(decimals), plotW + 6, top + height - 4);

  ctx.save();
  ctx.beginPath();
  ctx.rect(0, top, plotW, height);
  ctx.clip();

  ctx.setLineDash([4, 4]);
  for (const level of levels) {
    if (!isDrawable(level.price)) continue;
    const y = Math.round(yOf(level.price)) + 0.5;
    const own = level.color;
    const hasText = typeof own === 'string' && own !== '';
    // A "#rrggbb" level shows at about two-thirds opacity.
    ctx.strokeStyle = hasText ? plotColor(own, 2) + (own.length === 7 ? 'AA' : '') : PLOT_PALETTE[2];
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(plotW, y);
    ctx.stroke();
  }
  ctx.setLineDash([]);
  for (let p = 0; p < plots.length; p++) drawPlot(ctx, view, result, lookup, p, yOf);

  ctx.restore();
  ctx.lineWidth = 1;
  drawLegend(ctx, result, top + 14, 4);
}
