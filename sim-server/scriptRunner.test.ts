import { describe, expect, it } from 'vitest';
import { SAMPLE_SCRIPTS } from '../ui/scripts/samples';
import type { Bar } from './candles';
import { SimError } from './errors';
import { runBacktest, runScript, runStrategy } from './scriptRunner';

const bar = (i: number, o: number, c = o + 0.01, extra: Partial<Bar> = {}): Bar => ({
  time: 1_700_000_000_000 + i * 3_600_000, o, h: Math.max(o, c) + 0.01, l: Math.min(o, c) - 0.01, c, v: 1, ...extra,
});
const strategy = (body: string) => `//@version=5\nstrategy("T")\n${body}\n`;

function refusal(fn: () => unknown): string {
  try {
    fn();
  } catch (error) {
    if (error instanceof SimError) return `${error.status} ${error.message}`;
    throw error;
  }
  throw new Error('expected a refusal');
}

describe('back-test', () => {
  // Entry L on bar 0 fills at bar 1's open 1.1; S on bar 2 reverses at bar 3's open 1.0 (long -1000, short opens);
  // a second long entry on bar 2 is the same direction as nothing after the reversal; closing S on bar 4 fills at
  // bar 5's open 0.9 (short +1000); L2 on bar 5 opens at 1.2; S2 on the last bar has no next open and stays unfilled.
  const opens = [1.0, 1.1, 1.2, 1.0, 1.25, 0.9, 1.2, 1.22];
  const bars = opens.map((o, i) => bar(i, o));
  const source = strategy(
    [
      'if bar_index == 0', '    strategy.entry("L", strategy.long)',
      'if bar_index == 1', '    strategy.entry("L", strategy.long)',
      'if bar_index == 2', '    strategy.entry("S", strategy.short)',
      'if bar_index == 4', '    strategy.close("S")',
      'if bar_index == 5', '    strategy.entry("L2", strategy.long)',
      'if bar_index == 7', '    strategy.entry("S2", strategy.short)',
      'plot(strategy.position_size, "Size")',
    ].join('\n'),
  );

  it('fills at the next open, reverses, closes by id and leaves a last-bar order unfilled', () => {
    const r = runScript(source, bars, {});
    expect(r.trades).toEqual([
      { side: 'long', lots: 0.1, entry_time: bars[1].time, entry_price: 1.1, exit_time: bars[3].time, exit_price: 1.0, reason: 'reverse (S)', pnl: -1000 },
      { side: 'short', lots: 0.1, entry_time: bars[3].time, entry_price: 1.0, exit_time: bars[5].time, exit_price: 0.9, reason: 'close (S)', pnl: 1000 },
    ]);
    expect(r.summary).toEqual({ net_profit: 0, trades: 2, win_rate: 50, profit_factor: 1, max_drawdown: 1000, open_lots: 0.1, open_pnl: 300 });
    // The script sees its position from the bar on which the order was filled.
    expect(r.plots[0].values).toEqual([0, 0.1, 0.1, -0.1, -0.1, 0, 0.1, 0.1]);
  });

  it('replays a list of signals the same way', () => {
    const { summary } = runBacktest(bars, [
      { bar: 0, kind: 'entry', id: 'L', long: true },
      { bar: 2, kind: 'entry', id: 'S', long: false },
      { bar: 4, kind: 'close_all', id: '', long: true },
    ]);
    expect(summary).toEqual({ net_profit: 0, trades: 2, win_rate: 50, profit_factor: 1, max_drawdown: 1000, open_lots: 0, open_pnl: 0 });
  });

  it.each([
    ['a stop inside the bar', [bar(2, 1.0, 1.0, { l: 0.95 })], 'stop=0.97', 0.97, 'stop (X)', -300],
    ['a stop gapped through at the open', [bar(2, 0.9, 0.92)], 'stop=0.97', 0.9, 'stop (X)', -1000],
    ['a limit inside the bar', [bar(2, 1.0, 1.0, { h: 1.06 })], 'limit=1.05', 1.05, 'limit (X)', 500],
    ['a profit in ticks', [bar(2, 1.0, 1.0, { h: 1.03 })], 'profit=200', 1.02, 'limit (X)', 200],
    ['a loss in ticks', [bar(2, 1.0, 1.0, { l: 0.97 })], 'loss=150', 0.985, 'stop (X)', -150],
  ])('exits on %s', (_name, later, levels, price, reason, pnl) => {
    const bars = [bar(0, 1.0, 1.0), bar(1, 1.0, 1.0), ...later, bar(3, 1.0, 1.0)];
    const r = runScript(strategy(`if bar_index == 0\n    strategy.entry("L", strategy.long)\n    strategy.exit("X", "L", ${levels})`), bars, {}, undefined, { mintick: 0.0001 });
    expect(r.trades).toHaveLength(1);
    expect(r.trades[0]).toMatchObject({ exit_time: bars[2].time, reason });
    expect(r.trades[0].exit_price).toBeCloseTo(price, 10);
    expect(r.trades[0].pnl).toBeCloseTo(pnl, 2);
  });

  it('reports no profit factor without losses and an empty report without trades', () => {
    const flat = [1, 1, 1].map((o, i) => bar(i, o));
    expect(runScript(strategy('plot(close)'), flat, {}).summary).toEqual({ net_profit: 0, trades: 0, win_rate: 0, profit_factor: null, max_drawdown: 0, open_lots: 0, open_pnl: 0 });
  });

  it('back-tests the moving-average sample over waves with alternating, next-open trades', () => {
    const waves = Array.from({ length: 600 }, (_, i) => bar(i, 1.1 + Math.sin(i / 15) * 0.02));
    const r = runScript(SAMPLE_SCRIPTS[0].source, waves, {});
    expect(r.trades.length).toBeGreaterThan(5);
    for (const t of r.trades) expect(t.entry_price).toBe(waves.find((b) => b.time === t.entry_time)!.o);
    for (let i = 1; i < r.trades.length; i++) {
      expect(r.trades[i].side).not.toBe(r.trades[i - 1].side);
      expect(r.trades[i].entry_time).toBe(r.trades[i - 1].exit_time);
    }
    expect(r.summary!.net_profit).toBeCloseTo(r.trades.reduce((a, t) => a + t.pnl, 0), 2);
  });
});

