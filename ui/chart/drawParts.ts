// Small drawing pieces of the chart: price tags, trade-level lines, deal arrows, and the colour mix of the
// crosshair. Each takes the canvas context first and keeps nothing.
import type { Rect } from './geometry';
import { rememberJoined } from '../session/canvasText';
import type { DrawingContext } from '../session/drawingContext';

type Ctx = DrawingContext;

const TAG_TEXT = '#fff';

/** A line across the plot at y, solid or in the given dash pattern. */
function lineAcross(ctx: Ctx, plotW: number, y: number, color: string, dash: number[]): void {
  ctx.strokeStyle = color;
  ctx.setLineDash(dash);
  ctx.beginPath();
  ctx.moveTo(0, y);
  ctx.lineTo(plotW, y);
  ctx.stroke();
  ctx.setLineDash([]);
}

/** Height of a price tag, px: one line of text, or two with a second line. */
export const TAG_H = 18;
export const TAG_H_TWO_LINES = 32;

/**
 * Top of a price tag for a line at y: 9 px above it, but kept within 0..areaH so that a tag near the edge of the
 * price area stays whole and off the volume band, the sub-windows' scales and the time axis below.
 */
export function priceTagTop(y: number, height: number, areaH: number): number {
  return Math.max(0, Math.min(y - 9, areaH - height));
}

/**
 * A line across the plot at y and a tag on the price axis; the tag grows for a second line and stays within
 * the top `areaH` px of the canvas (the price area) when given.
 */
export function priceTagLine(
  ctx: Ctx,
  plotW: number,
  y: number,
  text: string,
  color: string,
  second?: string,
  dashed = false,
  areaH = Infinity,
): void {
  lineAcross(ctx, plotW, y, color, dashed ? [4, 3] : []);
  const height = second !== undefined ? TAG_H_TWO_LINES : TAG_H;
  const top = priceTagTop(y, height, areaH);
  ctx.fillStyle = color;
  ctx.fillRect(plotW + 1, top, 62, height);
  ctx.fillStyle = TAG_TEXT;
  ctx.fillText(text, plotW + 5, top + 13);
  if (second !== undefined) ctx.fillText(second, plotW + 5, top + 27);
}

/** A trade level's label box: its height, and its place at the left edge just above its line. */
const LEVEL_LABEL_H = 13;
const LEVEL_LABEL_LEFT = 4;
const LEVEL_LABEL_ABOVE = 14;
/** Room between a moved label and what it makes way for, px. */
const LEVEL_LABEL_GAP = 3;
/** The text's left and baseline inside the box; the box is the text's width plus twice the inset. */
export const LEVEL_TEXT_INSET = 4;
const LEVEL_TEXT_BASELINE = 10;

/** A trade level's label to place: its line's y and its box's width (the text's width plus 8 px). */
export interface LevelLabel {
  y: number;
  width: number;
}

/** The label's place at the left edge just above its line. */
const homeOf = (label: LevelLabel): Rect => ({ x: LEVEL_LABEL_LEFT, y: label.y - LEVEL_LABEL_ABOVE, w: label.width, h: LEVEL_LABEL_H });

const meets = (a: Rect, b: Rect): boolean => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

/** The ways a label makes way, in order: along its line's rows to the right, then below, then above. */
const WAYS: readonly ((box: Rect, part: Rect) => Rect)[] = [
  (box, part) => ({ ...box, x: part.x + part.w + LEVEL_LABEL_GAP }),
  (box, part) => ({ ...box, y: part.y + part.h + LEVEL_LABEL_GAP }),
  (box, part) => ({ ...box, y: part.y - LEVEL_LABEL_GAP - box.h }),
];

/**
 * The box moved one way past each part it meets until it meets none; as many steps as there are parts at most,
 * since each step leaves the part it passed behind for good.
 */
function clearOf(box: Rect, parts: readonly Rect[], way: (box: Rect, part: Rect) => Rect): Rect {
  for (let steps = 0; steps <= parts.length; steps++) {
    const part = parts.find((c) => meets(box, c));
    if (!part) return box;
    box = way(box, part);
  }
  return box;
}

