import { describe, expect, it } from 'vitest';
import type { Bar } from '../session/types';
import { fieldDefaults } from './evaluate';
import { FIELD_BUILDERS, makeLevel, makePlot, numParam, strParam } from './fields';
import { _, barsOf, LONG, SMALL, expectSeries, firstPresent, run } from './indicatorFixtures.test-util';
import { INDICATORS, INDICATOR_GROUPS, findIndicator } from './registry';
import type { Params, Series } from './types';

describe('registry table', () => {
  it('lists 22 indicators in table order with unique ids', () => {
    expect(INDICATORS.map((d) => d.id)).toEqual([
      'ma', 'bands', 'envelopes', 'sar', 'ichimoku', 'stddev', 'adx', 'rsi', 'macd', 'stoch', 'cci',
      'atr', 'momentum', 'wpr', 'demarker', 'volumes', 'obv', 'mfi', 'alligator', 'fractals', 'ao', 'ac',
    ]);
    expect(INDICATORS.every((d) => (INDICATOR_GROUPS as readonly string[]).includes(d.group))).toBe(true);
    expect(INDICATORS.filter((d) => d.overlay).map((d) => d.id)).toEqual([
      'ma', 'bands', 'envelopes', 'sar', 'ichimoku', 'alligator', 'fractals',
    ]);
  });

  it('finds by id, and nothing for an unknown id', () => {
    expect(findIndicator('rsi')?.name).toBe('Relative Strength Index');
    expect(findIndicator('nope')).toBeUndefined();
  });

  it.each([
    ['ma', 'MA(20)'],
    ['bands', 'Bands(20,2)'],
    ['envelopes', 'Env(14,0.1%)'],
    ['sar', 'SAR(0.02,0.2)'],
    ['ichimoku', 'Ichimoku(9,26,52)'],
    ['stddev', 'StdDev(20)'],
    ['adx', 'ADX(14)'],
    ['rsi', 'RSI(14)'],
    ['macd', 'MACD(12,26,9)'],
    ['stoch', 'Stoch(5,3,3)'],
    ['cci', 'CCI(14)'],
    ['atr', 'ATR(14)'],
    ['momentum', 'Momentum(14)'],
    ['wpr', 'WPR(14)'],
    ['demarker', 'DeM(14)'],
    ['volumes', 'Volumes'],
    ['obv', 'OBV'],
    ['mfi', 'MFI(14)'],
    ['alligator', 'Alligator(13,8,5)'],
    ['fractals', 'Fractals'],
    ['ao', 'AO'],
    ['ac', 'AC'],
  ])('%s reads %s with its defaults', (id, title) => {
    const def = findIndicator(id)!;
    expect(def.title(fieldDefaults(def))).toBe(title);
  });

  it.each([
    ['ma', 'period:Period:int:20:1 shift:Shift:int:0:- method:MA method:method:SMA:- price:Apply to:price:close:- color:Color:color:#f5a623:-'],
    ['bands', 'period:Period:int:20:1 dev:Deviations:float:2:- shift:Shift:int:0:- price:Apply to:price:close:- color:Color:color:#26a69a:-'],
    ['envelopes', 'period:Period:int:14:1 dev:Deviation %:float:0.1:- shift:Shift:int:0:- method:MA method:method:SMA:- price:Apply to:price:close:- color:Upper:color:#2962FF:- color2:Lower:color:#ef5350:-'],
    ['sar', 'step:Step:float:0.02:- max:Maximum:float:0.2:- color:Color:color:#e0e0e0:-'],
    ['ichimoku', 'tenkan:Tenkan-sen:int:9:1 kijun:Kijun-sen:int:26:1 senkou:Senkou Span B:int:52:1'],
    ['stddev', 'period:Period:int:20:1 method:MA method:method:SMA:- price:Apply to:price:close:- color:Color:color:#2962FF:-'],
    ['adx', 'period:Period:int:14:1 color:ADX:color:#26a69a:- color2:+DI:color:#2962FF:- color3:-DI:color:#ef5350:-'],
    ['rsi', 'period:Period:int:14:1 price:Apply to:price:close:- color:Color:color:#2962FF:-'],
    ['macd', 'fast:Fast EMA:int:12:1 slow:Slow EMA:int:26:1 signal:MACD SMA:int:9:1 price:Apply to:price:close:- color:Main:color:#9e9e9e:- color2:Signal:color:#ef5350:-'],
    ['stoch', 'k:%K period:int:5:1 d:%D period:int:3:1 slow:Slowing:int:3:1 color:Main:color:#26a69a:- color2:Signal:color:#ef5350:-'],
    ['cci', 'period:Period:int:14:1 price:Apply to:price:typical:- color:Color:color:#26a69a:-'],
    ['atr', 'period:Period:int:14:1 color:Color:color:#2962FF:-'],
    ['momentum', 'period:Period:int:14:1 price:Apply to:price:close:- color:Color:color:#2962FF:-'],
    ['wpr', 'period:Period:int:14:1 color:Color:color:#26a69a:-'],
    ['demarker', 'period:Period:int:14:1 color:Color:color:#26a69a:-'],
    ['volumes', 'color:Up:color:#26a69a:- color2:Down:color:#ef5350:-'],
    ['obv', 'color:Color:color:#2962FF:-'],
    ['mfi', 'period:Period:int:14:1 color:Color:color:#2962FF:-'],
    ['alligator', 'jaw:Jaws period:int:13:1 jawS:Jaws shift:int:8:- teeth:Teeth period:int:8:1 teethS:Teeth shift:int:5:- lips:Lips period:int:5:1 lipsS:Lips shift:int:3:- method:MA method:method:SMMA:- price:Apply to:price:median:-'],
    ['fractals', 'color:Color:color:#e0e0e0:-'],
    ['ao', 'color:Up:color:#26a69a:- color2:Down:color:#ef5350:-'],
    ['ac', 'color:Up:color:#26a69a:- color2:Down:color:#ef5350:-'],
  ])('%s has its fields in dialog order', (id, fields) => {
    const text = findIndicator(id)!.fields.map((f) => [f.k, f.label, f.kind, f.def, f.min ?? '-'].join(':')).join(' ');
    expect(text).toBe(fields);
  });

  it('gives the float fields their steps', () => {
    const steps = INDICATORS.flatMap((d) => d.fields.filter((f) => f.step).map((f) => `${d.id}.${f.k}=${f.step}`));
    expect(steps).toEqual(['bands.dev=0.1', 'envelopes.dev=0.01', 'sar.step=0.01', 'sar.max=0.01']);
  });
});