describe('runs', () => {
  const bars = Array.from({ length: 50 }, (_, i) => bar(i, 1 + i * 0.001));

  it('returns every list of the result, empty or not, with times equal to the bar times', () => {
    const r = runScript('//@version=5\nindicator("Empty")\nx = 1\n', bars, {});
    expect(r).toEqual({
      kind: 'indicator', title: 'Empty', overlay: false, inputs: [], times: bars.map((b) => b.time), plots: [], hlines: [], shapes: [], alerts: [], alerts_fired: 0, trades: [], summary: null, warnings: [],
    });
  });

  it.each([
    ['a source over 64 KB', `//@version=5\nindicator("X")\n//${'x'.repeat(65_536)}\n`, bars, '400 The script is longer than 64 KB'],
    ['more than 5,000 bars', '//@version=5\nindicator("X")\nplot(close)\n', Array.from({ length: 5001 }, (_, i) => bar(i, 1)), '400 A script runs over at most 5000 bars'],
  ])('refuses %s', (_name, source, over, message) => {
    expect(refusal(() => runScript(source, over, {}))).toBe(message);
  });

  it('gives experts a strategy run with its orders, logs and errors, never a throw', () => {
    const ok = runStrategy(strategy('if bar_index == 48\n    strategy.entry("L", strategy.long)\n    log.info("in")'), bars, {});
    expect(ok).toMatchObject({ error: null, signals: [{ bar: 48, kind: 'entry', id: 'L', long: true }], logs: [{ level: 'info', message: 'in' }] });
    expect(ok.summary).toMatchObject({ trades: 0, open_lots: 0.1 });
    expect(runStrategy(strategy('plot(nothing)'), bars, {}).error).toBe("Line 3: Undeclared identifier 'nothing'");
    expect(runStrategy('//@version=5\nindicator("I")\nplot(close)\n', bars, {}).error).toBe('The script is not a strategy');
    const runaway = ['f0(x) => x + 1', ...Array.from({ length: 30 }, (_, i) => `f${i + 1}(x) => f${i}(x) + f${i}(x)`), 'plot(f30(close))'].join('\n');
    expect(runStrategy(strategy(runaway), bars, {}).error).toMatch(/^Line \d+: /);
  });
});
