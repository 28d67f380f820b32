import { describe, expect, it } from 'vitest';
import type { Bar } from '../session/types';
import {
  chartRegions,
  indexAtTime,
  indexAtX,
  priceAtY,
  priceRange,
  timeAtIndex,
  timeframeMs,
  visibleRange,
  xAtIndex,
  yAtPrice,
  type ChartLayout,
} from './geometry';

const M = 60_000;
const bar = (time: number, c = 1): Bar => ({ time, o: c, h: c, l: c, c, v: 1 });
const bars = [0, 1, 2, 5].map((k) => bar(1_700_000_000_000 + k * M));
const layout: ChartLayout = { start: 10, x0: 4, barW: 8, lo: 1, hi: 2, priceH: 200, plotW: 600, plotH: 300, levels: [] };

describe('regions', () => {
  it.each([
    // W, H, non-overlays, volumes → subCount, subH, mainH, priceH
    [864, 520, 0, true, 0, 0, 500, 430],
    [864, 520, 1, false, 1, 110, 390, 390],
    [864, 520, 2, false, 2, 85, 330, 330],
    [864, 520, 5, false, 4, 70, 220, 220],
    // small charts keep each sub-window at least 50 px
    [464, 220, 3, false, 3, 50, 50, 50],
  ])('%i×%i with %i sub studies, volumes %s', (W, H, subs, vol, subCount, subH, mainH, priceH) => {
    const r = chartRegions(W, H, subs, vol);
    expect(r.plotW).toBe(W - 64);
    expect(r.plotH).toBe(H - 20);
    expect([r.subCount, r.subH, r.mainH]).toEqual([subCount, subH, mainH]);
    expect(r.priceH).toBeCloseTo(priceH, 9);
  });
});

describe('visible bars', () => {
  it('puts three bars against the right margin with empty space at the left', () => {
    const v = visibleRange(3, 800, { barW: 8, offset: 0, vScale: 1, vShift: 0 }, true);
    expect([v.start, v.end, v.margin]).toEqual([0, 3, 80]);
    expect(v.x0).toBe(800 - 80 - 24);
  });

  it.each([
    // n, plotW, barW, offset, shift → start, end
    [1000, 800, 8, 0, false, 900, 1000],
    [1000, 2000, 8, 0, true, 768, 1000], // margin capped at 140
    [1000, 800, 8, 12.4, false, 888, 988],
    [1000, 800, 8, 12.5, false, 887, 987], // offsets round halves up
    [1000, 10, 8, 0, false, 995, 1000], // at least five slots however narrow
    [10, 800, 8, 50, false, 0, 1], // scrolled past the oldest bar still shows one
  ])('%i bars, plot %i, barW %i, offset %f, shift %s', (n, plotW, barW, offset, shift, start, end) => {
    const v = visibleRange(n, plotW, { barW, offset, vScale: 1, vShift: 0 }, shift);
    expect([v.start, v.end]).toEqual([start, end]);
  });
});

describe('time and index', () => {
  it('maps x to fractional indices and bar centres back', () => {
    expect(xAtIndex(layout, 10)).toBe(8);
    expect(indexAtX(layout, 8)).toBe(10);
    expect(indexAtX(layout, 12)).toBe(10.5);
    for (const i of [0, 10, 17.25, 400]) expect(indexAtX(layout, xAtIndex(layout, i))).toBeCloseTo(i, 9);
  });

  it.each([
    [0, bars[0].time],
    [2.49, bars[2].time],
    [2.5, bars[3].time],
    [-0.5, bars[0].time], // halves round upward
    [-2, bars[0].time - 2 * M],
    [5, bars[3].time + 2 * M],
  ])('timeAtIndex(%f)', (i, t) => expect(timeAtIndex(bars, M, i)).toBe(t));

  it.each([
    [bars[3].time + 90_000, 4.5],
    [bars[3].time, 3],
    [bars[0].time - 2 * M, -2],
    [bars[0].time, 0],
    [bars[2].time + 30_000, 2],
    [bars[2].time + 2 * M, 2], // inside a gap: the last bar at or before
    [bars[1].time, 1],
  ])('indexAtTime(%i) = %f', (t, i) => expect(indexAtTime(bars, M, t)).toBe(i));

  it('answers NaN without bars', () => {
    expect(timeAtIndex([], M, 0)).toBeNaN();
    expect(indexAtTime([], M, 0)).toBeNaN();
  });

  it.each([
    ['H4', 14_400_000],
    ['MN', 2_592_000_000],
    ['X9', 900_000],
  ])('timeframeMs(%s)', (tf, ms) => expect(timeframeMs(tf)).toBe(ms));
});

describe('prices', () => {
  it('maps price and y both ways', () => {
    expect(yAtPrice(layout, 2)).toBe(0);
    expect(yAtPrice(layout, 1)).toBe(200);
    expect(priceAtY(layout, 50)).toBe(1.75);
    expect(priceAtY(layout, yAtPrice(layout, 1.23456))).toBeCloseTo(1.23456, 12);
  });

  const base = { overlayLo: Infinity, overlayHi: -Infinity, digits: 5, vScale: 1, vShift: 0 };
  it.each([
    ['widens by 8 %', { barLo: 1, barHi: 2 }, 0.92, 2.08],
    ['flat bars become 10 points', { barLo: 1.2, barHi: 1.2 }, 1.2 - 0.000008, 1.2001 + 0.000008],
    ['takes in bid and ask', { barLo: 1, barHi: 2, tick: { bid: 0.5, ask: 2.5 } }, 0.34, 2.66],
    ['ignores a broken tick', { barLo: 1, barHi: 2, tick: { bid: NaN, ask: -1 } }, 0.92, 2.08],
    ['takes in finite overlays', { barLo: 1, barHi: 2, overlayLo: 0.5, overlayHi: Infinity }, 0.38, 2.12],
    ['zooms about the middle', { barLo: 1, barHi: 2, vScale: 2 }, 0.34, 2.66],
    ['shifts by heights', { barLo: 1, barHi: 2, vShift: 0.5 }, 1.50, 2.66],
  ])('%s', (_name, input, lo, hi) => {
    const r = priceRange({ ...base, ...input });
    expect(r.lo).toBeCloseTo(lo, 9);
    expect(r.hi).toBeCloseTo(hi, 9);
  });
});
