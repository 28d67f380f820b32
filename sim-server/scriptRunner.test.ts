import { describe, expect, it } from 'vitest';
import type { Bar } from './candles';
import { SimError } from './errors';
import { runBacktest, runScript } from './scriptRunner';

// A zig-zag close: 100 bars up, 100 down, repeated, so moving averages cross a known number of times.
const bars: Bar[] = Array.from({ length: 600 }, (_, i) => {
  const phase = i % 200;
  const c = 1.1 + (phase < 100 ? phase : 200 - phase) * 0.001;
  return { time: 1_700_000_000_000 + i * 3600000, o: c - 0.0002, h: c + 0.0005, l: c - 0.0005, c, v: 100 };
});

const MA_CROSS = `//@version=5
strategy("Moving Average Cross", overlay=true)
fastLen = input.int(9, "Fast length")
slowLen = input.int(21, "Slow length")
fast = ta.sma(close, fastLen)
slow = ta.sma(close, slowLen)
plot(fast, "Fast", color=color.blue)
plot(slow, "Slow", color=color.orange)
if ta.crossover(fast, slow)
    strategy.entry("Long", strategy.long)
if ta.crossunder(fast, slow)
    strategy.entry("Short", strategy.short)
`;

const RSI = `//@version=5
indicator("RSI OB/OS", overlay=false)
length = input.int(14, "Length")
r = ta.rsi(close, length)
plot(r, "RSI", color=color.purple)
hline(70, "Overbought", color=color.red)
hline(30, "Oversold", color=color.green)
`;

const MACD = `//@version=5
strategy("MACD Cross", overlay=false)
[macdLine, signalLine, hist] = ta.macd(close, 12, 26, 9)
plot(macdLine, "MACD", color=color.blue)
plot(signalLine, "Signal", color=color.orange)
if ta.crossover(macdLine, signalLine)
    strategy.entry("Long", strategy.long)
if ta.crossunder(macdLine, signalLine)
    strategy.entry("Short", strategy.short)
`;

const BANDS = `//@version=5
strategy("Bollinger Breakout", overlay=true)
length = input.int(20, "Length")
mult = input.float(2.0, "Deviations")
basis = ta.sma(close, length)
dev = mult * ta.stdev(close, length)
plot(basis, "Basis", color=color.gray)
plot(basis + dev, "Upper", color=color.blue)
plot(basis - dev, "Lower", color=color.blue)
if close > basis + dev
    strategy.entry("Long", strategy.long)
if close < basis - dev
    strategy.entry("Short", strategy.short)
`;

const ATR = `//@version=5
indicator("ATR Channel", overlay=true)
emaLen = input.int(20, "EMA length")
mult = input.float(2.0, "ATR multiplier")
mid = ta.ema(close, emaLen)
atr = ta.atr(14)
plot(mid, "Mid", color=color.orange)
plot(mid + mult * atr, "Upper", color=color.green)
plot(mid - mult * atr, "Lower", color=color.red)
`;

function refusal(fn: () => unknown): string {
  try {
    fn();
  } catch (error) {
    if (error instanceof SimError) return error.message;
    throw error;
  }
  throw new Error('expected a refusal');
}

