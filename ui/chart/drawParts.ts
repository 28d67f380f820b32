// Small drawing pieces of the chart: price tags, trade-level lines, deal arrows, and the colour mix of the
// crosshair. Each takes the canvas context first and keeps nothing.
import type { Rect } from './geometry';

type Ctx = CanvasRenderingContext2D;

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

/**
 * Where the label box of a trade-level line at y stands, for a label text `textWidth` wide: what the line's drawing
 * fills, and what a repaint of the label covers.
 */
export function tradeLevelLabel(y: number, textWidth: number): Rect {
  return { x: 4, y: y - 14, w: textWidth + 8, h: 13 };
}

/** The line of a position, order, SL or TP across the plot with its label box at the left. */
export function tradeLevelLine(ctx: Ctx, plotW: number, y: number, color: string, text: string, solid: boolean): void {
  lineAcross(ctx, plotW, y, color, solid ? [] : [6, 4]);
  const box = tradeLevelLabel(y, ctx.measureText(text).width);
  ctx.fillStyle = color;
  ctx.fillRect(box.x, box.y, box.w, box.h);
  ctx.fillStyle = TAG_TEXT;
  ctx.fillText(text, box.x + 4, box.y + 10);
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
