import { describe, expect, it } from 'vitest';
import { ema, highest, lowest, lwma, sma, smma, stdDev } from '../ui/indicators/seriesLists.test-util';
import { DEFAULT_SCRIPT_SOURCE, SAMPLE_SCRIPTS } from '../ui/scripts/samples';
import type { Bar } from './candles';
import { SimError } from './errors';
import { DEFAULT_LIMITS, evaluatePine, type PineLimits } from './pine';

// Closes that rise and fall in waves with a little noise, so averages, crosses and extremes all move.
const bars: Bar[] = Array.from({ length: 400 }, (_, i) => {
  const c = 1.1 + Math.sin(i / 9) * 0.01 + ((i * 7919) % 13) * 0.0001;
  return { time: 1_700_000_000_000 + i * 60_000, o: c - 0.0003, h: c + 0.0006, l: c - 0.0007, c, v: 10 + (i % 5) };
});
const closes = bars.map((b) => b.c);

const script = (body: string, head = 'indicator("T")') => `//@version=5\n${head}\n${body}\n`;
const run = (body: string, inputs: Record<string, unknown> = {}, limits?: PineLimits) =>
  evaluatePine(script(body), bars, inputs, { symbol: 'EURUSD', tf: 'M1' }, null, limits);
const values = (body: string, inputs: Record<string, unknown> = {}) => run(body, inputs).plots[0].values;

function refusal(fn: () => unknown): string {
  try {
    fn();
  } catch (error) {
    if (error instanceof SimError) {
      expect(error.status).toBe(400);
      return error.message;
    }
    throw error;
  }
  throw new Error('expected a refusal');
}

