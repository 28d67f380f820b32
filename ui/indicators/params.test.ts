import { describe, expect, it } from 'vitest';
import { fieldDefaults } from './evaluate';
import { areParamsAcceptable, isParamAcceptable, parseParamInput } from './params';
import { findIndicator } from './registry';
import type { IndicatorField } from './types';

describe('reading a number input', () => {
  it.each<[IndicatorField['kind'], string, number | undefined]>([
    ['int', '14.6', 15],
    ['int', '14.5', 15],
    ['int', '-2.5', -2],
    ['int', ' 7 ', 7],
    ['int', '', 0],
    ['float', '', 0],
    ['float', '0.015', 0.015],
    ['float', '2.675', 2.675],
    ['int', '-0.4', 0],
    ['float', '1e400', undefined],
    ['int', '1e400', undefined],
    ['float', '-1e400', undefined],
    ['int', 'abc', undefined],
    ['float', 'Infinity', undefined],
    ['float', '1,5', undefined],
  ])('%s "%s" stores %s', (kind, text, stored) => {
    expect(parseParamInput(kind, text)).toBe(stored);
  });
});

describe('accepting the parameters', () => {
  const ma = findIndicator('ma')!;
  const alligator = findIndicator('alligator')!;
  const field = (def: typeof ma, k: string) => def.fields.find((f) => f.k === k)!;

  it.each<[string, IndicatorField, unknown, boolean]>([
    ['a period of 0', field(ma, 'period'), 0, false],
    ['a period of 1', field(ma, 'period'), 1, true],
    ['a Moving Average shift of -3', field(ma, 'shift'), -3, true],
    ['a Moving Average shift of 0', field(ma, 'shift'), 0, true],
    ['a Jaws shift of 0', field(alligator, 'jawS'), 0, false],
    ['an infinite period', field(ma, 'period'), Infinity, false],
    ['an infinite shift', field(ma, 'shift'), -Infinity, false],
    ['a shift of null (an overflow through storage)', field(ma, 'shift'), null, false],
    ['a period held as text', field(ma, 'period'), '20', false],
    ['a colour', field(ma, 'color'), 'anything', true],
  ])('%s: %s', (_name, f, value, ok) => {
    expect(isParamAcceptable(f, value)).toBe(ok);
  });

  it('lets OK through only while every number field is acceptable', () => {
    const params = fieldDefaults(ma);
    expect(areParamsAcceptable(ma, params)).toBe(true);
    expect(areParamsAcceptable(ma, { ...params, shift: -3 })).toBe(true);
    expect(areParamsAcceptable(ma, { ...params, period: 0 })).toBe(false);
    expect(areParamsAcceptable(alligator, { ...fieldDefaults(alligator), jawS: 0 })).toBe(false);
  });
});