/**
 * Where the label boxes of a drawing's trade levels go, in the order given (the drawing's). A label sits at the
 * left edge just above its line, unless that lies under something over the canvas (`covered`: the header, the
 * one-click panel) or reaches above the area's top, where the trader could not read it. Such a label takes the
 * first of these that lies whole in the plot's width and the price area's rows (`areaH`) and meets neither what is
 * covered nor another label: in its line's own rows (kept below the area's top) right of what is in the way, below
 * it, above it. When none does (null), the label is left out and its line drawn alone: it could not be read, and
 * would print over the header's text. Where room is short (a small tiled chart), the labels drawn later pick
 * first: they are the ones on top, the dragged one last of all. Labels at the left edge stay where they are, over
 * each other as their lines are. The drawing and whatever repaints a label's rows ask this.
 */
export function levelLabelRects(labels: readonly LevelLabel[], plotW: number, areaH: number, covered: readonly Rect[]): (Rect | null)[] {
  const homes = labels.map(homeOf);
  const hidden = homes.map((home) => home.y < 0 || covered.some((c) => meets(home, c)));
  const boxes: (Rect | null)[] = homes.map((home, i) => (hidden[i] ? null : home));
  const taken = homes.filter((_, i) => !hidden[i]);
  const inPlot = (r: Rect) => r.x >= 0 && r.x + r.w <= plotW && r.y >= 0 && r.y + r.h <= areaH;
  for (let i = homes.length - 1; i >= 0; i--) {
    if (!hidden[i]) continue;
    const inTheWay = [...covered, ...taken];
    const start = { ...homes[i], y: Math.max(0, homes[i].y) };
    for (const way of WAYS) {
      const moved = clearOf(start, inTheWay, way);
      if (inPlot(moved) && !inTheWay.some((r) => meets(moved, r))) {
        boxes[i] = moved;
        taken.push(moved);
        break;
      }
    }
  }
  return boxes;
}

/**
 * The line of a position, order, SL or TP across the plot with its label box, at the left edge just above the
 * line unless placed elsewhere or left out (null) by `levelLabelRects`. A text whose end from `splitAt` on changes
 * with every tick (a profit) has its measures put together from those of its two parts, which the page knows.
 */
export function tradeLevelLine(ctx: Ctx, plotW: number, y: number, color: string, text: string, solid: boolean, box?: Rect | null, splitAt?: number): void {
  lineAcross(ctx, plotW, y, color, solid ? [] : [6, 4]);
  if (box === null) return;
  if (splitAt !== undefined) rememberJoined(ctx, text, splitAt);
  const label = box ?? homeOf({ y, width: ctx.measureText(text).width + 2 * LEVEL_TEXT_INSET });
  ctx.fillStyle = color;
  ctx.fillRect(label.x, label.y, label.w, label.h);
  ctx.fillStyle = TAG_TEXT;
  ctx.fillText(text, label.x + LEVEL_TEXT_INSET, label.y + LEVEL_TEXT_BASELINE);
}

/** A filled triangle with its tip at (x, y), its base 8 px below (up) or above (down). */
export function tradeArrow(ctx: Ctx, x: number, y: number, up: boolean, color: string): void {
  const base = up ? y + 8 : y - 8;
  ctx.fillStyle = color;
  ctx.beginPath();
  ctx.moveTo(x, y);
  ctx.lineTo(x - 5, base);
  ctx.lineTo(x + 5, base);
  ctx.closePath();
  ctx.fill();
}

const HEX = /^#[0-9a-fA-F]{6}$/;

/** The channel-wise average of two "#rrggbb" colours as "rgb(r,g,b)"; "#9aa0b0" when either is not one. */
export function mixColors(a: unknown, b: unknown): string {
  if (typeof a !== 'string' || typeof b !== 'string' || !HEX.test(a) || !HEX.test(b)) return '#9aa0b0';
  const channel = (k: number) => Math.round((parseInt(a.slice(k, k + 2), 16) + parseInt(b.slice(k, k + 2), 16)) / 2);
  return `rgb(${channel(1)},${channel(3)},${channel(5)})`;
}
