import { describe, expect, it } from 'vitest';
import { readDecimal, startsWithDecimal } from './decimalText';

describe('readDecimal', () => {
  it.each([
    ['0.10', 0.1],
    ['0.1abc', 0.1],
    ['1,5', 1.5],
    ['1,0850', 1.085],
    ['  2.5', 2.5],
    ['.5', 0.5],
    [',25', 0.25],
    ['3.', 3],
    ['-1.2', -1.2],
    ['+4', 4],
    ['1e3', 1],
    ['1.5e-2', 1.5],
    ['1,234.5', 1.234],
    ['12 000', 12],
    ['', 0],
    ['   ', 0],
    ['abc', 0],
    ['-', 0],
    ['.', 0],
    ['0', 0],
    ['-0', 0],
    ['0.000', 0],
    ['Infinity', 0],
    ['NaN', 0],
    ['0x10', 0],
  ])('%j reads as %d', (text, value) => {
    expect(Object.is(readDecimal(text), value)).toBe(true);
  });
});


describe('startsWithDecimal', () => {
  it.each([
    ['0.1abc', true],
    ['  -0', true],
    [',5', true],
    ['0x10', true],
    ['abc', false],
    ['', false],
    ['   ', false],
    ['-', false],
    ['.', false],
    ['Infinity', false],
  ])('%j: %s', (text, starts) => {
    expect(startsWithDecimal(text)).toBe(starts);
  });
});