describe('field and record builders', () => {
  it('builds the common fields', () => {
    expect(FIELD_BUILDERS.period(7)).toEqual({ k: 'period', label: 'Period', kind: 'int', def: 7, min: 1 });
    expect(FIELD_BUILDERS.shift()).toEqual({ k: 'shift', label: 'Shift', kind: 'int', def: 0 });
    expect(FIELD_BUILDERS.method()).toEqual({ k: 'method', label: 'MA method', kind: 'method', def: 'SMA' });
    expect(FIELD_BUILDERS.price()).toEqual({ k: 'price', label: 'Apply to', kind: 'price', def: 'close' });
    expect(FIELD_BUILDERS.color('#123456', 'color2', 'Down')).toEqual({
      k: 'color2',
      label: 'Down',
      kind: 'color',
      def: '#123456',
    });
  });

  it('builds plots and levels', () => {
    expect(makePlot('A', [1], '#fff')).toEqual({ title: 'A', values: [1], color: '#fff', linewidth: 1, style: 'line' });
    expect(makePlot('A', [1], '#fff', 'histogram', ['#000'])).toMatchObject({ style: 'histogram', colors: ['#000'] });
    expect([makeLevel(70), makeLevel(-100), makeLevel(0.7, '#abcdef')]).toEqual([
      { price: 70, title: '70', color: '#808080' },
      { price: -100, title: '-100', color: '#808080' },
      { price: 0.7, title: '0.7', color: '#abcdef' },
    ]);
  });

  it('reads parameters as numbers and texts', () => {
    expect(numParam({ a: '14' }, 'a')).toBe(14);
    expect(numParam({}, 'a')).toBeNaN();
    expect(strParam({ a: 3 }, 'a')).toBe('3');
    expect(strParam({}, 'a')).toBe('');
  });
});