describe('constructs, bar by bar', () => {
  it.each([
    ['a var keeps its value across bars', 'var count = 0\ncount := count + 1\nplot(count)', [1, 2, 3], 399, 400],
    ['a plain variable starts afresh each bar', 'count = 0\ncount := count + 1\nplot(count)', [1, 1, 1], 399, 1],
    ['a for loop with a step', 's = 0\nfor i = 1 to 10 by 3\n    s += i\nplot(s)', [22, 22, 22], 0, 22],
    ['a counting-down for loop', 's = 0\nfor i = 3 to 1\n    s := s * 10 + i\nplot(s)', [321, 321, 321], 0, 321],
    ['while with break and continue', 'n = 0\ni = 0\nwhile true\n    i += 1\n    if i % 2 == 0\n        continue\n    if i > 9\n        break\n    n += 1\nplot(n)', [5, 5, 5], 0, 5],
    ['if / else if / else', 'x = bar_index < 1 ? 0 : bar_index < 2 ? 1 : 2\ny = 0\nif x == 0\n    y := 10\nelse if x == 1\n    y := 20\nelse\n    y := 30\nplot(y)', [10, 20, 30], 3, 30],
    ['history of a variable and of a bar field', 'x = bar_index * 2\nplot(x[1] + close[0] * 0)', [null, 0, 2], 10, 18],
    ['history of an expression', 'plot((bar_index + 1)[2])', [null, null, 1], 5, 4],
    ['a multi-line function returns its last value', 'f(a, b) =>\n    s = a + b\n    s * 2\nplot(f(bar_index, 1))', [2, 4, 6], 9, 20],
    ['a function default argument and a named one', 'g(a, b = 5) => a - b\nplot(g(b = 1, a = bar_index))', [-1, 0, 1], 4, 3],
    ['tuples from a function', 'h(x) => [x, x * 10]\n[a, b] = h(bar_index)\nplot(a + b)', [0, 11, 22], 3, 33],
    ['na, nz and division by zero', 'x = bar_index == 0 ? na : 1 / (bar_index - 1)\nplot(nz(x, -5))', [-5, -5, 1], 3, 0.5],
    ['na() on numbers', 'plot(na(close[1]) ? 1 : 0)', [1, 0, 0], 5, 0],
    ['and / or / not', 'a = bar_index > 1\nb = bar_index < 3\nplot(a and b ? 1 : not a or not b ? 2 : 3)', [2, 2, 1], 3, 2],
    ['text concatenation and comparison', 's = "a" + str.tostring(bar_index)\nplot(s == "a1" ? 1 : 0)', [0, 1, 0], 4, 0],
    ['math functions', 'plot(math.max(1, bar_index, 2) + math.round(2.675, 2) + math.abs(-1))', [5.68, 5.68, 5.68], 7, 10.68],
    ['a line continued by an open bracket and an indent', 'x = math.max(1,\n     2)\ny = x +\n     1\nplot(y)', [3, 3, 3], 0, 3],
  ])('%s', (_name, body, first, at, value) => {
    const v = values(body);
    expect(v.slice(0, 3)).toEqual(first.map((x) => (typeof x === 'number' ? expect.closeTo(x, 10) : x)));
    expect(v[at]).toBeCloseTo(value, 10);
  });

  it('keeps one state per call place: a function with a ta call used twice, and in a loop', () => {
    const r = run('f(src) => ta.sma(src, 3)\nplot(f(close))\nplot(f(close * 2))\nplot(ta.cum(1))');
    expect(r.plots[0].values[10]).toBeCloseTo((closes[8] + closes[9] + closes[10]) / 3, 12);
    expect(r.plots[1].values[10]).toBeCloseTo((2 * (closes[8] + closes[9] + closes[10])) / 3, 12);
    expect(r.plots[2].values[9]).toBe(10);
  });

  it('takes inputs by title, with a decimal comma, options and sources', () => {
    const body = 'len = input.int(5, "Len")\nk = input.float(1.5, "K")\non = input.bool(false, "On")\nm = input.string("a", "Mode", options=["a", "b"])\ns = input.source(close, "Src")\nplot(on and m == "b" ? s * k + len : 0)';
    const r = run(body, { Len: '7', K: '2,5', On: true, Mode: 'b', Src: 'open' });
    expect(r.inputs).toEqual([
      { title: 'Len', kind: 'int', value: 7 },
      { title: 'K', kind: 'float', value: 2.5 },
      { title: 'On', kind: 'bool', value: true },
      { title: 'Mode', kind: 'string', value: 'b', options: ['a', 'b'] },
      { title: 'Src', kind: 'source', value: 'open' },
    ]);
    expect(r.plots[0].values[4]).toBeCloseTo(bars[4].o * 2.5 + 7, 12);
    // Values outside the options, empty values and unreadable numbers fall back to the defaults.
    expect(run(body, { Mode: 'zzz', Len: '', K: 'abc' }).inputs.map((i) => i.value)).toEqual([5, 1.5, false, 'a', 'close']);
  });

  it('gives a plain input the kind of its default: a price source follows the bars, not the first close', () => {
    const body = 'src = input(close, title="Source")\non = input(true, "On")\nm = input("a", "Mode")\nn = input(3, "N")\nplot(on and m == "b" ? src + n : src)';
    const r = run(body);
    expect(r.inputs).toEqual([
      { title: 'Source', kind: 'source', value: 'close' },
      { title: 'On', kind: 'bool', value: true },
      { title: 'Mode', kind: 'string', value: 'a' },
      { title: 'N', kind: 'float', value: 3 },
    ]);
    expect(r.plots[0].values.slice(0, 3)).toEqual(closes.slice(0, 3));
    const changed = run(body, { Source: 'high', On: 'true', Mode: 'b', N: '2' });
    expect(changed.plots[0].values[5]).toBeCloseTo(bars[5].h + 2, 12);
  });

  it('records levels once, shapes and alerts on their bars, per-bar colours, and log lines', () => {
    const r = run('up = close > close[1]\nhline(1.1, "Mid", color=color.red)\nplot(close, "C", color=up ? color.green : color.red)\nplotshape(up and not up[1], "Turn", style=shape.triangleup, location=location.belowbar, color=color.lime)\nalertcondition(up and not up[1], "Turned", "price turned up")\nif barstate.islast\n    log.info("last " + str.tostring(bar_index))');
    expect(r.hlines).toEqual([{ price: 1.1, title: 'Mid', color: '#FF5252' }]);
    expect(r.shapes.length).toBeGreaterThan(0);
    expect(r.shapes.length).toBe(r.alerts.length);
    expect(r.shapes[0]).toMatchObject({ style: 'triangleup', location: 'belowbar', color: '#00E676', time: bars[r.shapes[0].bar].time });
    expect(r.alerts[0]).toEqual({ time: r.shapes[0].time, title: 'Turned', message: 'price turned up' });
    expect(new Set(r.plots[0].colors)).toEqual(new Set(['#4CAF50', '#FF5252']));
    expect(r.logs).toEqual([{ time: bars[399].time, level: 'info', message: 'last 399' }]);
  });

  it.each([
    ['plot.style_histogram', 'histogram'],
    ['plot.style_columns', 'histogram'],
    ['plot.style_circles', 'circles'],
    ['plot.style_area', 'area'],
    ['plot.style_line', 'line'],
  ])('reads the plot style %s as %s, beside a line style of a level', (constant, style) => {
    const r = run(`hline(1.1, "Mid", color.gray, hline.style_dashed)\nplot(close, "C", style=${constant})\nplot(open, "O", color.red, 2, ${constant})`);
    expect(r.plots.map((p) => p.style)).toEqual([style, style]);
  });

  it('skips drawings and other-symbol data with one warning per line, and goes on', () => {
    const r = run('l = label.new(bar_index, high, "x")\nline.new(bar_index, low, bar_index, high)\nd = request.security("GBPUSD", "D", close)\nplot(close)');
    expect(r.warnings).toEqual([
      'Line 3: label.new is not supported and was skipped',
      'Line 4: line.new is not supported and was skipped',
      'Line 5: request.security is not supported and was skipped',
    ]);
    expect(r.plots[0].values[0]).toBe(bars[0].c);
  });

  it('gives every name of a tuple from a skipped call na, with the warning', () => {
    const r = run('[h, l] = request.security(syminfo.tickerid, "D", [high, low])\nplot(nz(h, 1) + nz(l, 2))');
    expect(r.warnings).toEqual(['Line 3: request.security is not supported and was skipped']);
    expect(r.plots[0].values[0]).toBe(3);
    expect(refusal(() => run('f() => 1\n[a, b] = f()\nplot(a)'))).toBe('Line 4: the right side does not give enough values');
  });

  it('runs every sample and the default script', () => {
    for (const sample of [...SAMPLE_SCRIPTS, { name: 'default', source: DEFAULT_SCRIPT_SOURCE, kind: 'Indicator' }]) {
      const r = evaluatePine(sample.source, bars, {});
      expect(r.kind).toBe(sample.kind.toLowerCase());
      expect(r.warnings).toEqual([]);
      expect(r.plots.length).toBeGreaterThan(0);
      for (const p of r.plots) expect(p.values.filter((v) => v !== null).length).toBeGreaterThan(300);
    }
  });
});

