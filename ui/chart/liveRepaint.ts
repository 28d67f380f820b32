// What a tick changes on a chart whose layout it leaves as it was: the columns of the newest bars (the candle,
// its volume, the studies' newest segments), the overlays' legend lines with their newest values, the rows
// of the price tags that moved or changed their text, the labels of positions whose profit changed, and the volume
// band when the newest bar's volume changed its scale. The chart is painted again inside those rectangles only,
// on its own canvas, each clipped to its rectangle; what shows is what a full paint would draw there. A tick that
// moves the price range, the visible bars or anything else of the layout, or changes a sub-window study, a
// marker or a back-tested trade, asks for the full paint instead (null).
//
// The chart stays one canvas: the page hands every canvas on show to the compositor at each frame it draws, a
// copy of all its pixels whether it changed or not, so layers over the chart would cost more than they save.
import { LEGEND_GAP, LEGEND_LEFT, LEGEND_STEP, LEGEND_TOP, legendTexts } from '../indicators/render';
import type { StudyResult } from '../indicators/types';
import { rememberedMeasures, textBounds, textReach } from '../session/canvasText';
import type { DrawingContext } from '../session/drawingContext';
import type { Bar } from '../session/types';
import type { ChartGeometry, PriceTagRow, TradeLevelRow } from './drawChart';
import type { Rect } from './geometry';

/** What a paint drew that a tick can change. */
export interface LiveState {
  last: Pick<Bar, 'time' | 'o' | 'h' | 'l' | 'c' | 'v'> | null;
  studies: readonly StudyResult[];
  tags: readonly PriceTagRow[];
  /** The lines of the positions and orders, in drawing order. */
  levels: readonly TradeLevelRow[];
  /** The volume that fills the volume band (`ChartGeometry.volumeMax`). */
  volumeMax: number;
  /** How far right the overlays' legend lines may reach, px. */
  legendRight: number;
}

/** Room around changed pixels for line widths and anti-aliasing, px. */
const BLEED = 2;

/** A bound of how far right the overlays' legend lines reach, by the chart's text bounds. */
function legendReach(studies: readonly StudyResult[], digits: number): number {
  let right = 0;
  for (const s of studies) {
    if (!s.overlay) continue;
    let x = LEGEND_LEFT;
    for (const text of legendTexts(s, digits)) x += (textReach(text) ?? 0) + LEGEND_GAP;
    right = Math.max(right, x);
  }
  return right;
}

export function liveState(
  bars: readonly Bar[],
  studies: readonly StudyResult[],
  tags: readonly PriceTagRow[],
  volumeMax: number,
  digits: number,
  levels: readonly TradeLevelRow[] = [],
): LiveState {
  const b = bars[bars.length - 1];
  const last = b ? { time: b.time, o: b.o, h: b.h, l: b.l, c: b.c, v: b.v } : null;
  return { last, studies, tags, levels, volumeMax, legendRight: legendReach(studies, digits) };
}

const sameBar = (a: LiveState['last'], b: LiveState['last']) =>
  a === b || (a !== null && b !== null && a.time === b.time && a.o === b.o && a.h === b.h && a.l === b.l && a.c === b.c && a.v === b.v);

const sameTag = (a: PriceTagRow | undefined, b: PriceTagRow | undefined) =>
  a !== undefined && b !== undefined && a.y === b.y && a.text === b.text;

/**
 * The first visible bar index at which one study's plots differ between two results over the same bars; `end`
 * when none does; null when the results differ in more than their values (another shape, markers, trades).
 */
function firstChangedIndex(before: StudyResult, after: StudyResult, start: number, end: number): number | null {
  if (before === after) return end;
  if (before.overlay !== after.overlay || before.plots.length !== after.plots.length) return null;
  if ((before.shapes?.length ?? 0) + (after.shapes?.length ?? 0) + (before.trades?.length ?? 0) + (after.trades?.length ?? 0) > 0) {
    return null;
  }
  let first = end;
  for (let p = 0; p < after.plots.length; p++) {
    const a = before.plots[p]?.values;
    const b = after.plots[p]?.values;
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return null;
    for (let i = start; i < first && i < b.length; i++) {
      if (!Object.is(a[i], b[i])) {
        first = i;
        break;
      }
    }
  }
  return first;
}

/** Share of the plot's width past which the newest bars' columns are painted with the whole chart instead. */
const STRIP_WIDTH_MAX = 0.25;

/**
 * The rectangles of a W × H canvas a tick changed, between a paint (`before`) and now (`after`) over the same
 * geometry of `barCount` bars, in CSS pixels and whole ones, overlapping rows merged; empty when nothing shown
 * changed; null when only a full paint will do.
 */