// Values worked out from the formulas for the eight bars above, with a non-default parameter set each.
describe.each<[string, Params, (Series | string[])[]]>([
  ['ma', { period: 3, shift: 1, method: 'LWMA', price: 'high' }, [[_, _, _, 74 / 6, 12.833333333333, 12.5, 12.166666666667, 12]]],
  [
    'bands',
    { period: 3, dev: 1.5, shift: -1, price: 'typical' },
    [
      [_, 11, 11.444444444444, 11.555555555556, 11.555555555556, 11.777777777778, 12.222222222222, _],
      [_, 12.224744871392, 12.068054008907, 12.026960076347, 12.026960076347, 12.249182298569, 12.693626743013, _],
      [_, 9.775255128608, 10.820834879982, 11.084151034765, 11.084151034765, 11.306373256987, 11.750817701431, _],
    ],
  ],
  [
    'envelopes',
    { period: 2, dev: 10, shift: 1, method: 'EMA' },
    [
      [_, _, 11.55, 12.65, 12.283333333333, 12.894444444444, 13.098148148148, 13.166049382716],
      [_, _, 9.45, 10.35, 10.05, 10.55, 10.716666666667, 10.772222222222],
    ],
  ],
  ['sar', { step: 0.1, max: 0.3 }, [[_, 9, 9, 10, 10, 10, 10, 10.9]]],
  [
    'ichimoku',
    { tenkan: 2, kijun: 3, senkou: 4 },
    [
      [_, 10.5, 11.5, 11.5, 11.5, 11, 12, 12.5],
      [_, _, 11, 11.5, 11.5, 11.5, 11, 12.5],
      [_, _, _, _, _, 11.25, 11.5, 11.5],
      [_, _, _, _, _, _, 11, 11.5],
      [11, 12, 12, 12, 13, _, _, _],
    ],
  ],
  ['stddev', { period: 3, method: 'EMA', price: 'median' }, [[_, _, 0.816496580928, 0.478713553878, 0.554338945652, 0.4130047417, 0.485130459258, 0.237136509122]]],
  [
    'adx',
    { period: 2 },
    [
      [_, _, _, 50, 25, 12.5, 6.25, 50.183823529412],
      [_, _, 50, 20, 11.111111111111, 11.111111111111, 11.111111111111, 57.894736842105],
      [_, _, 0, 20, 11.111111111111, 11.111111111111, 11.111111111111, 1.754385964912],
    ],
  ],
  ['rsi', { period: 3, price: 'open' }, [[_, _, _, 100, 57.142857142857, 73.913043478261, 73.913043478261, 73.913043478261]]],
  [
    'macd',
    { fast: 2, slow: 3, signal: 2 },
    [
      [_, _, 0.5, 0.166666666667, 0.222222222222, 0.157407407407, 0.094135802469, 0.218878600823],
      [_, _, _, 1 / 3, 0.194444444444, 0.189814814815, 0.125771604938, 0.156507201646],
    ],
  ],
  [
    'stoch',
    { k: 3, d: 2, slow: 2 },
    [
      [_, _, _, 57.142857142857, 50, 66.666666666667, 80, 80],
      [_, _, _, _, 53.571428571429, 58.333333333333, 73.333333333333, 80],
    ],
  ],
  ['cci', { period: 3, price: 'close' }, [[_, _, 100, -50, 50, 50, 0, 100]]],
  ['atr', { period: 2 }, [[_, 2, 2, 2.5, 2.5, 1, 0, 1.5]]],
  ['momentum', { period: 2, price: 'high' }, [[_, _, 118.181818181818, 108.333333333333, 92.307692307692, 92.307692307692, 100, 116.666666666667]]],
  ['wpr', { period: 3 }, [[_, _, -25, -66.666666666667, -33.333333333333, -33.333333333333, 0, -33.333333333333]]],
  ['demarker', { period: 2 }, [[_, _, 1, 0.5, 0, 0.5, 0.5, 0.666666666667]]],
  ['obv', { color: '#010203' }, [[0, 120, 210, 120, 270, 270, 270, 470]]],
  ['mfi', { period: 3 }, [[_, _, _, 70.175438596491, 51.428571428571, 48.484848484848, 100, 100]]],
  [
    'alligator',
    { jaw: 3, jawS: 2, teeth: 2, teethS: 1, lips: 1, lipsS: 1, method: 'SMA', price: 'close' },
    [
      [_, _, _, _, 11, 11.333333333333, 11.666666666667, 11.666666666667],
      [_, _, 10.5, 11.5, 11.5, 11.5, 12, 12],
      [_, 10, 11, 12, 11, 12, 12, 12],
    ],
  ],
])('%s with %j', (id, params, expected) => {
  it('matches the worked values, plot by plot', () => {
    const out = run(id, SMALL, params);
    expect(out.plots).toHaveLength(expected.length);
    out.plots.forEach((plot, i) => {
      expect(plot.values).toHaveLength(SMALL.length);
      expectSeries(plot.values, expected[i] as Series);
    });
  });
});

