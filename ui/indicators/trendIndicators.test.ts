import { describe, expect, it } from 'vitest';
import { _, barsOf, run } from './indicatorFixtures.test-util';

describe('Parabolic SAR', () => {
  const bars = barsOf([
    [9, 10, 8, 9, 1],
    [9, 11, 9, 10, 1],
    [10, 12, 10, 11, 1],
    [11, 9, 6, 7, 1],
    [7, 8, 5, 6, 1],
  ]);

  it('turns short at the previous extreme point, unclamped by the bars', () => {
    expect(run('sar', bars).plots[0].values).toEqual([_, 8, 8, 12, 12]);
  });

  it.each([
    [2, [_, _]],
    [3, [_, 8, 8]],
  ])('over %s bars yields %j', (count, expected) => {
    expect(run('sar', bars.slice(0, count)).plots[0].values).toEqual(expected);
  });
});
