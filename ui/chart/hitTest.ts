// What lies under a canvas point: drawing objects and the SL and TP lines of the last drawing; of two that
// overlap, the one drawn last is on top and is the one taken.

import { FIBO_LEVELS } from './constants';
import { fiboPrice, type DrawingObject, type ObjectGeometry } from './objects';

/** Objects are hit within this many px of their lines. */
const HIT_PX = 5;
/** Fibonacci levels and trade levels are hit within this many px. */
const LEVEL_HIT_PX = 4;

/** Distance from (px, py) to the segment (x1, y1)–(x2, y2); a zero-length segment is its one point. */
export function segmentDistance(px: number, py: number, x1: number, y1: number, x2: number, y2: number): number {
  const dx = x2 - x1;
  const dy = y2 - y1;
  const len = dx * dx + dy * dy;
  const u = len === 0 ? 0 : Math.min(1, Math.max(0, ((px - x1) * dx + (py - y1) * dy) / len));
  return Math.hypot(px - (x1 + u * dx), py - (y1 + u * dy));
}

function hits(obj: DrawingObject, x: number, y: number, geo: ObjectGeometry): boolean {
  const x1 = geo.xAtTime(obj.t1);
  const y1 = geo.yAtPrice(obj.p1);
  switch (obj.kind) {
    case 'hline':
      return Math.abs(y - y1) < HIT_PX;
    case 'vline':
      return Math.abs(x - x1) < HIT_PX;
    case 'trend':
    case 'fibo': {
      const x2 = geo.xAtTime(obj.t2);
      const y2 = geo.yAtPrice(obj.p2);
      if (segmentDistance(x, y, x1, y1, x2, y2) < HIT_PX) return true;
      if (obj.kind !== 'fibo' || x < Math.min(x1, x2)) return false;
      return FIBO_LEVELS.some((ratio) => Math.abs(geo.yAtPrice(fiboPrice(obj, ratio)) - y) < LEVEL_HIT_PX);
    }
    case 'text': {
      const length = obj.text ? obj.text.length : 1;
      return x >= x1 - 2 && x <= x1 + 8 * length && y >= y1 - 15 && y <= y1 + 3;
    }
  }
}

/** The object under a canvas point: the one drawn last wins, as it is the one on top. */
export function hitTestObject(
  objects: readonly DrawingObject[],
  x: number,
  y: number,
  geo: ObjectGeometry,
): DrawingObject | null {
  for (let i = objects.length - 1; i >= 0; i--) if (hits(objects[i], x, y, geo)) return objects[i];
  return null;
}

/**
 * The handle whose line lies less than 4 px from y; of lines that close together the one drawn last wins, as its
 * label is the one on top, so the order the trader reads there is the order that changes.
 */
export function hitTestLevel<T extends { y: number }>(levels: readonly T[], y: number): T | null {
  for (let i = levels.length - 1; i >= 0; i--) if (Math.abs(levels[i].y - y) < LEVEL_HIT_PX) return levels[i];
  return null;
}