describe('plots, colours and levels', () => {
  it.each([
    ['ma', 'MA:#f5a623:line', []],
    ['bands', 'Middle:#26a69a:line Upper:#26a69a:line Lower:#26a69a:line', []],
    ['envelopes', 'Upper:#2962FF:line Lower:#ef5350:line', []],
    ['sar', 'SAR:#e0e0e0:circles', []],
    ['ichimoku', 'Tenkan-sen:#ef5350:line Kijun-sen:#2962FF:line Senkou Span A:#f4a460:line Senkou Span B:#d8bfd8:line Chikou Span:#00e676:line', []],
    ['stddev', 'StdDev:#2962FF:line', []],
    ['adx', 'ADX:#26a69a:line +DI:#2962FF:line -DI:#ef5350:line', []],
    ['rsi', 'RSI:#2962FF:line', ['70', '30']],
    ['macd', 'Main:#9e9e9e:histogram Signal:#ef5350:line', []],
    ['stoch', 'Main:#26a69a:line Signal:#ef5350:line', ['80', '20']],
    ['cci', 'CCI:#26a69a:line', ['100', '-100']],
    ['atr', 'ATR:#2962FF:line', []],
    ['momentum', 'Momentum:#2962FF:line', ['100']],
    ['wpr', '%R:#26a69a:line', ['-20', '-80']],
    ['demarker', 'DeMarker:#26a69a:line', ['0.7', '0.3']],
    ['volumes', 'Volume:#26a69a:histogram', []],
    ['obv', 'OBV:#2962FF:line', []],
    ['mfi', 'MFI:#2962FF:line', ['80', '20']],
    ['alligator', 'Jaws:#2962FF:line Teeth:#ef5350:line Lips:#00e676:line', []],
    ['fractals', '', []],
    ['ao', 'AO:#26a69a:histogram', []],
    ['ac', 'AC:#26a69a:histogram', []],
  ])('%s draws %s', (id, plots, levels) => {
    const out = run(id, LONG);
    expect(out.plots.map((p) => `${p.title}:${p.color}:${p.style}`).join(' ')).toBe(plots);
    expect(out.plots.every((p) => p.linewidth === 1 && p.values.length === LONG.length)).toBe(true);
    expect((out.hlines ?? []).map((l) => l.title)).toEqual(levels);
    expect((out.hlines ?? []).every((l) => l.color === '#808080')).toBe(true);
  });

  it('colours each plot from its own colour field', () => {
    const out = run('adx', SMALL, { color: '#000001', color2: '#000002', color3: '#000003' });
    expect(out.plots.map((p) => p.color)).toEqual(['#000001', '#000002', '#000003']);
  });

  it('colours volumes by the previous volume, equal counting as up', () => {
    const out = run('volumes', SMALL, { color: '#111111', color2: '#222222' });
    expect(out.plots[0].values).toEqual([100, 120, 90, 90, 150, 80, 80, 200]);
    expect(out.plots[0].colors).toEqual(['#111111', '#111111', '#222222', '#111111', '#111111', '#222222', '#111111', '#111111']);
  });

  it.each(['ao', 'ac'])('%s colours a column down only when it falls from a present value', (id) => {
    const out = run(id, LONG, { color: '#0000aa', color2: '#aa0000' });
    const values = out.plots[0].values;
    const colors = out.plots[0].colors!;
    expect(colors).toHaveLength(LONG.length);
    values.forEach((v, t) => {
      const prev = t > 0 ? values[t - 1] : null;
      expect(colors[t]).toBe(v !== null && prev !== null && v < prev ? '#aa0000' : '#0000aa');
    });
    expect(colors.slice(30, 60)).toContain('#aa0000');
  });
});