describe('script runs', () => {
  it('runs an indicator: title, inputs, one value per bar aligned with the bar times, levels', () => {
    const r = runScript(RSI, bars, {});
    expect(r).toMatchObject({ kind: 'indicator', title: 'RSI OB/OS', overlay: false, summary: null, trades: [] });
    expect(r.times).toEqual(bars.map((b) => b.time));
    expect(r.inputs).toEqual([{ title: 'Length', kind: 'int', value: 14 }]);
    expect(r.plots).toHaveLength(1);
    expect(r.plots[0]).toMatchObject({ title: 'RSI', color: '#9C27B0' });
    expect(r.plots[0].values).toHaveLength(600);
    expect(r.plots[0].values[5]).toBeNull();
    expect(r.plots[0].values[50]).toBe(100); // still rising: no losses yet
    expect(r.hlines.map((h) => h.price)).toEqual([70, 30]);
  });

  it('computes moving averages exactly and takes inputs by title', () => {
    const r = runScript(MA_CROSS, bars, { 'Fast length': 3 });
    const fast = r.plots[0].values;
    expect(fast[1]).toBeNull();
    expect(fast[2]).toBeCloseTo((bars[0].c + bars[1].c + bars[2].c) / 3, 12);
    expect(r.inputs[0]).toEqual({ title: 'Fast length', kind: 'int', value: 3 });
  });

  it('back-tests a strategy with fills at the next open and reversals', () => {
    const r = runScript(MA_CROSS, bars, {});
    expect(r.kind).toBe('strategy');
    expect(r.trades.length).toBeGreaterThanOrEqual(4);
    for (const t of r.trades) {
      const entry = bars.findIndex((b) => b.time === t.entry_time);
      expect(t.entry_price).toBe(bars[entry].o);
      expect(t.lots).toBe(0.1);
    }
    for (let i = 1; i < r.trades.length; i++) expect(r.trades[i].side).not.toBe(r.trades[i - 1].side);
    const s = r.summary!;
    expect(s.trades).toBe(r.trades.length);
    expect(s.net_profit).toBeCloseTo(r.trades.reduce((a, t) => a + t.pnl, 0), 2);
    expect(Math.abs(s.open_lots)).toBe(0.1);
  });

  it.each([[MACD, 'MACD Cross', 2], [BANDS, 'Bollinger Breakout', 3], [ATR, 'ATR Channel', 3]])(
    'runs the sample %#',
    (source, title, plotCount) => {
      const r = runScript(source as string, bars, {});
      expect(r.title).toBe(title);
      expect(r.plots).toHaveLength(plotCount as number);
      for (const p of r.plots) expect(p.values.some((v) => v !== null && Number.isFinite(v))).toBe(true);
    },
  );

  it.each([
    ['//@version=5\nindicator("X")\nplot(foo)\n', 'Line 3: Undeclared identifier \'foo\''],
    ['//@version=5\nindicator("X")\n\nx = ta.nosuch(close, 3)\n', "Line 4: Could not find function or function reference 'ta.nosuch'"],
    ['//@version=5\nindicator("X")\nplot(close +)\n', "Line 3: Syntax error: unexpected ')'"],
    ['plot(close)\n', 'Line 1: the script must declare indicator(...) or strategy(...)'],
    ['//@version=5\nindicator("X")\nstrategy.entry("L", strategy.long)\n', 'Line 3: strategy.entry can only be used in a strategy'],
  ])('reports errors with their line: %j', (source, message) => {
    expect(refusal(() => runScript(source, bars, {}))).toBe(message);
  });

  it('skips drawings with a warning', () => {
    const r = runScript('//@version=5\nindicator("X", overlay=true)\nlabel.new(bar_index, high, "hi")\nplot(close)\n', bars, {});
    expect(r.warnings).toEqual(['Line 3: label.new is not supported and was skipped']);
    expect(r.plots).toHaveLength(1);
  });

  it('applies if/else blocks bar by bar and history references', () => {
    const src = `//@version=5
indicator("Blocks")
x = 0.0
if close > close[1]
    x := 1
else
    x := -1
plot(x, "X")
plotshape(ta.crossover(close, ta.sma(close, 5)), "Up", location=location.belowbar, style=shape.triangleup)
`;
    const r = runScript(src, bars, {});
    expect(r.plots[0].values[10]).toBe(1);
    expect(r.plots[0].values[150]).toBe(-1);
    expect(r.shapes.length).toBeGreaterThan(0);
    expect(r.shapes[0]).toMatchObject({ style: 'triangleup', location: 'belowbar' });
  });
});

describe('back-test bookkeeping', () => {
  it('sums profit, win rate, profit factor and drawdown over closed trades', () => {
    const flat: Bar[] = [1.0, 1.1, 1.2, 1.15, 1.1, 1.2].map((o, i) => ({ time: i, o, h: o, l: o, c: o, v: 1 }));
    const { trades, summary } = runBacktest(
      flat,
      [
        { bar: 0, kind: 'entry', id: 'L', long: true },
        { bar: 1, kind: 'entry', id: 'S', long: false },
        { bar: 3, kind: 'close', id: 'S', long: true },
      ],
      { contractSize: 100000, usdPerQuoteUnit: 1 },
    );
    // long 1.1 -> 1.2 (+1000), short 1.2 -> 1.1 (+1000)
    expect(trades.map((t) => t.pnl)).toEqual([1000, 1000]);
    expect(summary).toEqual({ net_profit: 2000, trades: 2, win_rate: 100, profit_factor: null, max_drawdown: 0, open_lots: 0, open_pnl: 0 });
  });
});

describe('runaway scripts', () => {
  it('reports endless recursion as a script error', () => {
    const src = '//@version=5\nindicator("Loop")\nf(x) => f(x) + 1\nplot(f(close))\n';
    expect(refusal(() => runScript(src, bars, {}))).toMatch(/^Line 4: the script recurses too deeply/);
  });
});

describe('more of the dialect', () => {
  it.each([
    ['ta.hma(close, 9)'],
    ['ta.vwma(close, 10)'],
    ['ta.cci(hlc3, 20)'],
    ['ta.vwap(hlc3)'],
    ['ta.sum(volume, 5)'],
    ['math.avg(open, close)'],
    ['ta.pivothigh(high, 3, 3)'],
  ])('computes %s', (expression) => {
    const r = runScript(`//@version=5\nindicator("T")\nplot(${expression})\n`, bars, {});
    expect(r.plots[0].values.filter((v) => v !== null).length).toBeGreaterThan(0);
  });

  it('unpacks tuples of supertrend and dmi', () => {
    const src = '//@version=5\nindicator("T")\n[st, dir] = ta.supertrend(3, 10)\n[p, m, adx] = ta.dmi(14, 14)\nplot(st)\nplot(adx)\nplot(syminfo.ticker == "EURUSD" ? 1 : 0)\n';
    const r = runScript(src, bars, {}, undefined, { symbol: 'EURUSD', tf: 'H1' });
    expect(r.plots[0].values[100]).not.toBeNull();
    expect(r.plots[1].values[100]).not.toBeNull();
    expect(r.plots[2].values[0]).toBe(1);
  });
});
