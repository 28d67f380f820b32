import { describe, expect, it } from 'vitest';
import { candleColumnsOf, candleRecords, readCandles } from '../session/candles';
import type { Bar } from '../session/types';
import {
  MA_METHODS,
  PRICE_SOURCES,
  barColumns,
  diffF,
  emaF,
  highestF,
  lwmaF,
  movingAverageTailStart,
  smaF,
  smaTailStart,
  stdDevF,
  toSeries,
} from './kernels';
import {
  diffSeries,
  ema,
  highest,
  lowest,
  lwma,
  movingAverage,
  priceSource,
  shiftSeries,
  sma,
  smma,
  stdDev,
  typed,
} from './seriesLists.test-util';
import type { Series } from './types';

const _ = null;

/** Entries equal within rounding, missing entries exactly where expected. */
function expectSeries(actual: Series, expected: Series) {
  expect(actual).toHaveLength(expected.length);
  expect(actual.map((v) => v === null)).toEqual(expected.map((v) => v === null));
  expected.forEach((v, i) => {
    if (v !== null) expect(actual[i]).toBeCloseTo(v, 12);
  });
}

describe('moving averages', () => {
  it.each<[string, () => Series, Series]>([
    ['sma 3 over 1..4', () => sma([1, 2, 3, 4], 3), [_, _, 2, 3]],
    ['sma 1 is the series', () => sma([3, _, 5], 1), [3, _, 5]],
    ['ema 2 seeds over present values', () => ema([1, _, 3, 5], 2), [_, _, 2, 4]],
    ['ema continues after a missing entry', () => ema([1, 3, _, 5], 2), [_, 2, _, 2 + (2 / 3) * 3]],
    ['ema with its own factor', () => ema([2, 4, 6], 2, 0.25), [_, 3, 3 + 0.25 * 3]],
    ['smma 2', () => smma([2, 4, 6], 2), [_, 3, 4.5]],
    ['lwma 3', () => lwma([1, 2, 3], 3), [_, _, 14 / 6]],
    ['lwma 3 over 4 values', () => lwma([1, 2, 3, 5], 3), [_, _, 14 / 6, (2 + 6 + 15) / 6]],
    ['lwma misses with a gap in the window', () => lwma([1, 2, _, 4, 5, 6], 3), [_, _, _, _, _, (4 + 10 + 18) / 6]],
  ])('%s', (_name, run, expected) => {
    expectSeries(run(), expected);
  });

  it('sma 3 over 1, 2, missing, 4..7 yields 5 then 6', () => {
    expect(sma([1, 2, _, 4, 5, 6, 7], 3)).toEqual([_, _, _, _, _, 5, 6]);
  });

  it.each([
    ['sma', (v: Series) => sma(v, 5)],
    ['lwma', (v: Series) => lwma(v, 5)],
    ['ema', (v: Series) => ema(v, 5)],
    ['smma', (v: Series) => smma(v, 5)],
    ['highest', (v: Series) => highest(v, 5)],
    ['lowest', (v: Series) => lowest(v, 5)],
    ['stdDev', (v: Series) => stdDev(v, [1, 1, 1, 1], 5)],
  ])('%s with a period longer than the series misses everywhere', (_name, run) => {
    expect(run([1, 2, 3, 4])).toEqual([_, _, _, _]);
  });

  it.each([0, -1, 2.5, NaN])('a period of %s yields missing entries only, never a failure', (n) => {
    for (const method of [...MA_METHODS, 'WMA']) expect(movingAverage([1, 2, 3], n, method)).toEqual([_, _, _]);
  });

  it('picks the average by method text, anything unknown being simple', () => {
    const v = [1, 2, 4, 8];
    expect(movingAverage(v, 2, 'EMA')).toEqual(ema(v, 2));
    expect(movingAverage(v, 2, 'SMMA')).toEqual(smma(v, 2));
    expect(movingAverage(v, 2, 'LWMA')).toEqual(lwma(v, 2));
    expect(movingAverage(v, 2, 'WMA')).toEqual(sma(v, 2));
    expect(movingAverage(v, 2, 'SMA')).toEqual([_, 1.5, 3, 6]);
  });

  it('gives a flat window its value exactly, whatever passed through the running sum before', () => {
    const values = [0.3, 0.7, 1.1, 1.1, 1.1, 1.1, 0.1, 0.1, 0.1];
    const s = sma(values, 3);
    expect([s[4], s[5], s[8]]).toEqual([1.1, 1.1, 0.1]);
    expect(s[6]).toBeCloseTo(2.3 / 3, 12);
    expect(lwma(values, 3)[5]).toBe(1.1);
    expect(ema([1.1, 1.1, 1.1, 1.1], 3)).toEqual([_, _, 1.1, 1.1]);
  });

  it('keeps long running sums close to a fresh sum', () => {
    const values = Array.from({ length: 5000 }, (_v, i) => 1000 + Math.sin(i) * 3 + (i % 7) * 0.001);
    const n = 9;
    const fresh = (i: number, w: (k: number) => number) => {
      let s = 0;
      for (let k = 0; k < n; k++) s += values[i - k] * w(k);
      return s;
    };
    const s = sma(values, n);
    const l = lwma(values, n);
    for (const i of [n - 1, 1000, 4999]) {
      expect(s[i]).toBeCloseTo(fresh(i, () => 1) / n, 9);
      expect(l[i]).toBeCloseTo(fresh(i, (k) => n - k) / ((n * (n + 1)) / 2), 9);
    }
  });

  // A long series with missing entries and flat stretches, both near the points where the sum is added afresh.
  const gappy = typed(
    Array.from({ length: 1600 }, (_v, i) => {
      if (i === 700 || (i >= 1020 && i < 1030)) return _;
      if (i >= 760 && i < 800) return 1.005;
      return 1.1 + Math.sin(i * 0.37) * 0.0137 + (i % 11) * 2.675e-4;
    }),
  );

  it.each([1, 2, 20, 40, 255, 256, 257, 600])('gives the newest simple average of %s over the tail alone as over the whole', (n) => {
    const tailsUsed = new Set<number>();
    for (const last of [300, 511, 512, 513, 767, 768, 801, 1023, 1030, 1035, 1279, 1599]) {
      const whole = smaF(gappy.subarray(0, last + 1), n)[last];
      const from = smaTailStart(n, last);
      expect(from % 256).toBe(0);
      tailsUsed.add(from);
      expect(Object.is(smaF(gappy.subarray(from, last + 1), n)[last - from], whole)).toBe(true);
    }
    // The tails really are shorter than the whole for the periods a chart uses.
    if (n <= 257) expect(Math.max(...tailsUsed)).toBeGreaterThan(0);
  });

  it.each(['EMA', 'SMMA', 'LWMA'])('works %s out over the whole series: it carries every earlier value along', (method) => {
    expect(movingAverageTailStart(20, method, 1599)).toBe(0);
    expect(movingAverageTailStart(20, 'SMA', 1599)).toBeGreaterThan(0);
  });

  it('leaves its inputs unchanged', () => {
    const v = typed([1, 2, _, 4, 5]);
    const copy = v.slice();
    smaF(v, 2);
    emaF(v, 2);
    lwmaF(v, 2);
    stdDevF(v, v, 2);
    highestF(v, 2);
    toSeries(v, 1);
    diffF(v, v);
    expect(v).toEqual(copy);
  });
});