describe('warm-up with the default parameters', () => {
  it.each([
    ['ma', [19]],
    ['bands', [19, 19, 19]],
    ['envelopes', [13, 13]],
    ['sar', [1]],
    ['ichimoku', [8, 25, 51, 77, 0]],
    ['stddev', [19]],
    ['adx', [27, 14, 14]],
    ['rsi', [14]],
    ['macd', [25, 33]],
    ['stoch', [6, 8]],
    ['cci', [13]],
    ['atr', [13]],
    ['momentum', [14]],
    ['wpr', [13]],
    ['demarker', [14]],
    ['volumes', [0]],
    ['obv', [0]],
    ['mfi', [14]],
    ['alligator', [20, 12, 7]],
    ['ao', [33]],
    ['ac', [37]],
  ])('%s is first present at %j', (id, indices) => {
    const out = run(id, LONG);
    expect(out.plots.map((p) => firstPresent(p.values))).toEqual(indices);
    // Once present, a line stays present: no gaps open up in a price series without gaps.
    for (const p of out.plots) {
      const first = firstPresent(p.values);
      const last = p.values.length - 1 - [...p.values].reverse().findIndex((v) => v !== null);
      expect(p.values.slice(first, last + 1)).not.toContain(null);
    }
  });

  it('ends the Chikou Span 26 bars before the newest bar', () => {
    const chikou = run('ichimoku', LONG).plots[4].values;
    expect(chikou.slice(-26).every((v) => v === null)).toBe(true);
    expect(chikou[LONG.length - 27]).toBe(LONG[LONG.length - 1].c);
  });

  it.each(INDICATORS.map((d) => d.id))('%s yields full-length lists over one bar', (id) => {
    const out = run(id, SMALL.slice(0, 1));
    for (const p of out.plots) expect(p.values).toHaveLength(1);
  });
});