describe('ta functions agree with the terminal series maths', () => {
  const cases: [string, (number | null)[]][] = [
    ['ta.sma(close, 14)', sma(closes, 14)],
    ['ta.ema(close, 14)', ema(closes, 14)],
    ['ta.rma(close, 14)', smma(closes, 14)],
    ['ta.wma(close, 9)', lwma(closes, 9)],
    ['ta.stdev(close, 20)', stdDev(closes, sma(closes, 20), 20)],
    ['ta.highest(close, 10)', highest(closes, 10)],
    ['ta.lowest(close, 10)', lowest(closes, 10)],
  ];
  it.each(cases)('%s', (expression, expected) => {
    const v = values(`plot(${expression})`);
    expected.forEach((x, i) => (x === null ? expect(v[i]).toBeNull() : expect(v[i]).toBeCloseTo(x, 10)));
  });

  it('computes RSI, MACD, crossings and the bands from their definitions', () => {
    const r = run('plot(ta.rsi(close, 14))\n[m, s, h] = ta.macd(close, 12, 26, 9)\nplot(m)\nplot(h)\n[b, u, l] = ta.bb(close, 20, 2)\nplot(u - b)\nplot(ta.crossover(close, ta.sma(close, 5)) ? 1 : 0)');
    const gains = closes.map((c, i) => (i ? Math.max(c - closes[i - 1], 0) : null));
    const losses = closes.map((c, i) => (i ? Math.max(closes[i - 1] - c, 0) : null));
    const g = smma(gains, 14);
    const l = smma(losses, 14);
    expect(r.plots[0].values[100]).toBeCloseTo(100 - 100 / (1 + g[100]! / l[100]!), 9);
    const macd = ema(closes, 12).map((f, i) => (f === null || ema(closes, 26)[i] === null ? null : f - ema(closes, 26)[i]!));
    expect(r.plots[1].values[100]).toBeCloseTo(macd[100]!, 10);
    expect(r.plots[2].values[100]).toBeCloseTo(macd[100]! - ema(macd, 9)[100]!, 10);
    expect(r.plots[3].values[100]).toBeCloseTo(2 * stdDev(closes, sma(closes, 20), 20)[100]!, 10);
    const s5 = sma(closes, 5);
    const crossings = closes.map((c, i) => (i > 4 && c > s5[i]! && closes[i - 1] <= s5[i - 1]! ? 1 : 0));
    expect(r.plots[4].values.slice(5)).toEqual(crossings.slice(5));
  });
});

