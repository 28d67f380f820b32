import { describe, expect, it } from 'vitest';
import { mixColors, priceTagTop } from './drawParts';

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
