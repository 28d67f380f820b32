import { describe, expect, it } from 'vitest';
import { mixColors } from './drawParts';

describe('mixColors', () => {
  it.each([
    ['#d0d0d0', '#000000', 'rgb(104,104,104)'],
    ['#ffffff', '#000001', 'rgb(128,128,128)'], // halves round up
    ['#FF0000', '#0000ff', 'rgb(128,0,128)'],
    [undefined, '#000000', '#9aa0b0'],
    ['#fff', '#000000', '#9aa0b0'],
  ])('%s with %s', (a, b, mixed) => expect(mixColors(a, b)).toBe(mixed));
});