export function changedRects(
  before: LiveState,
  after: LiveState,
  geometry: ChartGeometry,
  W: number,
  H: number,
  barCount: number,
): Rect[] | null {
  const { start, end, view, regions } = geometry;
  const barW = view.barW;
  if (before.studies.length !== after.studies.length) return null;

  // The first bar whose column shows something new: the newest bar when it changed, and any bar where a study's
  // value changed. A study's line reaches back to the bar before it.
  let first = end;
  if (!sameBar(before.last, after.last) && end === barCount) first = end - 1;
  let legendChanged = false;
  for (let i = 0; i < after.studies.length; i++) {
    const changedAt = firstChangedIndex(before.studies[i], after.studies[i], start, end);
    if (changedAt === null) return null;
    if (before.studies[i] === after.studies[i]) continue;
    // A sub-window's scale and legend follow its newest value: any change repaints it all.
    if (!after.studies[i].overlay) return null;
    legendChanged = true;
    if (changedAt === end) continue;
    first = Math.min(first, changedAt - 1);
  }
  const rects: Rect[] = [];
  if (first < end) {
    const from = Math.max(start, first);
    const left = Math.max(0, Math.floor(view.xAt(from - start) - barW - BLEED));
    const right = Math.min(regions.plotW, Math.ceil(view.xAt(end - 1 - start) + barW + BLEED));
    if (right - left > regions.plotW * STRIP_WIDTH_MAX) return null;
    if (right > left) rects.push({ x: left, y: 0, w: right - left, h: H });
  }
  const rows: Rect[] = [];
  // The newest bar's volume became the largest shown (or stopped being it): every volume is drawn to another
  // scale, in the band at the foot of the price area.
  if (before.volumeMax !== after.volumeMax) {
    const top = Math.max(0, Math.floor(regions.mainH - regions.bandH) - BLEED);
    rows.push({ x: 0, y: top, w: regions.plotW, h: Math.min(H, Math.ceil(regions.mainH) + BLEED) - top });
  }
  // The legend lines as far right as their texts, old or new, may reach: the plot's width of them would draw
  // again what lies beside the legend, at the top of the plot, where a rising price is.
  const legend: Rect[] = [];
  if (legendChanged) {
    const lines = after.studies.filter((s) => s.overlay).length;
    if (lines > 0) {
      const { above, below, overhang } = textBounds();
      const top = LEGEND_TOP - above - BLEED;
      const right = Math.min(regions.plotW, Math.ceil(Math.max(before.legendRight, after.legendRight)) + overhang + BLEED);
      legend.push({ x: 0, y: top, w: right, h: LEGEND_TOP + (lines - 1) * LEGEND_STEP + below + BLEED - top });
    }
  }
  // A tag that moved is painted away where it was and drawn where it is; one drawn over another is painted
  // again with the chart below it. Its line crosses the plot but is a pixel high; its box, as high as one or two
  // lines of text, stands on the price axis: painting the box's height across the plot would draw again every
  // object, label and candle near the price, the busiest part of a live chart.
  const boxes: Rect[] = [];
  const count = Math.max(before.tags.length, after.tags.length);
  const allTags = before.tags.length !== after.tags.length;
  const addTag = (tag: PriceTagRow) => {
    rows.push(tagLineRect(tag, regions.plotW, W, H));
    boxes.push(tagBoxRect(tag, regions.plotW, W, H));
  };
  for (let i = 0; i < count; i++) {
    const was = before.tags[i];
    const now = after.tags[i];
    if (!allTags && sameTag(was, now)) continue;
    if (was) addTag(was);
    if (now) addTag(now);
  }
  // A position's line stays where it is while its server record does; a new profit rewrites its label only: the
  // label's box where it was and where it is, as wide as the old text or the new, and the line's row beneath it.
  const labels: Rect[] = [];
  if (before.levels.length !== after.levels.length) return null;
  for (let i = 0; i < after.levels.length; i++) {
    const was = before.levels[i];
    const now = after.levels[i];
    if (was.y !== now.y || was.color !== now.color || was.solid !== now.solid) return null;
    if (was.label === null && now.label === null) continue;
    if (was.text !== now.text || !sameRect(was.label, now.label)) labels.push(levelLabelRect(was, now, W, H));
  }
  return [...rects, ...mergeRows(rows), ...legend, ...mergeRows(boxes), ...mergeRows(labels)];
}

/**
 * The label boxes of a level's line before and after (one of them at least), and the line's row below them, with
 * room for anti-aliasing.
 */
function levelLabelRect(was: TradeLevelRow, now: TradeLevelRow, W: number, H: number): Rect {
  const box = unionRect(was.label, now.label)!;
  const left = Math.max(0, Math.floor(box.x) - BLEED);
  const top = Math.max(0, Math.floor(box.y) - BLEED);
  const right = Math.min(W, Math.ceil(box.x + box.w) + BLEED);
  const bottom = Math.min(H, Math.ceil(Math.max(box.y + box.h, now.y + 1)) + BLEED);
  return { x: left, y: top, w: right - left, h: bottom - top };
}

const sameRect = (a: Rect | null, b: Rect | null) =>
  a === null || b === null ? a === b : a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;

