import { describe, expect, it } from 'vitest';
import { barsOf, run } from './indicatorFixtures.test-util';

describe('Fractals', () => {
  const five = (highs: number[], lows: number[]) =>
    barsOf(highs.map((h, i) => [lows[i], h, lows[i], lows[i], 1]));

  it('marks a middle bar with the highest high above it, and draws no plot', () => {
    const bars = five([1, 2, 5, 3, 2], [0, 1, 2, 1, 0.5]);
    const out = run('fractals', bars, { color: '#abcdef' });
    expect(out.plots).toEqual([]);
    expect(out.shapes).toEqual([
      { bar: 2, time: bars[2].time, title: 'Up', style: 'triangledown', location: 'abovebar', color: '#abcdef', text: '', high: 5, low: 2 },
    ]);
  });

  it('marks nothing when a neighbour ties the high', () => {
    expect(run('fractals', five([1, 5, 5, 3, 2], [0, 1, 2, 1, 0.5])).shapes).toEqual([]);
  });

  it('lists Up before Down on an outside bar, in bar order', () => {
    const bars = barsOf(
      [
        [2, 1],
        [3, 1],
        [9, -1],
        [3, 1],
        [2, 1],
        [1, 0],
        [2, -3],
        [1, 0],
        [0.5, 0],
      ].map(([h, l]) => [l, h, l, l, 1]),
    );
    const shapes = run('fractals', bars).shapes!;
    expect(shapes.map((s) => `${s.bar}${s.title}`)).toEqual(['2Up', '2Down', '6Down']);
    expect(shapes[1]).toMatchObject({ style: 'triangleup', location: 'belowbar', color: '#e0e0e0' });
  });

  it('never marks the two oldest or newest bars, nor anything under five bars', () => {
    expect(run('fractals', five([1, 2, 5, 3, 2], [0, 1, 2, 1, 0.5]).slice(0, 4)).shapes).toEqual([]);
  });
});
