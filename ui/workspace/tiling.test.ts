import { describe, expect, it } from 'vitest';
import { gridColumns, isTiled, tileGrid } from './tiling';

describe('tiling grid', () => {
  it.each([
    [1, 1, 1],
    [2, 2, 1],
    [3, 2, 2],
    [4, 2, 2],
    [5, 3, 2],
    [6, 3, 2],
    [7, 3, 3],
    [8, 3, 3],
  ])('%i windows: %i columns, %i rows', (n, cols, rows) => {
    expect(tileGrid(n)).toEqual({ cols, rows });
    expect(gridColumns(n)).toBe(Array(cols).fill('minmax(0, 1fr)').join(' '));
  });

  it.each([
    [true, 1, false],
    [true, 2, true],
    [false, 4, false],
  ])('tile mode %s with %i windows tiles: %s', (mode, n, tiled) => expect(isTiled(mode, n)).toBe(tiled));
});
