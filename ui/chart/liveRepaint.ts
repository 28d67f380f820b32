// What a tick changes on a chart whose layout it leaves as it was: the columns of the newest bars (the candle,
// its volume, the studies' newest segments), the overlays' legend lines with their newest values, and the price
// tags. Each is painted on a small canvas of its own laid over the chart's, in the chart's own coordinates, so
// that a tick leaves the large canvas alone; what shows is what a full paint would draw there. A tick that moves
// the price range, the visible bars or anything else of the layout, or changes a sub-window study, a marker or a
// back-tested trade, asks for the full paint instead (null).
import { LEGEND_STEP, LEGEND_TOP } from '../indicators/render';
import type { StudyResult } from '../indicators/types';
import type { Bar } from '../session/types';
import type { ChartGeometry, PriceTagRow } from './drawChart';

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** What a paint drew that a tick can change. */
export interface LiveState {
  last: Pick<Bar, 'time' | 'o' | 'h' | 'l' | 'c' | 'v'> | null;
  studies: readonly StudyResult[];
  tags: readonly PriceTagRow[];
}

/** Rows of text above and below a legend line's baseline, px. */
const LEGEND_ASCENT = 12;
const LEGEND_DESCENT = 4;
/** Room around changed pixels for line widths and anti-aliasing, px. */
const BLEED = 2;

export function liveState(bars: readonly Bar[], studies: readonly StudyResult[], tags: readonly PriceTagRow[]): LiveState {
  const b = bars[bars.length - 1];
  return { last: b ? { time: b.time, o: b.o, h: b.h, l: b.l, c: b.c, v: b.v } : null, studies, tags };
}

const sameBar = (a: LiveState['last'], b: LiveState['last']) =>
  a === b || (a !== null && b !== null && a.time === b.time && a.o === b.o && a.h === b.h && a.l === b.l && a.c === b.c && a.v === b.v);

const sameTag = (a: PriceTagRow, b: PriceTagRow) => a.y === b.y && a.text === b.text;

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

/** What a tick changed on the chart: the columns of the newest bars, full height, and the overlays' legend lines. */
export interface ChangedParts {
  strip: Rect | null;
  legend: Rect | null;
}

/**
 * The rectangles of the chart (without its price tags) a tick changed, in CSS pixels of a canvas H high, between a paint (`before`)
 * and now (`after`) over the same geometry of `barCount` bars; empty when nothing shown changed; null when only
 * a full paint will do.
 */
export function changedRects(
  before: LiveState,
  after: LiveState,
  geometry: ChartGeometry,
  H: number,
  barCount: number,
): ChangedParts | null {
  const { start, end, view, regions } = geometry;
  const barW = view.barW;
  const parts: ChangedParts = { strip: null, legend: null };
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
  if (first < end) {
    const from = Math.max(start, first);
    const left = Math.max(0, Math.floor(view.xAt(from - start) - barW - BLEED));
    const right = Math.min(regions.plotW, Math.ceil(view.xAt(end - 1 - start) + barW + BLEED));
    if (right > left) parts.strip = { x: left, y: 0, w: right - left, h: H };
  }
  if (legendChanged) {
    const lines = after.studies.filter((s) => s.overlay).length;
    if (lines > 0) {
      const top = LEGEND_TOP - LEGEND_ASCENT - BLEED;
      parts.legend = { x: 0, y: top, w: regions.plotW, h: LEGEND_TOP + (lines - 1) * LEGEND_STEP + LEGEND_DESCENT + BLEED - top };
    }
  }
  return parts;
}

/** The smallest rectangle holding both; the other when one is missing. */
export function unionRect(a: Rect | null, b: Rect | null): Rect | null {
  if (a === null) return b;
  if (b === null) return a;
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

/** The rows of a canvas W wide that one price tag covers, line and box, with room for anti-aliasing. */
export function tagRowRect(tag: PriceTagRow, W: number): Rect {
  const top = Math.max(0, Math.floor(tag.top) - BLEED);
  return { x: 0, y: top, w: W, h: Math.ceil(tag.bottom) + BLEED - top };
}

/** Whether the price tags moved or show other texts. */
export function tagsChanged(before: LiveState, after: LiveState): boolean {
  return before.tags.length !== after.tags.length || before.tags.some((t, i) => !sameTag(t, after.tags[i]));
}

/** The rows of a canvas that hold the price tags, whole pixels; null without tags. */
export function tagBand(tags: readonly PriceTagRow[], H: number): { top: number; height: number } | null {
  if (tags.length === 0) return null;
  let top = Infinity;
  let bottom = -Infinity;
  for (const t of tags) {
    top = Math.min(top, t.top);
    bottom = Math.max(bottom, t.bottom);
  }
  const from = Math.max(0, Math.floor(top) - BLEED);
  const to = Math.min(H, Math.ceil(bottom) + BLEED);
  return to > from ? { top: from, height: to - from } : null;
}

/** A bound of where a text drawn at (x, y) may put pixels: generous, for any alignment, baseline and font. */
function textMayTouch(rects: readonly Rect[], text: string, x: number, y: number): boolean {
  const reach = text.length * 14 + 4;
  for (const r of rects) {
    if (x + reach >= r.x && x - reach <= r.x + r.w && y + 24 >= r.y && y - 24 <= r.y + r.h) return true;
  }
  return false;
}

/**
 * Runs `paint` clipped to the rectangles. Texts that cannot reach them are not handed to the canvas at all:
 * laying out a text costs the canvas as much as drawing it, and a chart writes about a hundred of them.
 */
export function paintInside(ctx: CanvasRenderingContext2D, rects: readonly Rect[], paint: () => void): void {
  ctx.save();
  ctx.beginPath();
  for (const r of rects) ctx.rect(r.x, r.y, r.w, r.h);
  ctx.clip();
  const fillText = ctx.fillText;
  // An own property over the prototype's method for the length of this paint; removed again below.
  ctx.fillText = (text: string, x: number, y: number, maxWidth?: number) => {
    if (!textMayTouch(rects, text, x, y)) return;
    if (maxWidth === undefined) fillText.call(ctx, text, x, y);
    else fillText.call(ctx, text, x, y, maxWidth);
  };
  try {
    paint();
  } finally {
    delete (ctx as Partial<Pick<CanvasRenderingContext2D, 'fillText'>>).fillText;
    ctx.restore();
  }
}
