// How the user works one chart view with the pointer and the keys: zoom, pan, price-scale stretch, measuring,
// drawing objects (make, select, move, delete) and grabbing SL/TP lines. The chart view hands in its state and
// side effects through `InteractionHost`; this module keeps the gesture, the selection and the pointer, which the
// chart's drawing reads. Gestures are made to end on the release wherever it happens (the view captures the
// pointer), and a cancelled pointer ends them without a change. A trade level dragged off the price area (above
// it, into the volume band, a sub-window, the time axis or off the canvas) goes back to its place: the trader
// cannot see a price there, so a release there sends nothing.

import { isTextField } from '../session/textField';
import type { Position, Bar } from '../session/types';
import type { ChartConfig } from './constants';
import {
  BAR_WIDTH_MAX,
  BAR_WIDTH_MIN,
  indexAtTime,
  indexAtX,
  inPriceArea,
  priceAtY,
  timeAtIndex,
  V_SCALE_MAX,
  V_SCALE_MIN,
  type ChartLayout,
  type ChartViewport,
} from './geometry';
import { hitTestLevel, hitTestObject } from './hitTest';
import { isObjectKind, makeObject, objectGeometry, type DrawingObject } from './objects';
import { addObject, clearObjects, findObject, loadObjects, removeObject, saveObjects, updateObject } from './objectsStore';
import { levelPriceAt, releaseLevel, type LevelDeps } from './tradeLevels';

/** The press-drag-release gesture under way in one chart view. */
export type ChartGesture =
  /** Stretching the price scale; `y` is the press in window coordinates. */
  | { mode: 'scale'; y: number; vScale: number }
  /** Placing the second point of a new trend line or Fibonacci retracement. */
  | { mode: 'new'; id: string }
  /** Measuring from a press: fractional bar index, price and canvas position. */
  | { mode: 'measure'; gi: number; price: number; x: number; y: number }
  /**
   * Dragging an SL or TP line; `price` is the dragged price (at the press, and while the pointer is `outside` the
   * price area, the entry's own).
   */
  | { mode: 'level'; pos: Position; kind: 'sl' | 'tp'; price: number; outside: boolean }
  /** Moving an object: fractional bar index and price at the press, the object as it was. */
  | { mode: 'obj'; id: string; gi: number; price: number; orig: DrawingObject }
  /** Panning; `x`, `y` are the press in window coordinates. */
  | { mode: 'pan'; x: number; y: number; offset: number; vShift: number };

export interface PointerPoint {
  /** Canvas position. */
  x: number;
  y: number;
  /** Position in the browser window, in which panning and scaling measure their movement. */
  winX: number;
  winY: number;
}

/** The open context menu: canvas position, the price there (rounded to the symbol's digits), the object there. */
export interface ContextMenuAnchor {
  x: number;
  y: number;
  price: number;
  obj: string | null;
}

export interface InteractionHost extends LevelDeps {
  symbol: () => string;
  digits: () => number;
  tool: () => string;
  setTool: (tool: string) => void;
  cfg: () => Pick<ChartConfig, 'levels' | 'freeMove'>;
  /** Whether the login may trade (a master login). */
  mayTrade: () => boolean;
  /** Whether this is the terminal's active chart window. */
  active: () => boolean;
  layout: () => ChartLayout | null;
  bars: () => readonly Bar[];
  tfMs: () => number;
  viewport: () => ChartViewport;
  setViewport: (patch: Partial<ChartViewport>) => void;
  redraw: () => void;
  closeMenu: () => void;
  /** The page's text question; null when cancelled. */
  askText: (question: string) => string | null;
}

export const WHEEL_ZOOM_IN = 1.12;
export const WHEEL_ZOOM_OUT = 0.89;
export const KEY_ZOOM_IN = 1.25;
export const KEY_ZOOM_OUT = 0.8;
/** Window px of vertical drag that stretch the price scale by a factor of e. */
const SCALE_DRAG_PX = 150;
/** A chart is never panned so far back that the view ends before this bar. */
const PAN_KEEP_BARS = 10;
/** Prices closer than this count as one point of a new object. */
const SAME_PRICE = 1e-12;

const clamp = (v: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, v));

export const zoomedBarWidth = (barW: number, factor: number): number =>
  clamp(barW * factor, BAR_WIDTH_MIN, BAR_WIDTH_MAX);

