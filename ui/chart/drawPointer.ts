// The pointer layer of a chart: a measurement under way, the crosshair with its price and time tags, and the
// data window. It is painted on a transparent canvas over the chart, so moving the mouse repaints only this
// layer and never the bars, studies and levels below it.
import type { PlotView, StudyResult } from '../indicators/types';
import { timeIndex } from '../indicators/render';
import type { DrawingContext } from '../session/drawingContext';
import type { Bar } from '../session/types';
import type { ChartConfig } from './constants';
import { CHART_FONT, chartColors } from './drawChart';
import { mixColors, priceTagLine } from './drawParts';
import { indexAtX, priceAtY, timeAtIndex, type ChartLayout } from './geometry';
import { timeLabel } from './timeText';

const TAG_FILL = '#434651';
const TAG_TEXT = '#fff';
const MEASURE_LINE = '#e0e0e0';

/** A measuring gesture: where it began, in canvas pixels and as a fractional bar index and a price. */
export interface Measurement {
  x: number;
  y: number;
  index: number;
  price: number;
}

export interface PointerLayerInput {
  ctx: DrawingContext;
  width: number;
  height: number;
  layout: ChartLayout | null;
  bars: readonly Bar[];
  tfMs: number;
  digits: number;
  cfg: ChartConfig;
  studies: readonly StudyResult[];
  view: PlotView | null;
  pointer: { x: number; y: number } | null;
  measure?: Measurement | null;
}

/** Clears the layer and paints what the pointer shows. */
export function drawPointerLayer(input: PointerLayerInput): void {
  input.ctx.clearRect(0, 0, input.width, input.height);
  drawPointer(input);
}

/** Paints what the pointer shows over whatever the canvas holds. */
export function drawPointer(input: PointerLayerInput): void {
  const { ctx, height: H, layout, pointer } = input;
  if (!layout || !pointer) return;
  ctx.font = CHART_FONT;
  ctx.lineWidth = 1;
  ctx.globalAlpha = 1;
  const { digits } = input;

  if (input.measure) {
    const m = input.measure;
    const p = priceAtY(layout, pointer.y);
    ctx.strokeStyle = MEASURE_LINE;
    ctx.setLineDash([4, 3]);
    ctx.beginPath();
    ctx.moveTo(m.x, m.y);
    ctx.lineTo(pointer.x, pointer.y);
    ctx.stroke();
    ctx.setLineDash([]);
    const bars = Math.round(indexAtX(layout, pointer.x) - m.index);
    const points = Math.round((p - m.price) * Math.pow(10, digits));
    const text = `${bars} / ${points} / ${p.toFixed(digits)}`;
    ctx.fillStyle = TAG_FILL;
    ctx.fillRect(pointer.x + 8, pointer.y - 22, ctx.measureText(text).width + 10, 16);
    ctx.fillStyle = TAG_TEXT;
    ctx.fillText(text, pointer.x + 13, pointer.y - 10);
  }

  const { x, y } = pointer;
  if (x >= layout.plotW || y >= layout.plotH) return;
  const colors = chartColors(input.cfg);
  ctx.strokeStyle = mixColors(colors.fg, colors.bg);
  // Solid whatever the chart below drew last, when the crosshair is drawn on the chart's own canvas.
  ctx.setLineDash([]);
  ctx.beginPath();
  ctx.moveTo(x + 0.5, 0);
  ctx.lineTo(x + 0.5, layout.plotH);
  ctx.moveTo(0, y + 0.5);
  ctx.lineTo(layout.plotW, y + 0.5);
  ctx.stroke();
  if (y < layout.priceH) priceTagLine(ctx, layout.plotW, y, priceAtY(layout, y).toFixed(digits), TAG_FILL);
  const index = indexAtX(layout, x);
  ctx.fillStyle = TAG_FILL;
  ctx.fillRect(x - 48, layout.plotH + 1, 96, 18);
  ctx.fillStyle = TAG_TEXT;
  ctx.fillText(timeLabel(timeAtIndex(input.bars, input.tfMs, index), 'M1', true), x - 44, H - 6);

  if (input.cfg.dataWindow) drawDataWindow(ctx, input, layout, x, y, Math.round(index));
}

function drawDataWindow(
  ctx: DrawingContext,
  input: PointerLayerInput,
  layout: ChartLayout,
  x: number,
  y: number,
  k: number,
) {
  const bar = input.bars[k];
  if (!bar) return;
  const d = input.digits;
  const rows: [string, string][] = [
    ['Date', timeLabel(bar.time, 'M1', true)],
    ['Open', bar.o.toFixed(d)],
    ['High', bar.h.toFixed(d)],
    ['Low', bar.l.toFixed(d)],
    ['Close', bar.c.toFixed(d)],
    ['Volume', String(Math.round(bar.v))],
  ];
  for (const study of input.studies) {
    const j = timeIndex(study).get(bar.time);
    if (j === undefined) continue;
    const plots = Array.isArray(study.plots) ? study.plots : [];
    for (const plot of plots) {
      const v = Array.isArray(plot?.values) ? plot.values[j] : undefined;
      if (typeof v !== 'number' || !Number.isFinite(v)) continue;
      const label = plots.length > 1 ? `${study.title} ${plot.title}` : String(study.title);
      rows.push([label, v.toFixed(d)]);
    }
  }
  let labelW = 0;
  let valueW = 0;
  for (const [label, value] of rows) {
    labelW = Math.max(labelW, ctx.measureText(label).width);
    valueW = Math.max(valueW, ctx.measureText(value).width);
  }
  const w = labelW + valueW + 26;
  const h = rows.length * 15 + 10;
  const left = x + 16 + w > layout.plotW ? x - 16 - w : x + 16;
  const top = Math.max(2, Math.min(y + 16, layout.plotH - h - 2));
  ctx.fillStyle = 'rgba(255,255,224,0.96)';
  ctx.fillRect(left, top, w, h);
  ctx.strokeStyle = '#888';
  ctx.strokeRect(left + 0.5, top + 0.5, w - 1, h - 1);
  for (let i = 0; i < rows.length; i++) {
    const [label, value] = rows[i];
    const baseline = top + 17 + 15 * i;
    ctx.fillStyle = '#555';
    ctx.fillText(label, left + 8, baseline);
    ctx.fillStyle = '#000';
    ctx.fillText(value, left + w - 8 - ctx.measureText(value).width, baseline);
  }
}
