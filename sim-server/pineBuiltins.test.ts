import { describe, expect, it } from 'vitest';
import { ema, highest, lowest, lwma, sma, smma, stdDev } from '../ui/indicators/seriesLists.test-util';
import type { Bar } from './candles';
import { evaluatePine } from './pine';
import { closes, run, script, values } from './pineFixture';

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