describe('degenerate windows', () => {
  const flat = LONG.slice(80, 100); // twenty bars at 1.16, volume 50
  const rising = barsOf(Array.from({ length: 30 }, (_v, i) => [1 + i * 0.01, 1.005 + i * 0.01, 0.995 + i * 0.01, 1.003 + i * 0.01, 10]));

  it('gives RSI 100 for a series that only rises', () => {
    const rsi = run('rsi', rising).plots[0].values;
    expect(rsi.slice(14)).toEqual(new Array(16).fill(100));
  });

  it.each<[string, number, number]>([
    // After the moves of the range, the whole windows lie in the flat stretch from here on.
    ['stoch', 0, 100],
    ['wpr', 0, -50],
    ['demarker', 0, 0.5],
    ['cci', 0, 0],
    ['mfi', 0, 100],
    ['stddev', 0, 0],
  ])('%s plot %s over the flat stretch after the range is exactly %s', (id, plot, value) => {
    const values = run(id, LONG).plots[plot].values;
    // Windows of up to 20 bars (stddev) plus smoothing fit inside the 20 flat bars 80–99 by bar 99.
    expect(values[99]).toBe(value);
  });

  it.each<[string, number]>([
    ['stoch', 100],
    ['wpr', -50],
    ['demarker', 0.5],
    ['cci', 0],
    ['mfi', 100],
  ])('%s over bars that never move is %s', (id, value) => {
    const values = run(id, flat).plots[0].values;
    const first = firstPresent(values);
    expect(first).toBeGreaterThanOrEqual(0);
    expect(values.slice(first).every((v) => v === value)).toBe(true);
  });

  it('gives MFI 100 without a falling typical price', () => {
    const values = run('mfi', rising).plots[0].values;
    expect(values.slice(14).every((v) => v === 100)).toBe(true);
  });

  it('sides money flows by the typical price, also where prices are below zero', () => {
    // Typical prices −10, −8 (rising, flow −8), −9 (falling, flow −9 × 2 = −18): 100 − 100 / (1 + 8/18).
    const bars = barsOf([
      [-10, -10, -10, -10, 1],
      [-8, -8, -8, -8, 1],
      [-9, -9, -9, -9, 2],
    ]);
    expectSeries(run('mfi', bars, { period: 2 }).plots[0].values, [_, _, 100 - 100 / (1 + 8 / 18)]);
  });

  it('misses Momentum where the price a period back is 0', () => {
    const bars = barsOf([
      [0, 0, 0, 0, 1],
      [1, 1, 1, 1, 1],
      [2, 2, 2, 2, 1],
    ]);
    expect(run('momentum', bars, { period: 2 }).plots[0].values).toEqual([_, _, _]);
    expect(run('momentum', bars, { period: 1 }).plots[0].values).toEqual([_, _, 200]);
  });

  it('misses the directional lines where the smoothed true range is 0', () => {
    const out = run('adx', flat, { period: 3 });
    for (const p of out.plots) expect(p.values.every((v) => v === null)).toBe(true);
  });
});

describe('a bar without readable prices (bad data)', () => {
  const broken = LONG.map((b, i) => (i === 60 ? { ...b, h: NaN, l: NaN, c: NaN, v: NaN } : b));
  it.each(INDICATORS.map((d) => d.id))('%s yields numbers or gaps, never NaN or Infinity', (id) => {
    for (const p of run(id, broken).plots) {
      expect(p.values).toHaveLength(LONG.length);
      expect(p.values.every((v) => v === null || Number.isFinite(v))).toBe(true);
    }
  });
});

describe('out-of-domain parameters', () => {
  it.each([
    ['ma', { period: 0 }],
    ['ma', { period: -3, shift: 2.5 }],
    ['bands', { period: 'x' }],
    ['ichimoku', { kijun: 0 }],
    ['macd', { fast: 1.5 }],
    ['stoch', { k: 0, d: 0, slow: 0 }],
    ['momentum', { period: 0 }],
    ['mfi', { period: NaN }],
    ['sar', { step: 0, max: 0 }],
    ['alligator', { jawS: 1e9, teethS: -1e9 }],
  ])('%s with %j yields full-length lists without failing', (id, params) => {
    const out = run(id, LONG, params as Params);
    for (const p of out.plots) expect(p.values).toHaveLength(LONG.length);
  });
});

// The formulas written out plainly (fresh window sums, full rescans), to hold the running sums, queues and
// flat-window rules of the calculations to the same numbers over a long and varied bar list.
type S = (number | null)[];
const ok = (v: number | null | undefined): v is number => v !== null && v !== undefined;
const sma = (x: S, n: number): S =>
  x.map((_v, i) => {
    if (i < n - 1) return null;
    const w = x.slice(i - n + 1, i + 1);
    return w.every(ok) ? (w as number[]).reduce((a, b) => a + b, 0) / n : null;
  });
