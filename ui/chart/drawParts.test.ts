import { describe, expect, it } from 'vitest';
import { levelLabelRects, mixColors, priceTagTop } from './drawParts';

describe('mixColors', () => {
  it.each([
    ['#d0d0d0', '#000000', 'rgb(104,104,104)'],
    ['#ffffff', '#000001', 'rgb(128,128,128)'], // halves round up
    ['#FF0000', '#0000ff', 'rgb(128,0,128)'],
    [undefined, '#000000', '#9aa0b0'],
    ['#fff', '#000000', '#9aa0b0'],
  ])('%s with %s', (a, b, mixed) => expect(mixColors(a, b)).toBe(mixed));
});

describe('priceTagTop', () => {
  it.each([
    ['9 px above its line', 100, 18, 400, 91],
    ['kept whole at the top of the area', 4, 18, 400, 0],
    ['kept whole at the bottom of the area', 395, 18, 400, 382],
    ['a two-line tag kept whole at the bottom', 390, 32, 400, 368],
    ['without an area, only the top edge holds it', 1000, 18, Infinity, 991],
  ])('%s', (_case, y, height, areaH, top) => expect(priceTagTop(y, height, areaH)).toBe(top));
});

describe('levelLabelRects', () => {
  // What covers the canvas as a browser lays it out: the header's text at the top left (its width follows its
  // figures), the one-click panel below it, or at the bottom with `oneClickBottom`.
  const header = { x: 8, y: 4, w: 257.5, h: 14 };
  const panel = { x: 8, y: 22, w: 248, h: 38 };
  // Chart sizes: eight tiled windows (351 × 121), the default layout's window (1072 × 440) and one maximised
  // (1302 × 700), each with volumes on: plot width less the price axis, price area 86 % of the plot's height.
  const small = { plotW: 287, areaH: 86.86 };
  const usual = { plotW: 1008, areaH: 361.2 };
  const maximised = { plotW: 1238, areaH: 584.8 };
  const bottomPanelOfSmall = { x: 8, y: 57, w: 248, h: 38 };
  const WIDTH = 120;

  it.each([
    ['small tiled, panel on, a TP under the panel: below it', small, [header, panel], [40], [[4, 63]]],
    ['small tiled, no panel (an investor login): where it was', small, [header], [40], [[4, 26]]],
    ['small tiled, no panel, a line at the top: below the header', small, [header], [10], [[4, 21]]],
    ['small tiled, panel on, a line at the top: below the panel', small, [header, panel], [10], [[4, 63]]],
    ['small tiled, panel at the bottom, a line near the bottom: above it', small, [header, bottomPanelOfSmall], [80], [[4, 41]]],
    ['default size, panel on, a TP under the panel: right of it, on its line', usual, [header, panel], [40], [[259, 26]]],
    ['default size, panel on, a line at the very top: right of the header, kept inside', usual, [header, panel], [5], [[268.5, 0]]],
    ['default size, a line below everything: where it was', usual, [header, panel], [200], [[4, 186]]],
    ['maximised, panel on, a line in the rows of both: right of both', maximised, [header, panel], [30], [[268.5, 16]]],
    ['maximised, no panel, a line in the header\'s rows: right of it', maximised, [header], [30], [[268.5, 16]]],
    ['maximised, nothing covers the canvas: where it was', maximised, [], [30], [[4, 16]]],
    ['maximised, nothing covers the canvas, a line at the very top: kept inside', maximised, [], [5], [[4, 0]]],
    // The later label (the TP after its position's line) picks first; the earlier finds no room left and stays.
    ['small tiled, two labels under the panel: the later one below it, the earlier left out', small, [header, panel], [35, 40], [null, [4, 63]]],
    ['a flat chart, panel on, a line at the top: left out', { plotW: 287, areaH: 70 }, [header, panel], [10], [null]],
    ['default size, two labels under the panel: side by side right of it', usual, [header, panel], [38, 40], [[382, 24], [259, 26]]],
  ] as const)('%s', (_case, size, covered, ys, expected) => {
    const rects = levelLabelRects(
      ys.map((y) => ({ y, width: WIDTH })),
      size.plotW,
      size.areaH,
      covered,
    );
    expect(rects.map((r) => r && [r.x, r.y])).toEqual(expected);
    for (const r of rects) if (r) expect([r.w, r.h]).toEqual([WIDTH, 13]);
  });
});
