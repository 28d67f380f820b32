import { describe, expect, it } from 'vitest';
import type { Bar } from '../session/types';
import { LONG, SMALL, expectSeries, run } from './indicatorFixtures.test-util';
import type { Series } from './types';

describe('CCI over each price source', () => {
  // The window's values, their mean and mean deviation written out for period 3.
  const plain = (x: number[]): Series =>
    x.map((v, t) => {
      if (t < 2) return null;
      const w = [x[t - 2], x[t - 1], v];
      const m = (w[0] + w[1] + w[2]) / 3;
      const md = (Math.abs(w[0] - m) + Math.abs(w[1] - m) + Math.abs(w[2] - m)) / 3;
      return md === 0 ? 0 : (v - m) / (0.015 * md);
    });
  it.each([
    ['close', (b: Bar) => b.c],
    ['open', (b: Bar) => b.o],
    ['high', (b: Bar) => b.h],
    ['low', (b: Bar) => b.l],
    ['median', (b: Bar) => (b.h + b.l) / 2],
    ['typical', (b: Bar) => (b.h + b.l + b.c) / 3],
    ['weighted', (b: Bar) => (b.h + b.l + 2 * b.c) / 4],
    ['volume', (b: Bar) => b.c],
  ])('%s', (price, value) => {
    expectSeries(run('cci', SMALL, { period: 3, price }).plots[0].values, plain(SMALL.map(value)));
  });

  it.each([1, 4, 5, 6, 9, 14])('period %s over a long list with one unreadable bar matches a plain rescan', (n) => {
    // Windows holding the broken bar 60 are missing; every other window is rescanned around its own mean.
    const broken = LONG.map((b, i) => (i === 60 ? { ...b, h: NaN, l: NaN, c: NaN } : b));
    const x = broken.map((b) => (b.h + b.l + b.c) / 3);
    const expected: Series = x.map((v, t) => {
      if (t < n - 1 || (t >= 60 && t - n + 1 <= 60)) return null;
      const w = x.slice(t - n + 1, t + 1);
      const m = w.reduce((a, b) => a + b, 0) / n;
      const md = w.reduce((a, b) => a + Math.abs(b - m), 0) / n;
      return md === 0 ? 0 : (v - m) / (0.015 * md);
    });
    expectSeries(run('cci', broken, { period: n }).plots[0].values, expected);
  });

  it('reads the worked values of the highs: 100 where the high leads a rise, 0 on a flat window', () => {
    // Highs 11, 12, 13: mean 12, deviation 2/3, (13 − 12) / (0.015 × 2/3) = 100; highs 12, 12, 12 give 0.
    const values = run('cci', SMALL, { period: 3, price: 'high' }).plots[0].values;
    expect(values[2]).toBeCloseTo(100, 9);
    expect(values[6]).toBe(0);
  });
});
