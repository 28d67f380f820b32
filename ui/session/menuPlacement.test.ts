import { describe, expect, it } from 'vitest';
import { menuPlacement } from './menuPlacement';

describe('menu placement', () => {
  it.each([
    ['room enough: at the click', 100, 100, 230, 430, 1366, 820, 100, 100],
    ['near the right and bottom edges: moved in', 1300, 700, 230, 430, 1366, 820, 1136, 390],
    ['a window smaller than the menu: pinned to the top left', 50, 60, 230, 430, 200, 300, 0, 0],
  ])('%s', (_n, x, y, w, h, W, H, left, top) => {
    expect(menuPlacement(x, y, w, h, W, H)).toEqual({ left, top });
  });
});