/** The wheel zooms in when it moves up; any other movement, purely sideways included, zooms out. */
export const wheelZoomFactor = (deltaY: number): number => (deltaY < 0 ? WHEEL_ZOOM_IN : WHEEL_ZOOM_OUT);

/** Offset of a pan: dragging right shows older bars; never past the newest bar or before the 10th bar. */
export function pannedOffset(pressOffset: number, dxPx: number, barW: number, barCount: number): number {
  return clamp(pressOffset + dxPx / barW, 0, Math.max(0, barCount - PAN_KEEP_BARS));
}

/** Vertical scale of a scale drag: dragging down widens the price range, dragging up narrows it. */
export const scaledVScale = (pressVScale: number, dyPx: number): number =>
  clamp(pressVScale * Math.exp(dyPx / SCALE_DRAG_PX), V_SCALE_MIN, V_SCALE_MAX);

/** An object moved by whole bars and a price difference, keeping its shape. */
export function movedObject(
  orig: DrawingObject,
  bars: readonly Bar[],
  tfMs: number,
  barShift: number,
  priceShift: number,
): DrawingObject {
  return {
    ...orig,
    t1: timeAtIndex(bars, tfMs, indexAtTime(bars, tfMs, orig.t1) + barShift),
    t2: timeAtIndex(bars, tfMs, indexAtTime(bars, tfMs, orig.t2) + barShift),
    p1: orig.p1 + priceShift,
    p2: orig.p2 + priceShift,
  };
}

type LevelGesture = Extract<ChartGesture, { mode: 'level' }>;

/** The SL or TP an entry holds now. */
const storedLevel = (pos: Position, kind: 'sl' | 'tp'): number => (kind === 'sl' ? pos.sl : pos.tp);

/**
 * A level drag with the pointer off the price area: the line shows at its place, not at the edge, since the price
 * under the pointer is one the trader cannot read there; a release now sends nothing.
 */
const heldAtPlace = (g: LevelGesture): LevelGesture => ({ ...g, price: storedLevel(g.pos, g.kind), outside: true });

/** `inside`: the point is over the canvas; its x may then lie on the price axis, beside the price area's rows. */
const overPriceArea = (layout: ChartLayout, p: PointerPoint, inside: boolean): boolean => inside && inPriceArea(layout, p.y);

const finitePoints = (o: DrawingObject): boolean =>
  Number.isFinite(o.t1) && Number.isFinite(o.t2) && Number.isFinite(o.p1) && Number.isFinite(o.p2);

export type ChartKeyAction = 'delete' | 'escape' | 'zoomIn' | 'zoomOut';

/** What a key does on the active chart; null for any other key and for keys typed into a text field. */
export function chartKeyAction(key: string, target: { tagName?: unknown } | null, hasSelection: boolean): ChartKeyAction | null {
  if (isTextField(target)) return null;
  if (key === 'Delete') return hasSelection ? 'delete' : null;
  if (key === 'Escape') return 'escape';
  if (key === '+' || key === '=') return 'zoomIn';
  if (key === '-') return 'zoomOut';
  return null;
}

export interface InteractionState {
  gesture: ChartGesture | null;
  /** The mouse position in canvas pixels while over the canvas. */
  pointer: { x: number; y: number } | null;
  selected: string | null;
}

export interface ChartInteraction {
  readonly state: InteractionState;
  /** A primary-button press; true when a gesture started (the view then captures the pointer). */
  pointerDown: (p: PointerPoint, button: number) => boolean;
  /** `inside`: the pointer is over the canvas (while captured it may be anywhere). */
  pointerMove: (p: PointerPoint, inside: boolean) => void;
  /** The release, at the given point when known (`inside` as for a move). */
  pointerUp: (p?: PointerPoint, inside?: boolean) => void;
  pointerCancel: () => void;
  pointerLeave: () => void;
  wheel: (deltaY: number) => void;
  doubleClick: (p: PointerPoint) => void;
  /** The anchor of the context menu to open, or null without a drawing to anchor it to. */
  contextMenu: (p: PointerPoint) => ContextMenuAnchor | null;
  keyDown: (key: string, target: { tagName?: unknown } | null) => void;
  zoom: (factor: number) => void;
  deleteObject: (id: string) => void;
  deleteAllObjects: () => void;
  /** A new symbol or timeframe: no gesture, no selection. */
  reset: () => void;
}