const ema = (x: S, n: number, f = 2 / (n + 1)): S => {
  let avg: number | null = null;
  let sum = 0;
  let count = 0;
  return x.map((v) => {
    if (!ok(v)) return null;
    if (avg === null) {
      sum += v;
      count++;
      if (count === n) avg = sum / n;
      return avg;
    }
    avg = avg + f * (v - avg);
    return avg;
  });
};
const smma = (x: S, n: number) => ema(x, n, 1 / n);
const std = (x: S, m: S, n: number): S =>
  x.map((_v, i) => {
    const mi = m[i];
    if (!ok(mi) || i < n - 1) return null;
    let s = 0;
    for (let k = 0; k < n; k++) s += ((x[i - k] as number) - mi) ** 2;
    return Math.sqrt(s / n);
  });
const hi = (x: number[], n: number): S => x.map((_v, i) => (i < n - 1 ? null : Math.max(...x.slice(i - n + 1, i + 1))));
const lo = (x: number[], n: number): S => x.map((_v, i) => (i < n - 1 ? null : Math.min(...x.slice(i - n + 1, i + 1))));
const shift = (x: S, k: number): S => x.map((_v, i) => (i - k >= 0 && i - k < x.length ? x[i - k] : null));
const zip = (a: S, b: S, f: (p: number, q: number) => number): S =>
  a.map((p, i) => (ok(p) && ok(b[i]) ? f(p, b[i] as number) : null));

