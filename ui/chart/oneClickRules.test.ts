import { describe, expect, it } from 'vitest';
import { directionClass, lotsFromText, splitPrice } from './oneClickRules';

describe('typed lot size', () => {
  it.each([
    ['0.5', 0.5],
    ['0.555', 0.56],
    ['1', 1],
    ['2x', 2],
    [' 0.25 lots', 0.25],
    ['1.005', 1], // binary 1.005 lies below the half
    ['2.675', 2.67],
    ['abc', null],
    ['', null],
    ['0', null],
    ['-1', null],
    ['0.004', null],
  ])('%j asks for %s', (text, lots) => {
    expect(lotsFromText(text)).toBe(lots);
  });
});

describe('split price', () => {
  it.each([
    [1.08345, 5, '1.08', '34', '5'],
    [151.234, 3, '151.', '23', '4'],
    [2345.67, 2, '2345.', '67', ''],
    [0.5, 1, '0', '.5', ''],
    [12, 0, '', '12', ''],
  ])('%d with %d digits', (v, d, small, big, sup) => {
    expect(splitPrice(v, d)).toEqual({ small, big, sup });
  });

  it.each([
    [-1, 'down'],
    [1, 'up'],
    [0, ''],
    [undefined, ''],
    [NaN, ''],
  ])('direction %s gives class %j', (dir, cls) => {
    expect(directionClass(dir)).toBe(cls);
  });
});