export function createChartInteraction(host: InteractionHost): ChartInteraction {
  const state: InteractionState = { gesture: null, pointer: null, selected: null };

  const geometryOf = (layout: ChartLayout) => objectGeometry(layout, host.bars(), host.tfMs(), host.digits());
  const timeAtX = (layout: ChartLayout, x: number) => timeAtIndex(host.bars(), host.tfMs(), indexAtX(layout, x));

  const zoom = (factor: number) => {
    host.setViewport({ barW: zoomedBarWidth(host.viewport().barW, factor) });
    host.redraw();
  };

  /** Rule 2 of a press: a drawing tool over the price area makes an object there. */
  function create(layout: ChartLayout, kind: DrawingObject['kind'], p: PointerPoint): void {
    let text: string | undefined;
    if (kind === 'text') {
      const answer = host.askText('Text');
      if (!answer) return;
      text = answer;
    }
    const obj = makeObject(kind, timeAtX(layout, p.x), priceAtY(layout, p.y), text);
    if (!finitePoints(obj)) return;
    const symbol = host.symbol();
    const twoPoint = kind === 'trend' || kind === 'fibo';
    addObject(symbol, obj, !twoPoint);
    state.selected = obj.id;
    if (twoPoint) state.gesture = { mode: 'new', id: obj.id };
    else host.setTool('cursor');
    host.redraw();
  }

  function pointerDown(p: PointerPoint, button: number): boolean {
    const layout = host.layout();
    if (button !== 0 || !layout) return false;
    host.closeMenu();
    const viewport = host.viewport();
    const tool = host.tool();
    if (p.x > layout.plotW) {
      state.gesture = { mode: 'scale', y: p.winY, vScale: viewport.vScale };
      return true;
    }
    if (p.y < layout.priceH && isObjectKind(tool)) {
      create(layout, tool, p);
      return state.gesture !== null;
    }
    if (tool === 'cross') {
      state.gesture = { mode: 'measure', gi: indexAtX(layout, p.x), price: priceAtY(layout, p.y), x: p.x, y: p.y };
      return true;
    }
    const level = host.mayTrade() && host.cfg().levels ? hitTestLevel(layout.levels, p.y) : null;
    if (level) {
      state.gesture = { mode: 'level', pos: level.pos, kind: level.kind, price: storedLevel(level.pos, level.kind), outside: false };
      return true;
    }
    const hit = p.y < layout.priceH ? hitTestObject(loadObjects(host.symbol()), p.x, p.y, geometryOf(layout)) : null;
    state.selected = hit ? hit.id : null;
    state.gesture = hit
      ? { mode: 'obj', id: hit.id, gi: indexAtX(layout, p.x), price: priceAtY(layout, p.y), orig: hit }
      : { mode: 'pan', x: p.winX, y: p.winY, offset: viewport.offset, vShift: viewport.vShift };
    host.redraw();
    return true;
  }

  function step(g: ChartGesture, layout: ChartLayout, p: PointerPoint, inside: boolean): void {
    const symbol = host.symbol();
    switch (g.mode) {
      case 'pan': {
        const patch: Partial<ChartViewport> = {
          offset: pannedOffset(g.offset, p.winX - g.x, host.viewport().barW, host.bars().length),
        };
        if (host.cfg().freeMove) patch.vShift = g.vShift + (p.winY - g.y) / layout.priceH;
        host.setViewport(patch);
        break;
      }
      case 'scale':
        host.setViewport({ vScale: scaledVScale(g.vScale, p.winY - g.y) });
        break;
      case 'new': {
        const obj = findObject(symbol, g.id);
        if (!obj) break;
        const moved = { ...obj, t2: timeAtX(layout, p.x), p2: priceAtY(layout, p.y) };
        if (finitePoints(moved)) updateObject(symbol, moved, false);
        break;
      }
      case 'obj': {
        const barShift = Math.round(indexAtX(layout, p.x) - g.gi);
        const moved = movedObject(g.orig, host.bars(), host.tfMs(), barShift, priceAtY(layout, p.y) - g.price);
        if (finitePoints(moved)) updateObject(symbol, moved, false);
        break;
      }
      case 'level':
        if (!overPriceArea(layout, p, inside)) state.gesture = heldAtPlace(g);
        else state.gesture = { ...g, price: levelPriceAt(priceAtY(layout, p.y), host.digits()), outside: false };
        break;
      case 'measure':
        break;
    }
  }

  function pointerMove(p: PointerPoint, inside: boolean): void {
    state.pointer = inside ? { x: p.x, y: p.y } : null;
    const g = state.gesture;
    const layout = host.layout();
    if (g && layout) step(g, layout, p, inside);
    host.redraw();
  }

  function pointerUp(p?: PointerPoint, inside = true): void {
    const layout = host.layout();
    // A level goes where the last move showed it, and nowhere when released off the price area, even where no
    // move reported that point first (a click beside the line moves nothing either).
    const dropped = state.gesture;
    if (p && layout && dropped?.mode === 'level' && !overPriceArea(layout, p, inside)) state.gesture = heldAtPlace(dropped);
    const g = state.gesture;
    if (!g) return;
    state.gesture = null;
    const symbol = host.symbol();
    if (g.mode === 'new') {
      const obj = findObject(symbol, g.id);
      if (obj && obj.t1 === obj.t2 && Math.abs(obj.p1 - obj.p2) <= SAME_PRICE) {
        removeObject(symbol, obj.id);
        if (state.selected === obj.id) state.selected = null;
      } else saveObjects(symbol);
      host.setTool('cursor');
    } else if (g.mode === 'obj') {
      saveObjects(symbol);
    } else if (g.mode === 'level' && !g.outside) {
      void releaseLevel(g.pos, g.kind, g.price, host.digits(), host);
    }
    host.redraw();
  }

  function pointerCancel(): void {
    const g = state.gesture;
    if (!g) return;
    state.gesture = null;
    const symbol = host.symbol();
    // Everything the gesture changed goes back; a level drag simply sends nothing.
    if (g.mode === 'new') {
      removeObject(symbol, g.id);
      if (state.selected === g.id) state.selected = null;
    } else if (g.mode === 'obj') updateObject(symbol, g.orig);
    else if (g.mode === 'pan') host.setViewport({ offset: g.offset, vShift: g.vShift });
    else if (g.mode === 'scale') host.setViewport({ vScale: g.vScale });
    host.redraw();
  }

  function pointerLeave(): void {
    const g = state.gesture;
    // Only reached without pointer capture: gestures that need the pointer over the canvas end here.
    if (g && (g.mode === 'pan' || g.mode === 'scale' || g.mode === 'measure')) state.gesture = null;
    state.pointer = null;
    host.redraw();
  }

  function doubleClick(p: PointerPoint): void {
    const layout = host.layout();
    if (!layout || p.x <= layout.plotW) return;
    host.setViewport({ vScale: 1, vShift: 0 });
    host.redraw();
  }

  function contextMenu(p: PointerPoint): ContextMenuAnchor | null {
    const layout = host.layout();
    if (!layout) return null;
    const hit = p.y < layout.priceH ? hitTestObject(loadObjects(host.symbol()), p.x, p.y, geometryOf(layout)) : null;
    if (hit) state.selected = hit.id;
    const price = levelPriceAt(priceAtY(layout, p.y), host.digits());
    host.redraw();
    return { x: p.x, y: p.y, price, obj: hit ? hit.id : null };
  }

  function deleteObject(id: string): void {
    removeObject(host.symbol(), id);
    state.selected = null;
    host.redraw();
  }

  function keyDown(key: string, target: { tagName?: unknown } | null): void {
    if (!host.active()) return;
    switch (chartKeyAction(key, target, state.selected !== null)) {
      case 'delete':
        if (state.selected !== null) deleteObject(state.selected);
        break;
      case 'escape':
        host.setTool('cursor');
        state.selected = null;
        host.closeMenu();
        host.redraw();
        break;
      case 'zoomIn':
        zoom(KEY_ZOOM_IN);
        break;
      case 'zoomOut':
        zoom(KEY_ZOOM_OUT);
        break;
      case null:
        break;
    }
  }

  return {
    state,
    pointerDown,
    pointerMove,
    pointerUp,
    pointerCancel,
    pointerLeave,
    wheel: (deltaY) => zoom(wheelZoomFactor(deltaY)),
    doubleClick,
    contextMenu,
    keyDown,
    zoom,
    deleteObject,
    deleteAllObjects: () => {
      clearObjects(host.symbol());
      state.selected = null;
      host.redraw();
    },
    reset: () => {
      state.gesture = null;
      state.selected = null;
    },
  };
}