/** The smallest rectangle holding both; the other when one is missing. */
export function unionRect(a: Rect | null, b: Rect | null): Rect | null {
  if (a === null) return b;
  if (b === null) return a;
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

/** Rectangles over the same columns whose rows overlap or touch become one: fewer edges to clip to and test. */
function mergeRows(rows: Rect[]): Rect[] {
  const sorted = [...rows].sort((a, b) => a.y - b.y);
  const out: Rect[] = [];
  for (const row of sorted) {
    const last = out[out.length - 1];
    if (last && row.y <= last.y + last.h) out[out.length - 1] = unionRect(last, row)!;
    else out.push(row);
  }
  return out;
}

/** The rows of a W × H canvas that a price tag's line covers across a plot plotW wide, with room for anti-aliasing. */
function tagLineRect(tag: PriceTagRow, plotW: number, W: number, H: number): Rect {
  const top = Math.max(0, Math.floor(tag.y) - BLEED);
  return { x: 0, y: top, w: Math.min(W, Math.ceil(plotW) + BLEED), h: Math.min(H, Math.ceil(tag.y) + 1 + BLEED) - top };
}

/** Where a price tag's box stands on the price axis right of a plot plotW wide, with room for anti-aliasing. */
function tagBoxRect(tag: PriceTagRow, plotW: number, W: number, H: number): Rect {
  const left = Math.max(0, Math.floor(plotW) - BLEED);
  const top = Math.max(0, Math.floor(tag.top) - BLEED);
  return { x: left, y: top, w: W - left, h: Math.min(H, Math.ceil(tag.bottom) + BLEED) - top };
}

/**
 * A bound of where a text drawn at (x, y) on its alphabetic baseline may put pixels, by the bounds of the chart's
 * fonts, reaching left of x only when the text is not aligned to its start. A text with a character outside
 * those the bounds were measured for passes: its measured ink decides.
 */
function textMayTouch(rects: readonly Rect[], text: string, x: number, y: number, fromStart: boolean): boolean {
  const advance = textReach(text, true);
  if (advance === null) return true;
  const { overhang, above, below } = textBounds();
  const reach = advance + overhang + BLEED;
  const left = fromStart ? x - overhang - BLEED : x - reach;
  const top = y - above - BLEED;
  const bottom = y + below + BLEED;
  for (const r of rects) {
    if (x + reach >= r.x && left <= r.x + r.w && bottom >= r.y && top <= r.y + r.h) return true;
  }
  return false;
}

/** Where a text's glyphs put ink, around the point it is drawn at, px. */
interface Ink {
  left: number;
  right: number;
  ascent: number;
  descent: number;
}

const measureWith = (ctx: DrawingContext, text: string) => ctx.measureText(text);

/**
 * The ink of a text as the context would draw it now; null when the context cannot tell. A chart writes the same
 * labels tick after tick: the measures come from the one cache of text measures, taken through the context.
 */
function inkOf(ctx: DrawingContext, text: string): Ink | null {
  if (typeof ctx.measureText !== 'function') return null;
  const m = rememberedMeasures(ctx, text, measureWith);
  const ink = { left: m.actualBoundingBoxLeft, right: m.actualBoundingBoxRight, ascent: m.actualBoundingBoxAscent, descent: m.actualBoundingBoxDescent };
  return [ink.left, ink.right, ink.ascent, ink.descent].every(Number.isFinite) ? ink : null;
}

/** Whether ink around (x, y), with room for anti-aliasing, overlaps any of the rectangles. */
function inkTouches(rects: readonly Rect[], ink: Ink, x: number, y: number): boolean {
  const left = x - ink.left - BLEED;
  const right = x + ink.right + BLEED;
  const top = y - ink.ascent - BLEED;
  const bottom = y + ink.descent + BLEED;
  for (const r of rects) {
    if (right >= r.x && left <= r.x + r.w && bottom >= r.y && top <= r.y + r.h) return true;
  }
  return false;
}

/**
 * Runs `paint` clipped to the rectangles. Texts that cannot reach them are not handed to the canvas at all:
 * laying out a text costs the canvas as much as drawing it, and a chart writes about a hundred of them. A cheap
 * bound sorts out most; those it lets through are held to where their glyphs really put ink.
 */
export function paintInside(ctx: DrawingContext, rects: readonly Rect[], paint: () => void): void {
  ctx.save();
  ctx.beginPath();
  for (const r of rects) ctx.rect(r.x, r.y, r.w, r.h);
  ctx.clip();
  const fillText = ctx.fillText;
  // An own property over the prototype's method for the length of this paint; removed again below.
  ctx.fillText = (text: string, x: number, y: number, maxWidth?: number) => {
    const align = ctx.textAlign;
    if (!textMayTouch(rects, text, x, y, align === 'start' || align === 'left')) return;
    // Squeezed to maxWidth, a text's ink draws in towards its anchor: within what it measures unsqueezed.
    const ink = inkOf(ctx, text);
    if (ink !== null && !inkTouches(rects, ink, x, y)) return;
    if (maxWidth === undefined) fillText.call(ctx, text, x, y);
    else fillText.call(ctx, text, x, y, maxWidth);
  };
  try {
    paint();
  } finally {
    delete (ctx as Partial<Pick<DrawingContext, 'fillText'>>).fillText;
    ctx.restore();
  }
}
