import { describe, expect, it } from 'vitest';
import { DEFAULT_INDICATORS } from './evaluate';
import { applyNumberInput, choicesOf, indicatorListRows, initialParams } from './indicatorDialogs';
import { areParamsAcceptable } from './params';
import { findIndicator } from './registry';

const ma = findIndicator('ma')!;
const alligator = findIndicator('alligator')!;
const field = (def: typeof ma, key: string) => def.fields.find((f) => f.k === key)!;

describe('initialParams', () => {
  it('gives a new Moving Average its five defaults', () => {
    expect(initialParams(ma, { id: 'ma' })).toEqual({ period: 20, shift: 0, method: 'SMA', price: 'close', color: '#f5a623' });
  });

  it('overlays an instance’s params and keeps keys the definition lacks', () => {
    expect(initialParams(ma, { key: 'k', id: 'ma', params: { period: 50, extra: 'x' } })).toMatchObject({ period: 50, shift: 0, extra: 'x' });
  });
});

describe('number inputs and OK', () => {
  it.each<[string, typeof ma, string, string, unknown, boolean]>([
    ['an emptied period stores 0 and blocks OK', ma, 'period', '', 0, false],
    ['14.6 stores 15', ma, 'period', '14.6', 15, true],
    ['a negative MA shift is accepted', ma, 'shift', '-3', -3, true],
    ['an MA shift of 0 is accepted', ma, 'shift', '0', 0, true],
    ['the Alligator refuses a jaws shift of 0', alligator, 'jawS', '0', 0, false],
    ['the Alligator refuses a negative teeth shift', alligator, 'teethS', '-1', -1, false],
  ])('%s', (_name, def, key, text, stored, ok) => {
    const { params, invalid } = applyNumberInput(initialParams(def, { id: def.id }), new Set(), field(def, key), text);
    expect(params[key]).toBe(stored);
    expect(invalid.size === 0 && areParamsAcceptable(def, params)).toBe(ok);
  });

  it('marks a text that reads as no finite number and keeps the last stored value', () => {
    const start = initialParams(ma, { id: 'ma' });
    const bad = applyNumberInput(start, new Set(), field(ma, 'period'), '1e400');
    expect(bad.params).toBe(start);
    expect([...bad.invalid]).toEqual(['period']);
    const good = applyNumberInput(bad.params, bad.invalid, field(ma, 'period'), '30');
    expect(good.params.period).toBe(30);
    expect(good.invalid.size).toBe(0);
  });
});

describe('choicesOf', () => {
  it('lists methods and sources in table order with their labels', () => {
    expect(choicesOf('method').map((c) => c.label)).toEqual(['Simple', 'Exponential', 'Smoothed', 'Linear Weighted']);
    expect(choicesOf('price').map((c) => c.value)).toEqual(['close', 'open', 'high', 'low', 'median', 'typical', 'weighted']);
    expect(choicesOf('price')[6].label).toBe('Weighted Close (HLCC/4)');
  });
});

describe('indicatorListRows', () => {
  it('lists instances first, then scripts, with names and places', () => {
    const rows = indicatorListRows(
      [...DEFAULT_INDICATORS, { key: 'r', id: 'rsi', params: {} }, { key: 'gone', id: 'no-such', params: {} }],
      [{ key: 'Trend', name: 'Trend' }],
    );
    expect(rows.map((r) => [r.name, r.place])).toEqual([
      ['MA(20)', 'Main window'],
      ['RSI(14)', 'Sub-window'],
      ['no-such', 'Sub-window'],
      ['Trend (Pine)', 'Custom'],
    ]);
  });
});
