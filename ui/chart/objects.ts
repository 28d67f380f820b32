// Drawing objects of a chart: the record, reading a stored list, and painting each kind. Objects
// are anchored by time and price, never by bar index, so one drawn on M15 shows on H1 at the bar holding its time.

import { LABEL_FONT, NOTE_FONT } from '../session/canvasText';
import type { DrawingContext } from '../session/drawingContext';
import { newInstanceKey } from '../session/instanceKeys';
import type { Bar } from '../session/types';
import { FIBO_LEVELS, OBJECT_COLORS } from './constants';
import { indexAtTime, xAtIndex, yAtPrice, type ChartLayout, type Rect } from './geometry';

export const OBJECT_KINDS = ['hline', 'vline', 'trend', 'fibo', 'text'] as const;
export type ObjectKind = (typeof OBJECT_KINDS)[number];

export interface DrawingObject {
  /** Random base-36 text. */
  id: string;
  kind: ObjectKind;
  /** First point: time in epoch ms, price. */
  t1: number;
  p1: number;
  /** Second point; equal to the first for "hline", "vline" and "text". */
  t2: number;
  p2: number;
  /** Only for "text". */
  text?: string;
}

export type ObjectColors = Readonly<Record<ObjectKind, string>>;

/**
 * What painting and hit-testing need of the chart's geometry: the x of the bar centre at a time (snapped to the
 * bar whose period holds it, or extrapolated by bar lengths beyond the loaded bars), the y of a price, the plot
 * width and the symbol's price digits.
 */
export interface ObjectGeometry {
  plotW: number;
  digits: number;
  xAtTime: (t: number) => number;
  yAtPrice: (p: number) => number;
}

export const OBJECT_FONT = LABEL_FONT;
export const TEXT_FONT = NOTE_FONT;
const HANDLE_SIZE = 6;

export const newObjectId = (): string => newInstanceKey();

