import { describe, expect, it } from 'vitest';
import { DEFAULT_CHART_CONFIG, DEFAULT_CHART_COLORS } from '../chart/constants';
import { applyIndicatorParams, parseChartConfig, parseChartScripts, parseIndicators, type IndicatorInstance } from './chartSettings';

const DEFAULTS: IndicatorInstance[] = [
  { key: 'ma-default', id: 'ma', params: { period: 20, shift: 0, method: 'SMA', price: 'close', color: '#f5a623' } },
];

describe('parseChartConfig', () => {
  it.each<[string, string | null, object]>([
    ['missing', null, {}],
    ['not JSON', '{type:', {}],
    ['one option', '{"type":"line","grid":false}', { type: 'line', grid: false }],
    ['unknown chart type', '{"type":"heikin"}', {}],
    ['option of the wrong type', '{"volumes":"no"}', {}],
  ])('%s', (_name, text, changed) => {
    expect(parseChartConfig(text)).toEqual({ ...DEFAULT_CHART_CONFIG, ...changed });
  });

  it.each([
    ['a JSON value that is not an object', '[1,2]'],
    ['JSON null', 'null'],
  ])('%s gives the defaults', (_name, text) => expect(parseChartConfig(text)).toEqual(DEFAULT_CHART_CONFIG));

  it('keeps keys the defaults do not know, and never lets a stored key reach the prototype', () => {
    const cfg = parseChartConfig('{"grid":false,"future":{"depth":3},"__proto__":{"polluted":true}}') as unknown as Record<string, unknown>;
    expect(cfg.grid).toBe(false);
    expect(cfg.future).toEqual({ depth: 3 });
    expect(Object.getPrototypeOf(cfg)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(JSON.parse(JSON.stringify(cfg))).toMatchObject({ future: { depth: 3 } });
  });

  it('fills missing and malformed colours from the defaults', () => {
    const cfg = parseChartConfig('{"colors":{"bg":"#ffffff","fg":"red","grid":"#12345"}}');
    expect(cfg.colors).toEqual({ ...DEFAULT_CHART_COLORS, bg: '#ffffff' });
  });
});

describe('parseIndicators', () => {
  it.each([null, 'oops', '{"key":"a"}'])('%j gives the default list', (text) => {
    expect(parseIndicators(text, DEFAULTS)).toEqual(DEFAULTS);
  });

  it('keeps a stored empty list empty', () => expect(parseIndicators('[]', DEFAULTS)).toEqual([]));

  it('checks every entry', () => {
    const stored = [
      { key: 'a', id: 'rsi', params: { period: 9 } },
      { key: 'a', id: 'ma', params: {} },
      { key: '', id: 'ma', params: {} },
      { key: 'b', id: 'zzz', params: { period: 5 } },
      { key: 'e', id: '', params: {} },
      { key: 'f', id: 7, params: {} },
      { key: 'c', id: 'ma' },
      { key: 'd', id: 'bands', params: { period: 'x', dev: null, shift: [1], color: '#fff000' } },
      'junk',
    ];
    expect(parseIndicators(JSON.stringify(stored), DEFAULTS)).toEqual([
      { key: 'a', id: 'rsi', params: { period: 9 } },
      // an id this version does not know stays, to be listed and deleted
      { key: 'b', id: 'zzz', params: { period: 5 } },
      { key: 'c', id: 'ma', params: {} },
      { key: 'd', id: 'bands', params: { period: 'x', color: '#fff000' } },
    ]);
  });

  it('gives a fresh copy of the defaults', () => {
    const list = parseIndicators(null, DEFAULTS);
    expect(list[0]).not.toBe(DEFAULTS[0]);
  });
});

describe('parseChartScripts', () => {
  it.each([null, 'oops', '{}'])('%j gives an empty list', (text) => expect(parseChartScripts(text)).toEqual([]));

  it('checks every entry', () => {
    const stored = [
      { key: 's1', name: 'One', source: '//1', inputs: { Length: 5 } },
      { key: 's1', name: 'Again', source: '' },
      { key: 's2', name: 'Two', source: '//2', inputs: 'bad' },
      { key: 's3', name: 'No source' },
      { name: 'No key', source: '' },
      { key: 4, name: 'Numeric key', source: '' },
    ];
    expect(parseChartScripts(JSON.stringify(stored))).toEqual([
      { key: 's1', name: 'One', source: '//1', inputs: { Length: 5 } },
      { key: 's2', name: 'Two', source: '//2', inputs: {} },
    ]);
  });

  it.each([
    ['a number, a text and a flag', { Length: 14, Source: 'hl2', Show: false }, { Length: 14, Source: 'hl2', Show: false }],
    ['a value that cannot be read, which runs with the default', { Length: null, Fast: { x: 1 }, Slow: [3], Mode: 'abc' }, { Mode: 'abc' }],
  ])('keeps the input values of an entry that are %s', (_name, inputs, kept) => {
    const stored = [{ key: 's1', name: 'One', source: '//1', inputs }];
    expect(parseChartScripts(JSON.stringify(stored))[0].inputs).toEqual(kept);
  });
});

describe('indicator list changes', () => {
  const list: IndicatorInstance[] = [
    { key: 'k1', id: 'ma', params: { period: 20 } },
    { key: 'k2', id: 'rsi', params: { period: 14 } },
  ];

  it('OK on an instance replaces its parameters in place and adds nothing', () => {
    const { list: next, added } = applyIndicatorParams(list, list[1], { period: 9 }, () => 'unused');
    expect(next).toEqual([list[0], { key: 'k2', id: 'rsi', params: { period: 9 } }]);
    expect(next[0]).toBe(list[0]);
    expect(added).toBeNull();
  });

  it('OK on a new indicator appends an instance under a fresh key', () => {
    const { list: next, added } = applyIndicatorParams(list, { id: 'bands' }, { period: 20, dev: 2 }, () => 'fresh');
    expect(added).toEqual({ key: 'fresh', id: 'bands', params: { period: 20, dev: 2 } });
    expect(next).toEqual([...list, added]);
  });
});