describe('ta functions on a hand-checked fixture', () => {
  const small: Bar[] = [1, 3, 2, 5, 4, 6, 3].map((c, i) => ({ time: i * 60_000, o: c, h: c, l: c, c, v: 1 }));
  const na = null;
  it.each([
    ['ta.change(close)', [na, 2, -1, 3, -1, 2, -3]],
    ['ta.mom(close, 2)', [na, na, 1, 2, 2, 1, -1]],
    ['ta.cum(close)', [1, 4, 6, 11, 15, 21, 24]],
    ['math.sum(close, 3)', [na, na, 6, 10, 11, 15, 13]],
    ['ta.highest(close, 3)', [na, na, 3, 5, 5, 6, 6]],
    ['ta.lowest(3)', [na, na, 1, 2, 2, 4, 3]],
    ['ta.barssince(close > close[1])', [na, 0, 1, 0, 1, 0, 1]],
    ['ta.valuewhen(close > close[1], close, 0)', [na, 3, 3, 5, 5, 6, 6]],
    ['ta.valuewhen(close > close[1], close, 1)', [na, na, na, 3, 3, 5, 5]],
    ['ta.pivothigh(close, 1, 1)', [na, na, 3, na, 5, na, 6]],
    ['ta.pivotlow(close, 1, 1)', [na, na, na, 2, na, 4, na]],
    ['ta.rising(close, 1) ? 1 : 0', [0, 1, 0, 1, 0, 1, 0]],
    ['ta.roc(close, 1)', [na, 200, -100 / 3, 150, -20, 50, -50]],
    ['fixnan(close > 4 ? close : na)', [na, na, na, 5, 5, 6, 6]],
  ])('%s', (expression, expected) => {
    const v = evaluatePine(script(`plot(${expression})`), small, {}).plots[0].values;
    expected.forEach((x, i) => (x === null ? expect(v[i]).toBeNull() : expect(v[i]).toBeCloseTo(x, 10)));
  });

  it.each([
    'plot(ta.hma(close, 9))', 'plot(ta.vwma(close, 10))', 'plot(ta.cci(hlc3, 20))', 'plot(ta.vwap(hlc3))', 'plot(ta.wma(close, 5))',
    'plot(ta.stoch(close, high, low, 14))', 'plot(ta.atr(14))', 'plot(ta.tr)', '[line, dir] = ta.supertrend(3, 10)\nplot(line)',
    '[plus, minus, adx] = ta.dmi(14, 14)\nplot(adx)', '[mid, up, dn] = ta.bb(close, 20, 2)\nplot(up)',
  ])('computes %j over the waves', (body) => {
    expect(values(body).filter((x) => x !== null && Number.isFinite(x)).length).toBeGreaterThan(300);
  });
});

describe('errors name their line', () => {
  it.each([
    ['plot(foo)', "Line 3: Undeclared identifier 'foo'"],
    ['\nx = ta.nosuch(close, 3)', "Line 4: Could not find function or function reference 'ta.nosuch'"],
    ['plot(close +)', "Line 3: Syntax error: unexpected ')'"],
    ['x = 1\n    y = 2', 'Line 4: Syntax error: unexpected indentation'],
    ['if close > open', 'Line 3: the block has no statements'],
    ['x := 1', "Line 3: Undeclared identifier 'x'"],
    ['strategy.entry("L", strategy.long)', 'Line 3: strategy.entry can only be used in a strategy'],
    ['switch close\n    1 => 2', "Line 3: 'switch' is not supported"],
    ['for x in a\n    y = 1', "Line 3: 'for ... in' loops are not supported"],
    ['f(x) => f(x) + 1\nplot(f(close))', "Line 3: the function 'f' cannot call itself or a function defined after it"],
    ['plot(ta.sma(close, 0))', 'Line 3: ta.sma length must be a whole number from 1 to 5000'],
    ['plot("a" * 2)', 'Line 3: a number was expected, not the text "a"'],
    ['x = "unterminated', 'Line 3: Syntax error: unterminated text'],
    ['plot(close, "a", oops=1)', "Line 3: plot: unknown argument 'oops'"],
  ])('%j', (body, message) => {
    expect(refusal(() => run(body))).toBe(message);
  });

  it.each([
    ['plot(close)\n', 'Line 1: the script must declare indicator(...) or strategy(...)'],
    ['\n\n// nothing\n', 'Line 1: the script is empty'],
  ])('%j', (source, message) => {
    expect(refusal(() => evaluatePine(source, bars, {}))).toBe(message);
  });
});

