// Bar lists and readers shared by the tests of the built-in indicators.
import { expect } from 'vitest';
import type { Bar } from '../session/types';
import { fieldDefaults } from './evaluate';
import { findIndicator } from './registry';
import type { CalcOutput, Params, Series } from './types';

export const _ = null;
export const T0 = Date.UTC(2024, 0, 2, 9, 0);

export function barsOf(rows: [o: number, h: number, l: number, c: number, v: number][]): Bar[] {
  return rows.map(([o, h, l, c, v], i) => ({ time: T0 + i * 60_000, o, h, l, c, v }));
}

/**
 * Eight bars: a rise (0–2), a range (3–4), a flat stretch (5–6) and a jump (7); bars 2 and 3 share their
 * high, and bars 4 to 6 too.
 */
export const SMALL = barsOf([
  [10, 11, 9, 10, 100],
  [10, 12, 10, 11, 120],
  [11, 13, 11, 12, 90],
  [12, 13, 10, 11, 90],
  [11, 12, 10, 12, 150],
  [12, 12, 12, 12, 80],
  [12, 12, 12, 12, 80],
  [12, 14, 11, 13, 200],
]);

/**
 * 150 bars in five stretches: a rise, a range, a flat stretch, equal neighbouring highs and a fall. Prices
 * carry five decimals, so that running sums meet binary rounding.
 */
function longFixture(): Bar[] {
  const bars: Bar[] = [];
  let c = 1.1;
  for (let i = 0; i < 150; i++) {
    const o = c;
    let h: number;
    let l: number;
    let v = 100 + ((i * 37) % 90);
    if (i < 40) {
      c = o + 0.00123 + (i % 3) * 0.0001;
      h = c + 0.0004;
      l = o - 0.0003;
    } else if (i < 80) {
      c = 1.16 + Math.sin(i * 0.9) * 0.004;
      h = Math.max(o, c) + 0.0002 * (i % 4);
      l = Math.min(o, c) - 0.0002 * (i % 3);
    } else if (i < 100) {
      c = 1.16;
      h = 1.16;
      l = 1.16;
      v = 50;
    } else if (i < 110) {
      c = o + (i % 2 === 0 ? 0.0011 : -0.0011);
      h = 1.1625;
      l = Math.min(o, c) - 0.0001;
    } else {
      c = o - 0.00097 - (i % 4) * 0.0002;
      h = o + 0.0002;
      l = c - 0.0003;
    }
    bars.push({ time: T0 + i * 60_000, o, h, l, c: Math.round(c * 1e5) / 1e5, v });
    c = Math.round(c * 1e5) / 1e5;
  }
  return bars;
}
export const LONG = longFixture();

export function run(id: string, bars: readonly Bar[], params: Params = {}): CalcOutput {
  const def = findIndicator(id)!;
  return def.calc(bars, { ...fieldDefaults(def), ...params });
}

export function expectSeries(actual: Series, expected: Series, digits = 9) {
  expect(actual.map((v) => v === null)).toEqual(expected.map((v) => v === null));
  expected.forEach((v, i) => {
    if (v !== null) expect(actual[i]).toBeCloseTo(v, digits);
  });
}

export const firstPresent = (s: Series) => s.findIndex((v) => v !== null);