function referenceCalc(id: string, bars: Bar[]): S[] {
  const h = bars.map((b) => b.h);
  const l = bars.map((b) => b.l);
  const c = bars.map((b) => b.c);
  const v = bars.map((b) => b.v);
  const med = bars.map((b) => (b.h + b.l) / 2);
  const typ = bars.map((b) => (b.h + b.l + b.c) / 3);
  const N = bars.length;
  const tr = (first: number | null): S =>
    bars.map((b, t) => (t === 0 ? first : Math.max(b.h - b.l, Math.abs(b.h - c[t - 1]), Math.abs(b.l - c[t - 1]))));
  const mid = (p: number) => zip(hi(h, p), lo(l, p), (a, b) => (a + b) / 2);
  switch (id) {
    case 'ma':
      return [sma(c, 20)];
    case 'bands': {
      const m = sma(c, 20);
      const sd = std(c, m, 20);
      return [m, zip(m, sd, (a, b) => a + 2 * b), zip(m, sd, (a, b) => a - 2 * b)];
    }
    case 'envelopes': {
      const m = sma(c, 14);
      return [m.map((x) => (ok(x) ? x * 1.001 : null)), m.map((x) => (ok(x) ? x * 0.999 : null))];
    }
    case 'ichimoku': {
      const t = mid(9);
      const k = mid(26);
      return [t, k, shift(zip(t, k, (a, b) => (a + b) / 2), 26), shift(mid(52), 26), shift(c, -26)];
    }
    case 'stddev':
      return [std(c, sma(c, 20), 20)];
    case 'adx': {
      const pdm: S = [null];
      const mdm: S = [null];
      for (let t = 1; t < N; t++) {
        const up = h[t] - h[t - 1];
        const dn = l[t - 1] - l[t];
        pdm.push(up > dn && up > 0 ? up : 0);
        mdm.push(dn > up && dn > 0 ? dn : 0);
      }
      const st = smma(tr(null), 14);
      const div = (a: S) => zip(a, st, (p, q) => (q === 0 ? NaN : (100 * p) / q)).map((x) => (x !== null && Number.isNaN(x) ? null : x));
      const plus = div(smma(pdm, 14));
      const minus = div(smma(mdm, 14));
      const dx = zip(plus, minus, (p, q) => (p + q === 0 ? NaN : (100 * Math.abs(p - q)) / (p + q))).map((x) =>
        x !== null && Number.isNaN(x) ? null : x,
      );
      return [smma(dx, 14), plus, minus];
    }
    case 'rsi': {
      const g: S = c.map((x, t) => (t === 0 ? null : Math.max(0, x - c[t - 1])));
      const ls: S = c.map((x, t) => (t === 0 ? null : Math.max(0, c[t - 1] - x)));
      return [zip(smma(g, 14), smma(ls, 14), (a, b) => (b === 0 ? 100 : 100 - 100 / (1 + a / b)))];
    }
    case 'macd': {
      const m = zip(ema(c, 12), ema(c, 26), (a, b) => a - b);
      return [m, sma(m, 9)];
    }
    case 'stoch': {
      const hh = hi(h, 5);
      const ll = lo(l, 5);
      const sn = sma(zip(c, ll, (a, b) => a - b), 3);
      const sd = sma(zip(hh, ll, (a, b) => a - b), 3);
      const m = zip(sn, sd, (a, b) => (b === 0 ? 100 : (100 * a) / b));
      return [m, sma(m, 3)];
    }
    case 'cci': {
      const m = sma(typ, 14);
      return [
        m.map((mt, t) => {
          if (!ok(mt)) return null;
          let md = 0;
          for (let j = 0; j < 14; j++) md += Math.abs(typ[t - j] - mt);
          md /= 14;
          return md === 0 ? 0 : (typ[t] - mt) / (0.015 * md);
        }),
      ];
    }
    case 'atr':
      return [sma(tr(bars[0].h - bars[0].l), 14)];
    case 'momentum':
      return [c.map((x, t) => (t < 14 || c[t - 14] === 0 ? null : (x / c[t - 14]) * 100))];
    case 'wpr': {
      const hh = hi(h, 14);
      const ll = lo(l, 14);
      return [hh.map((a, t) => (a === null ? null : a === ll[t] ? -50 : (-100 * (a - c[t])) / (a - (ll[t] as number))))];
    }
    case 'demarker': {
      const up: S = h.map((x, t) => (t === 0 ? null : Math.max(0, x - h[t - 1])));
      const dn: S = l.map((x, t) => (t === 0 ? null : Math.max(0, l[t - 1] - x)));
      return [zip(sma(up, 14), sma(dn, 14), (a, b) => (a + b === 0 ? 0.5 : a / (a + b)))];
    }
    case 'volumes':
      return [v];
    case 'obv': {
      const out: S = [0];
      for (let t = 1; t < N; t++)
        out.push((out[t - 1] as number) + (c[t] > c[t - 1] ? v[t] : c[t] < c[t - 1] ? -v[t] : 0));
      return [out];
    }
    case 'mfi':
      return [
        c.map((_x, t) => {
          if (t < 14) return null;
          let pos = 0;
          let neg = 0;
          for (let j = t - 13; j <= t; j++) {
            if (typ[j] > typ[j - 1]) pos += typ[j] * v[j];
            else if (typ[j] < typ[j - 1]) neg += typ[j] * v[j];
          }
          return neg === 0 ? 100 : 100 - 100 / (1 + pos / neg);
        }),
      ];
    case 'alligator':
      return [shift(smma(med, 13), 8), shift(smma(med, 8), 5), shift(smma(med, 5), 3)];
    case 'ao':
    case 'ac': {
      const ao = zip(sma(med, 5), sma(med, 34), (a, b) => a - b);
      return id === 'ao' ? [ao] : [zip(ao, sma(ao, 5), (a, b) => a - b)];
    }
    default:
      return [];
  }
}

describe('against the formulas written out plainly, with defaults over 150 bars', () => {
  it.each(INDICATORS.map((d) => d.id).filter((id) => id !== 'sar' && id !== 'fractals'))('%s', (id) => {
    const expected = referenceCalc(id, LONG);
    const out = run(id, LONG);
    expect(out.plots).toHaveLength(expected.length);
    out.plots.forEach((p, i) => {
      const e = expected[i];
      expect(p.values.map((x) => x === null)).toEqual(e.map((x) => x === null));
      e.forEach((x, t) => {
        if (x !== null) expect(Math.abs((p.values[t] as number) - x)).toBeLessThanOrEqual(1e-9 * Math.max(1, Math.abs(x)));
      });
    });
  });
});