export function isObjectKind(value: unknown): value is ObjectKind {
  return typeof value === 'string' && (OBJECT_KINDS as readonly string[]).includes(value);
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/**
 * The usable objects of a stored value: anything that is not a list counts as empty; entries of an unknown kind
 * or with a non-finite time or price are dropped. A one-point kind missing its second point takes the first; an
 * entry whose id is missing or already taken gets a fresh one, so moves and deletions by id stay unambiguous.
 */
export function parseObjects(value: unknown): DrawingObject[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const out: DrawingObject[] = [];
  for (const entry of value) {
    if (entry === null || typeof entry !== 'object') continue;
    const raw = entry as Record<string, unknown>;
    if (!isObjectKind(raw.kind)) continue;
    const twoPoint = raw.kind === 'trend' || raw.kind === 'fibo';
    const t2 = twoPoint ? raw.t2 : (raw.t2 ?? raw.t1);
    const p2 = twoPoint ? raw.p2 : (raw.p2 ?? raw.p1);
    if (!finite(raw.t1) || !finite(raw.p1) || !finite(t2) || !finite(p2)) continue;
    let id = typeof raw.id === 'string' && raw.id !== '' ? raw.id : newObjectId();
    while (seen.has(id)) id = newObjectId();
    seen.add(id);
    const obj: DrawingObject = { id, kind: raw.kind, t1: raw.t1, p1: raw.p1, t2, p2 };
    if (raw.kind === 'text' && typeof raw.text === 'string') obj.text = raw.text;
    out.push(obj);
  }
  return out;
}

/** A new object with both points at one place; "text" carries its text. */
export function makeObject(kind: ObjectKind, t: number, p: number, text?: string, id = newObjectId()): DrawingObject {
  const obj: DrawingObject = { id, kind, t1: t, p1: p, t2: t, p2: p };
  if (kind === 'text') obj.text = text ?? '';
  return obj;
}

/** Price of a Fibonacci level: ratio 0 sits at the second point (where the drag ended), 1 at the first. */
export const fiboPrice = (obj: DrawingObject, ratio: number): number => obj.p2 + (obj.p1 - obj.p2) * ratio;

export function fiboLabel(ratio: number, price: number, digits: number): string {
  return `${(ratio * 100).toFixed(1)}  ${price.toFixed(digits)}`;
}

/** Pixel-centred coordinate for a 1 px line. */
const crisp = (v: number): number => Math.round(v) + 0.5;

/**
 * The canvas state of object painting. Solid lines of consecutive objects that share a colour and width go into
 * one path, stroked once when the colour or width changes or painting ends: a chart of many objects then costs
 * a few strokes instead of one per line. Only lines of one colour change their order against each other, which
 * cannot be seen. Colour, width and font are set only when they change.
 */
interface ObjectPen {
  style: (color: string, width: number) => void;
  line: (x1: number, y1: number, x2: number, y2: number) => void;
  dashed: (x1: number, y1: number, x2: number, y2: number) => void;
  text: (text: string, x: number, y: number, font?: string) => void;
  handles: (points: readonly (readonly [number, number])[]) => void;
  /** Strokes what is pending and leaves line width 1 and the 11 px font. */
  end: () => void;
}

function objectPen(ctx: DrawingContext): ObjectPen {
  let color = '';
  let width = 0;
  let font = '';
  let pending = false;
  const flush = () => {
    if (pending) ctx.stroke();
    pending = false;
  };
  return {
    style(c, w) {
      if (c === color && w === width) return;
      flush();
      ctx.strokeStyle = c;
      ctx.fillStyle = c;
      ctx.lineWidth = w;
      color = c;
      width = w;
    },
    line(x1, y1, x2, y2) {
      if (!pending) ctx.beginPath();
      pending = true;
      ctx.moveTo(x1, y1);
      ctx.lineTo(x2, y2);
    },
    dashed(x1, y1, x2, y2) {
      flush();
      ctx.setLineDash([4, 3]);
      ctx.beginPath();
      ctx.moveTo(x1, y1);
      ctx.lineTo(x2, y2);
      ctx.stroke();
      ctx.setLineDash([]);
    },
    text(t, x, y, f = OBJECT_FONT) {
      if (f !== font) ctx.font = f;
      font = f;
      ctx.fillText(t, x, y);
    },
    handles(points) {
      flush();
      ctx.fillStyle = '#fff';
      for (const [hx, hy] of points) ctx.fillRect(hx - HANDLE_SIZE / 2, hy - HANDLE_SIZE / 2, HANDLE_SIZE, HANDLE_SIZE);
      color = ''; // the fill is white now: the next object sets its colour again
    },
    end() {
      flush();
      ctx.lineWidth = 1;
      if (font !== '' && font !== OBJECT_FONT) ctx.font = OBJECT_FONT;
    },
  };
}

function paintObject(pen: ObjectPen, obj: DrawingObject, selected: boolean, geo: ObjectGeometry, colors: ObjectColors): void {
  pen.style(colors[obj.kind], selected ? 2 : 1);
  const x1 = geo.xAtTime(obj.t1);
  const y1 = geo.yAtPrice(obj.p1);
  const handles: [number, number][] = [];
  switch (obj.kind) {
    case 'hline':
      pen.line(0, crisp(y1), geo.plotW, crisp(y1));
      pen.text(obj.p1.toFixed(geo.digits), geo.plotW - 60, y1 - 3);
      handles.push([40, y1]);
      break;
    case 'vline':
      // Drawn far down on purpose: the caller's clip ends it at the main area.
      pen.line(crisp(x1), 0, crisp(x1), 4000);
      handles.push([x1, 40]);
      break;
    case 'trend': {
      const x2 = geo.xAtTime(obj.t2);
      const y2 = geo.yAtPrice(obj.p2);
      pen.line(x1, y1, x2, y2);
      handles.push([x1, y1], [x2, y2]);
      break;
    }
    case 'fibo': {
      const x2 = geo.xAtTime(obj.t2);
      const y2 = geo.yAtPrice(obj.p2);
      pen.dashed(x1, y1, x2, y2);
      const left = Math.min(x1, x2);
      for (const ratio of FIBO_LEVELS) {
        const price = fiboPrice(obj, ratio);
        const y = crisp(geo.yAtPrice(price));
        pen.line(left, y, geo.plotW, y);
        pen.text(fiboLabel(ratio, price, geo.digits), left + 2, y - 3);
      }
      handles.push([x1, y1], [x2, y2]);
      break;
    }
    case 'text':
      pen.text(obj.text ?? '', x1, y1, TEXT_FONT);
      break;
  }
  if (selected && handles.length > 0) pen.handles(handles);
}

/** Paints one object; the caller clips to the main area. */
export function drawObject(
  ctx: DrawingContext,
  obj: DrawingObject,
  selected: boolean,
  geo: ObjectGeometry,
  colors: ObjectColors = OBJECT_COLORS,
): void {
  drawObjects(ctx, [obj], selected ? obj.id : null, geo, colors);
}

/** Room around an object's points for its handles, thick lines and anti-aliasing, and above a line for its label, px. */
const OBJECT_BLEED = 5;
const LABEL_ROOM = 16;

/**
 * Whether an object can put pixels inside the area's rectangles. Texts (a text object, the labels) are left to
 * the caller's own test of texts: only their lines and handles count here.
 */
function objectReaches(obj: DrawingObject, geo: ObjectGeometry, area: readonly Rect[]): boolean {
  const x1 = geo.xAtTime(obj.t1);
  const y1 = geo.yAtPrice(obj.p1);
  let left = x1;
  let right = x1;
  let top = y1;
  let bottom = y1;
  switch (obj.kind) {
    case 'hline':
      left = 0;
      right = geo.plotW;
      top = y1 - LABEL_ROOM;
      break;
    case 'vline':
      top = -Infinity;
      bottom = Infinity;
      break;
    case 'trend':
    case 'fibo': {
      const x2 = geo.xAtTime(obj.t2);
      const y2 = geo.yAtPrice(obj.p2);
      left = Math.min(x1, x2);
      right = obj.kind === 'fibo' ? geo.plotW : Math.max(x1, x2);
      top = Math.min(y1, y2);
      bottom = Math.max(y1, y2);
      if (obj.kind === 'fibo') {
        for (const ratio of FIBO_LEVELS) {
          const y = geo.yAtPrice(fiboPrice(obj, ratio));
          top = Math.min(top, y - LABEL_ROOM);
          bottom = Math.max(bottom, y);
        }
      }
      break;
    }
    case 'text':
      return true;
  }
  return area.some(
    (r) => right + OBJECT_BLEED >= r.x && left - OBJECT_BLEED <= r.x + r.w && bottom + OBJECT_BLEED >= r.y && top - OBJECT_BLEED <= r.y + r.h,
  );
}

/**
 * Paints the list in order (later objects over earlier ones), the selected one with its handles. With an area
 * (a part of the chart painted again, clipped to it), objects that cannot reach it are left out.
 */
export function drawObjects(
  ctx: DrawingContext,
  objects: readonly DrawingObject[],
  selectedId: string | null,
  geo: ObjectGeometry,
  colors: ObjectColors = OBJECT_COLORS,
  area: readonly Rect[] | null = null,
): void {
  if (objects.length === 0) return;
  const pen = objectPen(ctx);
  for (const obj of objects) {
    if (area !== null && !objectReaches(obj, geo, area)) continue;
    paintObject(pen, obj, obj.id === selectedId, geo, colors);
  }
  pen.end();
}

/** The object geometry of a drawing: bar centres by time through the bar list, prices through the layout. */
export function objectGeometry(
  layout: ChartLayout,
  bars: readonly Bar[],
  tfMs: number,
  digits: number,
): ObjectGeometry {
  return {
    plotW: layout.plotW,
    digits,
    xAtTime: (t) => xAtIndex(layout, indexAtTime(bars, tfMs, t)),
    yAtPrice: (p) => yAtPrice(layout, p),
  };
}
