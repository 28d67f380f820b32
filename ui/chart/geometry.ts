// Geometry of one chart drawing: which bars are visible, where the regions of the canvas lie, and the
// mappings between canvas pixels and bars, times and prices. Every length is in CSS pixels. The mappings hold
// against the last `ChartLayout` and the bar list it was drawn from; mouse handling uses them to turn pointer
// positions into bars, times and prices.
import type { Position, Bar } from '../session/types';
import { PRICE_AXIS_WIDTH, TIME_AXIS_HEIGHT, TIMEFRAME_SECONDS, type Timeframe } from './constants';

/** What the user has done to the view of one chart. */
export interface ChartViewport {
  /** Bar slot width, px; kept within `BAR_WIDTH_MIN`..`BAR_WIDTH_MAX`. */
  barW: number;
  /** Bars hidden right of the view, counted from the newest; fractional while panning. */
  offset: number;
  /** Vertical zoom about the middle of the price range; kept within `V_SCALE_MIN`..`V_SCALE_MAX`. */
  vScale: number;
  /** Vertical shift in heights of the price range. */
  vShift: number;
}

export const BAR_WIDTH_MIN = 1.5;
export const BAR_WIDTH_MAX = 40;
export const V_SCALE_MIN = 0.05;
export const V_SCALE_MAX = 20;

export const INITIAL_VIEWPORT: Readonly<ChartViewport> = { barW: 8, offset: 0, vScale: 1, vShift: 0 };

/** An SL or TP line drawn for a position or pending order: the place where a drag can pick it up. */
export interface LevelHandle {
  y: number;
  kind: 'sl' | 'tp';
  pos: Position;
}

/** The geometry of the last drawing that had bars. */
export interface ChartLayout {
  /** Index, in the whole bar list, of the first visible bar. */
  start: number;
  /** x at which the first visible bar's slot begins. */
  x0: number;
  barW: number;
  /** Prices at the bottom and the top of the price area. */
  lo: number;
  hi: number;
  priceH: number;
  /** Canvas width less the price axis. */
  plotW: number;
  /** Canvas height less the time axis. */
  plotH: number;
  /** SL and TP lines drawn, in drawing order. */
  levels: LevelHandle[];
}

/** A rectangle of the canvas in CSS pixels. */
export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** Where the parts of the canvas lie for a canvas box of W × H. */
export interface ChartRegions {
  plotW: number;
  plotH: number;
  /** Number of sub-windows drawn (at most four) and the height of each. */
  subCount: number;
  subH: number;
  /** The plot above the sub-windows. */
  mainH: number;
  /** Height of the volume band at the bottom of the main area; 0 without volumes. */
  bandH: number;
  /** The main area less the volume band. */
  priceH: number;
}

export const MAX_SUB_WINDOWS = 4;
const SUB_WINDOW_SHARE = [0, 0.22, 0.17, 0.14, 0.14];
const SUB_WINDOW_MIN_HEIGHT = 50;
const VOLUME_BAND_SHARE = 0.14;

/** The regions of a W × H canvas with the given number of non-overlay studies. */
export function chartRegions(W: number, H: number, nonOverlays: number, volumes: boolean): ChartRegions {
  const plotW = W - PRICE_AXIS_WIDTH;
  const plotH = H - TIME_AXIS_HEIGHT;
  const subCount = Math.min(MAX_SUB_WINDOWS, Math.max(0, nonOverlays));
  const subH = subCount > 0 ? Math.max(SUB_WINDOW_MIN_HEIGHT, plotH * SUB_WINDOW_SHARE[subCount]) : 0;
  const mainH = plotH - subCount * subH;
  const bandH = volumes ? mainH * VOLUME_BAND_SHARE : 0;
  return { plotW, plotH, subCount, subH, mainH, bandH, priceH: mainH - bandH };
}

/** The visible bars: indices `start` up to but not including `end` of the whole list, and where they begin. */
export interface VisibleRange {
  start: number;
  end: number;
  x0: number;
  /** Empty margin right of the newest bar, px. */
  margin: number;
}

const SHIFT_MARGIN_MAX = 140;
const SHIFT_MARGIN_SHARE = 0.1;
const MIN_VISIBLE_SLOTS = 5;

/**
 * The visible bars of n bars in a plot of plotW: the newest visible bar ends at the right margin, so a chart
 * with fewer bars than fit leaves the space at its left empty. At least five slots count as visible.
 */
export function visibleRange(n: number, plotW: number, viewport: ChartViewport, shift: boolean): VisibleRange {
  const margin = shift ? Math.min(SHIFT_MARGIN_MAX, plotW * SHIFT_MARGIN_SHARE) : 0;
  const count = Math.max(MIN_VISIBLE_SLOTS, Math.floor((plotW - margin) / viewport.barW));
  const end = Math.max(1, n - Math.round(viewport.offset));
  const start = Math.max(0, end - count);
  const x0 = plotW - margin - (end - start) * viewport.barW;
  return { start, end, x0, margin };
}

