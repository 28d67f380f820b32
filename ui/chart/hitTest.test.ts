import { describe, expect, it } from 'vitest';
import { hitTestLevel, hitTestObject, segmentDistance } from './hitTest';
import type { DrawingObject, ObjectGeometry } from './objects';

const geo: ObjectGeometry = { plotW: 500, digits: 5, xAtTime: (t) => t, yAtPrice: (p) => 200 - p };
const obj = (kind: DrawingObject['kind'], t1: number, p1: number, t2 = t1, p2 = p1, text?: string): DrawingObject => ({
  id: `${kind}-${t1}-${p1}`,
  kind,
  t1,
  p1,
  t2,
  p2,
  ...(text === undefined ? {} : { text }),
});

describe('segmentDistance', () => {
  it.each([
    ['perpendicular to the middle', 5, 3, 0, 0, 10, 0, 3],
    ['beyond the end: distance to the end point', 13, 4, 0, 0, 10, 0, 5],
    ['before the start', -3, -4, 0, 0, 10, 0, 5],
    ['a zero-length segment is its point', 3, 4, 1, 1, 1, 1, Math.hypot(2, 3)],
  ])('%s', (_n, px, py, x1, y1, x2, y2, d) => {
    expect(segmentDistance(px, py, x1, y1, x2, y2)).toBeCloseTo(d, 10);
  });
});

describe('hit testing each kind', () => {
  it.each<[string, DrawingObject, number, number, boolean]>([
    ['hline within 5 px', obj('hline', 0, 100), 300, 104.9, true],
    ['hline at 5 px', obj('hline', 0, 100), 300, 105, false],
    ['vline within 5 px, anywhere up or down', obj('vline', 50, 100), 54, 5, true],
    ['vline at 5 px', obj('vline', 50, 100), 45, 100, false],
    ['trend near its segment', obj('trend', 0, 100, 100, 0), 50, 153, true],
    ['trend beyond its end', obj('trend', 0, 100, 100, 0), 110, 200, false],
    ['fibo on its diagonal', obj('fibo', 100, 50, 200, 150), 150, 100, true],
    // level 0 at the second point's price 150 (y 50): a level right of the left point
    ['fibo on a level line right of its left point', obj('fibo', 100, 50, 200, 150), 400, 52, true],
    ['fibo level 161.8 below the first point', obj('fibo', 100, 50, 200, 150), 400, 200 - (150 - 100 * 1.618) + 3, true],
    ['fibo level left of its left point', obj('fibo', 100, 50, 200, 150), 90, 52, false],
    ['fibo between levels', obj('fibo', 100, 50, 200, 150), 400, 60, false],
    ['text box, bounds included (left, bottom)', obj('text', 100, 100, 100, 100, 'abc'), 98, 103, true],
    ['text box right edge is 8 px per character', obj('text', 100, 100, 100, 100, 'abc'), 124, 90, true],
    ['text box past the right edge', obj('text', 100, 100, 100, 100, 'abc'), 125, 90, false],
    ['text box top', obj('text', 100, 100, 100, 100, 'abc'), 110, 85, true],
    ['above the text box', obj('text', 100, 100, 100, 100, 'abc'), 110, 84.9, false],
    ['text without a text counts one character', obj('text', 100, 100), 108, 100, true],
  ])('%s', (_n, o, x, y, hit) => {
    expect(hitTestObject([o], x, y, geo) === o).toBe(hit);
  });

  it('returns the object drawn last when two overlap', () => {
    const first = obj('hline', 0, 100);
    const second = obj('hline', 0, 102);
    expect(hitTestObject([first, second], 10, 99, geo)).toBe(second);
    expect(hitTestObject([second, first], 10, 99, geo)).toBe(first);
    expect(hitTestObject([first, second], 10, 150, geo)).toBeNull();
  });
});

describe('hitTestLevel', () => {
  // Two lines 3 px apart: the one drawn last (its label on top) is taken wherever both are within reach.
  const levels = [{ y: 100, kind: 'sl' }, { y: 103, kind: 'tp' }];
  it.each([
    ['on the top line', 103, 1],
    ['on the line underneath, still within reach of the top one', 100, 1],
    ['between the two', 101.5, 1],
    ['above both, within reach of the line underneath only', 96.5, 0],
    ['below both, within reach of the top one only', 106.5, 1],
    ['4 px from the nearest line', 96, null],
    ['4 px below the top line', 107, null],
  ])('%s', (_case, y, index) => {
    expect(hitTestLevel(levels, y)).toBe(index === null ? null : levels[index]);
  });

  it('finds nothing without lines', () => {
    expect(hitTestLevel([], 100)).toBeNull();
  });
});
