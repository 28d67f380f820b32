import type { TickPoint } from '../session/types';
import { formatPrice } from './format';

// Drawing of Market Watch's tick chart: bid and ask lines of a symbol's tick history over a five-line grid with
// a price scale at the right. The caller sizes the canvas and scales the context to CSS pixels.

export const TICK_CHART_FONT = '11px Segoe UI, Arial';
export const WAITING_TEXT = 'Waiting for ticks…';

const COLORS = {
  light: { background: '#fff', grid: '#e5e7eb' },
  dark: { background: '#000', grid: '#333' },
} as const;
const LABEL_COLOR = '#888';
const ASK_COLOR = '#e53935';
const BID_COLOR = '#1e88e5';
/** Width of the price scale at the right, and the gap between it and the lines, in CSS pixels. */
const SCALE_WIDTH = 62;
const SCALE_GAP = 4;
/** Space kept free above and below the lines. */
const MARGIN_Y = 6;
const GRID_LINES = 4;

/** The context calls the chart uses; a canvas 2D context has all of them. */
export type TickChartContext = Pick<
  CanvasRenderingContext2D,
  'fillStyle' | 'strokeStyle' | 'lineWidth' | 'font' | 'fillRect' | 'fillText' | 'beginPath' | 'moveTo' | 'lineTo' | 'stroke'
>;

export interface TickChartScale {
  /** Top of the scale: the highest ask plus the pad. */
  top: number;
  /** hi - lo + 2·pad: the price range the plot height shows. */
  range: number;
}

/**
 * The vertical scale of a history: from the lowest bid to the highest ask with a tenth of that range added on
 * either side, or hi x 0.0001 when all prices are equal. Null when no usable scale exists (prices all 0, or not
 * numbers), so nothing is drawn at an undefined position.
 */
export function tickChartScale(points: readonly TickPoint[]): TickChartScale | null {
  let lo = Infinity;
  let hi = -Infinity;
  for (const point of points) {
    lo = Math.min(lo, point.b);
    hi = Math.max(hi, point.a);
  }
  const pad = (hi - lo) * 0.1 || hi * 0.0001;
  const range = hi - lo + 2 * pad;
  if (!Number.isFinite(range) || !(range > 0)) return null;
  return { top: hi + pad, range };
}

/** Draws the whole chart into a box of width x height CSS pixels. */
export function drawTickChart(
  ctx: TickChartContext,
  width: number,
  height: number,
  points: readonly TickPoint[],
  digits: number,
  isDark: boolean,
): void {
  const colors = isDark ? COLORS.dark : COLORS.light;
  ctx.fillStyle = colors.background;
  ctx.fillRect(0, 0, width, height);
  ctx.font = TICK_CHART_FONT;
  const scale = points.length >= 2 ? tickChartScale(points) : null;
  if (!scale) {
    ctx.fillStyle = LABEL_COLOR;
    ctx.fillText(WAITING_TEXT, 10, 20);
    return;
  }
  const plotHeight = height - 2 * MARGIN_Y;
  const y = (value: number) => MARGIN_Y + ((scale.top - value) / scale.range) * plotHeight;
  const x = (index: number) => (index / (points.length - 1)) * (width - SCALE_WIDTH - SCALE_GAP);

  ctx.lineWidth = 1;
  for (let k = 0; k <= GRID_LINES; k++) {
    const lineY = MARGIN_Y + (plotHeight * k) / GRID_LINES;
    ctx.strokeStyle = colors.grid;
    ctx.beginPath();
    ctx.moveTo(0, lineY);
    ctx.lineTo(width - SCALE_WIDTH, lineY);
    ctx.stroke();
    ctx.fillStyle = LABEL_COLOR;
    ctx.fillText(formatPrice(scale.top - (scale.range * k) / GRID_LINES, digits), width - SCALE_WIDTH + SCALE_GAP, lineY + 4);
  }

  const polyline = (value: (point: TickPoint) => number, color: string) => {
    ctx.strokeStyle = color;
    ctx.lineWidth = 1.3;
    ctx.beginPath();
    points.forEach((point, i) => (i === 0 ? ctx.moveTo(x(i), y(value(point))) : ctx.lineTo(x(i), y(value(point)))));
    ctx.stroke();
  };
  polyline((point) => point.a, ASK_COLOR);
  polyline((point) => point.b, BID_COLOR);

  const last = points[points.length - 1];
  ctx.fillStyle = BID_COLOR;
  ctx.fillText(`Bid ${formatPrice(last.b, digits)}`, 8, height - 8);
  ctx.fillStyle = ASK_COLOR;
  ctx.fillText(`Ask ${formatPrice(last.a, digits)}`, 110, height - 8);
}