describe('deviation, extremes, shift and difference', () => {
  it.each<[string, () => Series, Series]>([
    ['stdDev of a constant series around its own mean is 0', () => stdDev([5, 5, 5, 5], sma([5, 5, 5, 5], 3), 3), [_, _, 0, 0]],
    ['stdDev of 1, 2, 3 around 2', () => stdDev([1, 2, 3], [_, _, 2], 3), [_, _, Math.sqrt(2 / 3)]],
    ['stdDev around another mean', () => stdDev([1, 2, 3, 4], [9, 9, 0, 3], 2), [_, Math.sqrt(56.5), Math.sqrt(6.5), Math.sqrt(0.5)]],
    ['stdDev misses where the mean misses', () => stdDev([1, 2, 3, 4], [_, _, _, 3], 2), [_, _, _, Math.sqrt(0.5)]],
    ['highest over a window holding i', () => highest([3, 1, 4, 1, 5, 9, 2, 6], 3), [_, _, 4, 4, 5, 9, 9, 9]],
    ['lowest over a window holding i', () => lowest([3, 1, 4, 1, 5, 9, 2, 6], 3), [_, _, 1, 1, 1, 1, 2, 2]],
    ['highest with equal neighbours', () => highest([2, 5, 5, 1, 1, 1], 2), [_, 5, 5, 5, 1, 1]],
    ['shift by +2', () => shiftSeries([1, 2, 3, 4], 2), [_, _, 1, 2]],
    ['shift by -1', () => shiftSeries([1, 2, 3, 4], -1), [2, 3, 4, _]],
    ['shift past the end', () => shiftSeries([1, 2], 5), [_, _]],
    ['shift by a fraction', () => shiftSeries([1, 2], 0.5), [_, _]],
    ['diff', () => diffSeries([5, _, 7], [1, 2, _]), [4, _, _]],
  ])('%s', (_name, run, expected) => {
    expectSeries(run(), expected);
  });

  it('stdDev of a flat stretch after large moves is exactly 0', () => {
    const values = [1.3, 0.9, 1.7, 1.1, 1.1, 1.1, 1.1];
    expect(stdDev(values, sma(values, 4), 4)[6]).toBe(0);
  });

});

