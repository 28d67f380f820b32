import { describe, expect, it } from 'vitest';
import { isDealPrice, isMoney, isPrice, isVolume, numberOf } from './figures';

describe('numberOf', () => {
  it.each<[string, unknown, number]>([
    ['a number', 1.005, 1.005],
    ['a negative number', -2.675, -2.675],
    ['numeric text', '10000.00', 10000],
    ['numeric text with a sign and blanks around it', ' -12.5 ', -12.5],
    ['a fraction without its leading 0', '.5', 0.5],
    ['an exponent', '2.5e3', 2500],
  ])('reads %s', (_case, value, read) => {
    expect(numberOf(value)).toBe(read);
  });

  it.each<[string, unknown]>([
    ['letters', 'abc'],
    ['a number with text after it', '12abc'],
    ['an empty text', ''],
    ['blanks', '   '],
    ['a hexadecimal text', '0x10'],
    ['"Infinity"', 'Infinity'],
    ['thousands separators', '10,000.00'],
    ['null', null],
    ['a missing figure', undefined],
    ['a flag', true],
    ['a record', { value: 1 }],
    ['a list', [1]],
  ])('does not read %s', (_case, value) => {
    expect(numberOf(value)).toBeNaN();
  });
});

describe('bounds', () => {
  it.each<[string, (value: number) => boolean, number, boolean]>([
    ['a price of 0 (none)', isPrice, 0, true],
    ['a bitcoin price', isPrice, 67023.81, true],
    ['a price of 1e20', isPrice, 1e20, false],
    ['a negative price', isPrice, -1, false],
    ['a price that is not a number', isPrice, NaN, false],
    ['a deal price of 0', isDealPrice, 0, false],
    ['a deal price of 1.085', isDealPrice, 1.085, true],
    ['a balance of a thousand million', isMoney, 1e9, true],
    ['a loss of a thousand million', isMoney, -1e9, true],
    ['a balance of 1e308', isMoney, 1e308, false],
    ['an infinite loss', isMoney, -Infinity, false],
    ['0.01 lots', isVolume, 0.01, true],
    ['0 lots', isVolume, 0, false],
    ['-5 lots', isVolume, -5, false],
    ['1e9 lots', isVolume, 1e9, false],
  ])('%s', (_case, isSane, value, sane) => {
    expect(isSane(value)).toBe(sane);
  });
});
