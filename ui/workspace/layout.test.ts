import { describe, expect, it } from 'vitest';
import {
  DEFAULT_LAYOUT,
  dragLeftWidth,
  dragMarketWatchShare,
  dragToolboxHeight,
  leftColumnWeights,
  parseLayout,
  shownToolboxHeight,
} from './layout';

describe('parseLayout', () => {
  it.each<[string, string | null, Partial<typeof DEFAULT_LAYOUT>]>([
    ['missing', null, {}],
    ['not JSON', '{mw:false', {}],
    ['an array', '[false]', {}],
    ['some keys', '{"mw":false,"leftW":350}', { mw: false, leftW: 350 }],
    // Stored sizes get the clamps of a drag: a splitter out of reach could never be dragged back.
    ['an over-wide column', '{"leftW":2000}', { leftW: 640 }],
    ['a column a billion pixels wide', '{"leftW":1e9}', { leftW: 640 }],
    ['a sliver of a column', '{"leftW":3}', { leftW: 170 }],
    ['a sliver of a Toolbox', '{"tbH":0.5}', { tbH: 70 }],
    ['a tall Toolbox, bounded where it is drawn', '{"tbH":1e9}', { tbH: 1e9 }],
    ['a flag of the wrong type', '{"nav":"no","tb":0}', {}],
    ['sizes that are not positive numbers', '{"leftW":-5,"tbH":"300"}', {}],
    ['infinite size', '{"tbH":1e400}', {}],
    ['share out of range', '{"mwFrac":1.5}', {}],
    ['share at the edge', '{"mwFrac":0}', { mwFrac: 0.15 }],
    ['share near the top', '{"mwFrac":0.99}', { mwFrac: 0.85 }],
    ['all keys', '{"mw":false,"nav":false,"tb":false,"leftW":200,"tbH":100,"mwFrac":0.3}', { mw: false, nav: false, tb: false, leftW: 200, tbH: 100, mwFrac: 0.3 }],
  ])('%s', (_name, text, changed) => {
    expect(parseLayout(text)).toEqual({ ...DEFAULT_LAYOUT, ...changed });
  });
});

describe('splitter clamps', () => {
  it.each([
    [290, 10, 300],
    [290, -500, 170],
    [290, 1000, 640],
    [2000, 0, 640],
  ])('left column from %i moved by %i gives %i', (start, dx, width) => expect(dragLeftWidth(start, dx)).toBe(width));

  it.each([
    [0.58, 60, 600, 0.68],
    [0.58, 60, 0, 0.68],
    [0.58, -1000, 600, 0.15],
    [0.58, 1000, 600, 0.85],
    [0.5, 100, 400, 0.75],
  ])('share %f moved by %i in a %i px column gives %f', (start, dy, height, frac) =>
    expect(dragMarketWatchShare(start, dy, height)).toBeCloseTo(frac, 10));

  it.each([
    [240, -60, 820, 300],
    [240, 1000, 820, 70],
    [240, -2000, 820, 574],
    [240, 0, 80, 70],
  ])('toolbox %i moved by %i in a %i px window gives %f', (start, dy, windowH, height) =>
    expect(dragToolboxHeight(start, dy, windowH)).toBeCloseTo(height, 10));

  it.each([
    [240, 820, 240],
    [900, 820, 574],
    [600, 500, 350],
  ])('a stored toolbox of %i px in a %i px window is drawn %i px high', (stored, windowH, shown) =>
    expect(shownToolboxHeight(stored, windowH)).toBe(shown));
});

it.each([
  [{ mw: true, nav: true }, { mw: 0.58, nav: 0.42 }],
  [{ mw: true, nav: false }, { mw: 1, nav: 1 }],
  [{ mw: false, nav: true }, { mw: 1, nav: 1 }],
])('left column weights for %j', (flags, weights) => {
  const w = leftColumnWeights({ ...DEFAULT_LAYOUT, ...flags });
  expect(w.mw).toBeCloseTo(weights.mw, 10);
  expect(w.nav).toBeCloseTo(weights.nav, 10);
});