describe('limits of one run', () => {
  const small: PineLimits = { ...DEFAULT_LIMITS, operations: 50_000, loopIterations: 100, callDepth: 4, instances: 20 };
  it.each([
    ['a loop over its cap on one bar', 'i = 0\nwhile i < 1000\n    i += 1\nplot(i)', 'Line 4: the loop runs more than 100 times on one bar'],
    ['work over the operation budget', 's = 0.0\nfor i = 1 to 90\n    s += i * 2\nplot(s)', /^Line \d+: the script needs more than 50000 operations, the limit of one run$/],
    ['calls nested too deeply', 'f1(x) => x\nf2(x) => f1(x)\nf3(x) => f2(x)\nf4(x) => f3(x)\nf5(x) => f4(x)\nplot(f5(1))', /^Line \d: function calls are nested more than 4 deep$/],
    ['too many function expansions', 'f1(x) => x + 1\nf2(x) => f1(x) + f1(x)\nf3(x) => f2(x) + f2(x)\nf4(x) => f3(x) + f3(x)\nplot(f4(f4(1)))', /^Line \d: the script expands to more than 20 function calls, the limit of one run$/],
  ])('%s', (_name, body, message) => {
    expect(refusal(() => run(body, {}, small))).toMatch(message);
  });

  it.each([
    ['a text doubled without end', 'var s = "ab"\nfor i = 1 to 40\n    s := s + s\nplot(str.length(s))', 'Line 5: a text grows longer than 10000 characters'],
    ['too many plots', Array.from({ length: 65 }, (_, i) => `plot(close + ${i})`).join('\n'), 'Line 67: the script has more than 64 plots'],
  ])('refuses %s', (_name, body, message) => {
    expect(refusal(() => run(body))).toBe(message);
  });

  it('stops a run at its wall time', () => {
    const body = 's = 0.0\nfor i = 1 to 10000\n    s += math.sqrt(i)\nplot(s)';
    expect(refusal(() => run(body, {}, { ...DEFAULT_LIMITS, operations: 1e12, wallMs: 20 }))).toMatch(/^Line \d: the script runs longer than 20 ms, the limit of one run$/);
  });

  it('refuses a 1 KB chain of functions that each call the previous one twice, quickly', () => {
    const lines = ['f0(x) => x + 1'];
    for (let i = 1; i < 40; i++) lines.push(`f${i}(x) => f${i - 1}(x) + f${i - 1}(x)`);
    const source = script(`${lines.join('\n')}\nplot(f39(close))`);
    expect(source.length).toBeLessThan(1200);
    const started = performance.now();
    expect(refusal(() => evaluatePine(source, bars, {}))).toMatch(/^Line \d+: (function calls are nested|the script expands)/);
    expect(performance.now() - started).toBeLessThan(1000);
  });

  it('refuses expressions and blocks nested without end instead of overflowing the stack', () => {
    expect(refusal(() => run(`plot(${'('.repeat(5000)}1${')'.repeat(5000)})`))).toBe('Line 3: the expression is nested too deeply');
    const deep = Array.from({ length: 200 }, (_, i) => `${'    '.repeat(i)}if true`).join('\n') + `\n${'    '.repeat(200)}x = 1`;
    expect(refusal(() => run(deep))).toMatch(/^Line \d+: blocks are nested too deeply$/);
  });

  it('reads a 60 KB line in linear time and refuses an endless operator chain', () => {
    const started = performance.now();
    expect(evaluatePine(script(`x = "${'a'.repeat(60_000)}"\nplot(str.length(x))`), bars.slice(0, 2), {}).plots[0].values[0]).toBe(60_000);
    expect(performance.now() - started).toBeLessThan(1000);
    const terms = (k: number) => script(`plot(${Array.from({ length: k }, () => '1').join(' + ')})`);
    expect(evaluatePine(terms(400), bars.slice(0, 2), {}).plots[0].values[0]).toBe(400);
    expect(refusal(() => evaluatePine(terms(6000), bars, {}))).toBe('Line 3: the expression is too long');
  });
});