/** Length of one bar of the timeframe in milliseconds (M15's when the code is unknown). */
export function timeframeMs(tf: Timeframe | string): number {
  const seconds = (TIMEFRAME_SECONDS as Record<string, number>)[tf] ?? TIMEFRAME_SECONDS.M15;
  return seconds * 1000;
}

/** Fractional index into the whole bar list of the bar slot at x; whole numbers fall on bar centres. */
export function indexAtX(layout: ChartLayout, x: number): number {
  return layout.start + (x - layout.x0) / layout.barW - 0.5;
}

/** x of the centre of bar i of the whole list. */
export function xAtIndex(layout: ChartLayout, i: number): number {
  return layout.x0 + (i - layout.start) * layout.barW + layout.barW / 2;
}

/**
 * Time of bar i rounded to the nearest whole index (halves upward); outside the list the time runs on from
 * the nearest end in whole bars of the timeframe. NaN when there are no bars.
 */
export function timeAtIndex(bars: readonly Bar[], tfMs: number, i: number): number {
  const n = bars.length;
  if (n === 0) return NaN;
  const k = Math.floor(i + 0.5);
  if (k < 0) return bars[0].time + k * tfMs;
  if (k >= n) return bars[n - 1].time + (k - (n - 1)) * tfMs;
  return bars[k].time;
}

/**
 * Index of time t: past either end a fractional index counted in bars of the timeframe; in between the index
 * of the last bar at or before t. NaN when there are no bars.
 */
export function indexAtTime(bars: readonly Bar[], tfMs: number, t: number): number {
  const n = bars.length;
  if (n === 0) return NaN;
  const last = bars[n - 1].time;
  if (t >= last) return n - 1 + (t - last) / tfMs;
  const first = bars[0].time;
  if (t <= first) return (t - first) / tfMs;
  let lo = 0;
  let hi = n - 1;
  // bars[lo].time <= t < bars[hi].time throughout
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].time <= t) lo = mid;
    else hi = mid;
  }
  return lo;
}

/**
 * Whether canvas row y lies in the price area, its top and bottom edges included: where trade levels and price tags
 * are drawn, and where a dragged level may be put down.
 */
export const inPriceArea = (layout: Pick<ChartLayout, 'priceH'>, y: number): boolean => y >= 0 && y <= layout.priceH;

export function priceAtY(layout: ChartLayout, y: number): number {
  return layout.hi - (y / layout.priceH) * (layout.hi - layout.lo);
}

export function yAtPrice(layout: Pick<ChartLayout, 'lo' | 'hi' | 'priceH'>, p: number): number {
  return ((layout.hi - p) / (layout.hi - layout.lo)) * layout.priceH;
}

/** Everything that goes into the price range of one drawing. */
export interface PriceRangeInput {
  /** Lowest low and highest high of the visible bars. */
  barLo: number;
  barHi: number;
  /** Bid and ask, taken in only while the view shows the newest bar. */
  tick?: { bid: number; ask: number } | null;
  /** Finite bounds of the overlay studies are taken in; infinite ones are ignored. */
  overlayLo: number;
  overlayHi: number;
  digits: number;
  vScale: number;
  vShift: number;
}

const RANGE_PAD = 0.08;
const FLAT_RANGE_POINTS = 10;

/**
 * Prices at the bottom and top of the price area: the visible extremes (with the live quote and overlay
 * studies), at least 10 points tall, widened by 8 % at both ends, then zoomed about the middle and shifted.
 */
export function priceRange(input: PriceRangeInput): { lo: number; hi: number } {
  let lo = input.barLo;
  let hi = input.barHi;
  const tick = input.tick;
  if (tick) {
    if (isPrice(tick.bid) && tick.bid < lo) lo = tick.bid;
    if (isPrice(tick.ask) && tick.ask > hi) hi = tick.ask;
  }
  if (Number.isFinite(input.overlayLo) && input.overlayLo < lo) lo = input.overlayLo;
  if (Number.isFinite(input.overlayHi) && input.overlayHi > hi) hi = input.overlayHi;
  if (!(hi > lo)) hi = lo + FLAT_RANGE_POINTS * Math.pow(10, -input.digits);
  const pad = (hi - lo) * RANGE_PAD;
  lo -= pad;
  hi += pad;
  if (input.vScale !== 1) {
    const mid = (lo + hi) / 2;
    const half = ((hi - lo) / 2) * input.vScale;
    lo = mid - half;
    hi = mid + half;
  }
  if (input.vShift !== 0) {
    const move = input.vShift * (hi - lo);
    lo += move;
    hi += move;
  }
  return { lo, hi };
}

/** A usable price: a finite number above zero. */
export function isPrice(p: unknown): p is number {
  return typeof p === 'number' && Number.isFinite(p) && p > 0;
}