describe('price sources', () => {
  const bar: Bar = { time: 0, o: 1.5, h: 3, l: 1, c: 2, v: 7 };
  it.each([
    ['close', 2],
    ['open', 1.5],
    ['high', 3],
    ['low', 1],
    ['median', 2],
    ['typical', 2],
    ['weighted', 2],
    ['volume', 2],
    ['', 2],
  ])('%s of h 3, l 1, c 2, o 1.5 is %s', (source, value) => {
    expect(priceSource([bar], source)).toEqual([value]);
  });

  it('lists the sources and methods in dialog order', () => {
    expect(PRICE_SOURCES).toEqual(['close', 'open', 'high', 'low', 'median', 'typical', 'weighted']);
    expect(MA_METHODS).toEqual(['SMA', 'EMA', 'SMMA', 'LWMA']);
  });

  it('median, typical and weighted of an uneven bar', () => {
    const b: Bar = { time: 0, o: 0, h: 4, l: 1, c: 3, v: 0 };
    expect(priceSource([b], 'median')).toEqual([2.5]);
    expect(priceSource([b], 'typical')).toEqual([8 / 3]);
    expect(priceSource([b], 'weighted')).toEqual([2.75]);
  });
});

describe('bar columns of a chart whose forming bar ticks', () => {
  const bars = (): Bar[] =>
    [1, 2, 3].map((i) => ({ time: i * 60_000, o: 1 + i, h: 2 + i, l: i, c: 1.5 + i, v: 10 * i }));

  it.each([
    ['a new close and high', { c: 6.25, h: 6.5 }],
    ['a new low and volume', { l: 2.5, v: 31 }],
    ['nothing new', {}],
  ])('follows the last bar changed in place: %s', (_name, change) => {
    const list = bars();
    const before = barColumns(list);
    Object.assign(list[2], change);
    const after = barColumns(list);
    expect(after).toBe(before);
    const b = list[2];
    expect([after.o[2], after.h[2], after.l[2], after.c[2], after.v[2]]).toEqual([b.o, b.h, b.l, b.c, b.v]);
    expect([...after.c.slice(0, 2)]).toEqual([2.5, 3.5]);
  });

  it('reads the list afresh when a bar was added or the last one is another', () => {
    const list = bars();
    const before = barColumns(list);
    list.push({ time: 4 * 60_000, o: 5, h: 6, l: 4, c: 5.5, v: 40 });
    const grown = barColumns(list);
    expect(grown).not.toBe(before);
    expect([...grown.c]).toEqual([2.5, 3.5, 4.5, 5.5]);
    list[3] = { time: 5 * 60_000, o: 7, h: 8, l: 6, c: 7.5, v: 50 };
    expect([...barColumns(list).t]).toEqual([60_000, 120_000, 180_000, 300_000]);
  });

  it('keeps the columns of each chart while the charts tick in turn', () => {
    const first = bars();
    const second = bars().map((b) => ({ ...b, c: b.c + 10 }));
    const firstColumns = barColumns(first);
    const secondColumns = barColumns(second);
    first[2].c = 9;
    expect(barColumns(first)).toBe(firstColumns);
    expect([...firstColumns.c]).toEqual([2.5, 3.5, 9]);
    expect(barColumns(second)).toBe(secondColumns);
    expect([...secondColumns.c]).toEqual([12.5, 13.5, 14.5]);
  });
});

describe('bar columns of a page read from columns', () => {
  // A large reply arrives as columns; the indicators take those instead of copying the bars out again.
  const page = (): { bars: Bar[]; time: Float64Array } => {
    const record = (i: number) => `{"time":${i * 60_000},"o":${1 + i},"h":${2 + i},"l":${i},"c":${1.5 + i},"v":${10 * i}}`;
    const text = `[${[1, 2, 3].map(record).join(',')}]`;
    const cols = candleColumnsOf(text)!;
    return { bars: readCandles(candleRecords(cols)), time: cols.time };
  };
  const rows = (bars: Bar[]) => (['time', 'o', 'h', 'l', 'c', 'v'] as const).map((f) => bars.map((b) => b[f]));
  const columnRows = (c: ReturnType<typeof barColumns>) => [c.t, c.o, c.h, c.l, c.c, c.v].map((a) => [...a]);

  it.each([
    ['as read', (_bars: Bar[]) => undefined, true],
    ['with the forming bar ticked before the first use', (bars: Bar[]) => void Object.assign(bars[2], { h: 6.5, c: 6.25, v: 31 }), true],
    ['with a bar added before the first use', (bars: Bar[]) => void bars.push({ time: 240_000, o: 5, h: 6, l: 4, c: 5.5, v: 40 }), false],
  ])('follows the bars %s', (_name, change, shared) => {
    const { bars, time } = page();
    change(bars);
    const cols = barColumns(bars);
    expect(cols.t === time).toBe(shared);
    expect(columnRows(cols)).toEqual(rows(bars));
  });
});
