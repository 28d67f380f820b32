import { describe, expect, it } from 'vitest';
import { TIMEFRAME_SECONDS as TERMINAL_SECONDS, periodStart as terminalPeriodStart } from '../ui/chart/constants';
import { CandleStore, LIVE_BARS_KEPT, TIMEFRAMES, TIMEFRAME_SECONDS, periodStart, type Bar } from './candles';

const START = Date.UTC(2026, 11, 9, 14, 37, 21); // a Wednesday afternoon
const startBids = new Map([['EURUSD', 1.085], ['XAUUSD', 2350], ['USDJPY', 151.2]]);
const store = (seed = 7) => new CandleStore(seed, START, startBids);

function checkShape(bars: Bar[], tf: (typeof TIMEFRAMES)[number]) {
  const ms = TIMEFRAME_SECONDS[tf] * 1000;
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    expect(b.time % ms).toBe(0);
    expect(b.h).toBeGreaterThanOrEqual(Math.max(b.o, b.c));
    expect(b.l).toBeLessThanOrEqual(Math.min(b.o, b.c));
    expect(b.l).toBeGreaterThan(0);
    if (i > 0) expect(b.time).toBeGreaterThan(bars[i - 1].time);
  }
}

describe('bar grid', () => {
  it('counts periods from 1970: W1 starts on Thursdays, MN in fixed 30-day blocks', () => {
    const thursday = Date.UTC(1970, 0, 8);
    expect(periodStart(thursday, 'W1')).toBe(thursday);
    expect(periodStart(Date.UTC(1970, 0, 14, 23, 59), 'W1')).toBe(thursday);
    expect(new Date(periodStart(START, 'W1')).getUTCDay()).toBe(4);
    expect(periodStart(START, 'MN') % 2592000000).toBe(0);
    expect(periodStart(START, 'H4')).toBe(Date.UTC(2026, 11, 9, 12));
  });

  it.each(TIMEFRAMES)('%s: the same grid as the terminal builds its bars on', (tf) => {
    expect(TIMEFRAME_SECONDS[tf]).toBe(TERMINAL_SECONDS[tf]);
    for (const t of [START, Date.UTC(1970, 0, 8), Date.UTC(2024, 1, 29, 23, 59, 59, 999), Date.UTC(2027, 0, 1)]) {
      expect(periodStart(t, tf)).toBe(terminalPeriodStart(t, TERMINAL_SECONDS[tf]));
    }
  });

  it.each(TIMEFRAMES)('%s bars sit on the grid and are well formed', (tf) => {
    const bars = store().candles('EURUSD', tf, 300);
    expect(bars).toHaveLength(300);
    checkShape(bars, tf);
    // The newest bar holds the start time and closes at the start price.
    expect(bars[bars.length - 1].time).toBe(periodStart(START, tf));
    expect(bars[bars.length - 1].c).toBe(1.085);
  });
});

describe('paging', () => {
  it.each(['M1', 'H1', 'D1', 'MN'] as const)('%s: two pages joined equal one long page, without gaps', (tf) => {
    const s = store();
    const ms = TIMEFRAME_SECONDS[tf] * 1000;
    const first = s.candles('EURUSD', tf, 200);
    const second = s.candles('EURUSD', tf, 200, first[0].time);
    expect(second[second.length - 1].time).toBe(first[0].time - ms);
    expect([...second, ...first]).toEqual(s.candles('EURUSD', tf, 400));
  });

  it('gives the same history for the same seed and another for another seed', () => {
    expect(store(7).candles('XAUUSD', 'H1', 50)).toEqual(store(7).candles('XAUUSD', 'H1', 50));
    expect(store(8).candles('XAUUSD', 'H1', 50)).not.toEqual(store(7).candles('XAUUSD', 'H1', 50));
  });

  it('treats before as exclusive and runs out at 1970', () => {
    const s = store();
    const last = s.candles('EURUSD', 'MN', 1);
    expect(s.candles('EURUSD', 'MN', 5, last[0].time + 1).at(-1)?.time).toBe(last[0].time);
    const oldest = s.candles('EURUSD', 'MN', 5000);
    expect(oldest[0].time).toBe(0);
    expect(s.candles('EURUSD', 'MN', 10, 0)).toEqual([]);
  });

  it('joins the derived history continuously: each close is the next open', () => {
    const bars = store().candles('USDJPY', 'M15', 100);
    for (let i = 1; i < bars.length - 1; i++) expect(bars[i].o).toBe(bars[i - 1].c);
  });
});

describe('live bars', () => {
  it('folds quotes into the current bar and opens the next at the previous close', () => {
    const s = store();
    const quote = (t: number, bid: number) => s.addQuote({ symbol: 'EURUSD', bid, ask: bid + 0.0001, timestamp: t });
    quote(START + 1000, 1.0862);
    quote(START + 2000, 1.0841);
    quote(START + 3000, 1.0855);
    const current = s.candles('EURUSD', 'M1', 1)[0];
    expect(current).toMatchObject({ time: periodStart(START, 'M1'), c: 1.0855 });
    expect(current.h).toBeGreaterThanOrEqual(1.0862);
    expect(current.l).toBeLessThanOrEqual(1.0841);

    const nextMinute = periodStart(START, 'M1') + 60000;
    quote(nextMinute + 500, 1.0859);
    const [previous, opened] = s.candles('EURUSD', 'M1', 2);
    expect(previous.c).toBe(1.0855);
    expect(opened).toEqual({ time: nextMinute, o: 1.0855, h: 1.0859, l: 1.0855, c: 1.0859, v: 1 });
    // The same quote reached every timeframe's current bar.
    for (const tf of TIMEFRAMES) expect(s.candles('EURUSD', tf, 1)[0].c).toBe(1.0859);
  });

  it('opens no bar for a quote of a new period at the previous close, as the terminal builds its bars', () => {
    const s = store();
    const nextMinute = periodStart(START, 'M1') + 60000;
    s.addQuote({ symbol: 'EURUSD', bid: 1.085, ask: 1.0851, timestamp: nextMinute + 100 });
    expect(s.candles('EURUSD', 'M1', 1)[0].time).toBe(periodStart(START, 'M1'));
    s.addQuote({ symbol: 'EURUSD', bid: 1.0848, ask: 1.0849, timestamp: nextMinute + 900 });
    expect(s.candles('EURUSD', 'M1', 2)[1]).toEqual({ time: nextMinute, o: 1.085, h: 1.085, l: 1.0848, c: 1.0848, v: 1 });
  });

  it('pages from the live bars into the derived history', () => {
    const s = store();
    for (let i = 1; i <= 5; i++) s.addQuote({ symbol: 'EURUSD', bid: 1.085 + i / 10000, ask: 1.086, timestamp: START + i * 60000 });
    const page = s.candles('EURUSD', 'M1', 10);
    checkShape(page, 'M1');
    expect(page).toHaveLength(10);
    expect(page.at(-1)?.c).toBe(1.0855);
    expect(page.map((b) => b.time)).toEqual(Array.from({ length: 10 }, (_, i) => periodStart(START, 'M1') + (i - 4) * 60000));
  });

  it('keeps a bounded number of live bars and then ends the history at the oldest one kept', () => {
    const s = store();
    const first = periodStart(START, 'M1');
    for (let i = 1; i <= LIVE_BARS_KEPT + 600; i++) {
      s.addQuote({ symbol: 'EURUSD', bid: 1.085 + (i % 2 ? 0.0001 : 0), ask: 1.0852, timestamp: first + i * 60000 });
    }
    const all = s.candles('EURUSD', 'M1', 5000, first + 5000 * 60000);
    expect(all.length).toBeLessThan(5000);
    expect(all[0].time).toBeGreaterThan(first);
    checkShape(all, 'M1');
    const newest = s.candles('EURUSD', 'M1', 5000);
    expect(newest).toHaveLength(5000);
    expect(s.candles('EURUSD', 'M1', 5000, newest[0].time).length + 5000).toBeLessThanOrEqual(LIVE_BARS_KEPT + 500);
  });

  it('serves nothing for a symbol whose history was dropped until a quote opens its first bar at the bid', () => {
    const s = store();
    expect(s.dropHistory('EURUSD')).toBe(true);
    expect(s.dropHistory('NOPE')).toBe(false);
    for (const tf of TIMEFRAMES) expect(s.candles('EURUSD', tf, 500)).toEqual([]);
    expect(s.candles('XAUUSD', 'M1', 3)).toHaveLength(3);
    s.addQuote({ symbol: 'EURUSD', bid: 1.0861, ask: 1.0862, timestamp: START + 1000 });
    s.addQuote({ symbol: 'EURUSD', bid: 1.0857, ask: 1.0858, timestamp: START + 2000 });
    const first = { time: periodStart(START, 'M1'), o: 1.0861, h: 1.0861, l: 1.0857, c: 1.0857, v: 2 };
    expect(s.candles('EURUSD', 'M1', 500)).toEqual([first]);
    expect(s.candles('EURUSD', 'M1', 500, first.time)).toEqual([]);
    s.reset(7, START, startBids);
    expect(s.candles('EURUSD', 'M1', 500)).toHaveLength(500);
  });

  it('ignores a quote older than the current bar', () => {
    const s = store();
    s.addQuote({ symbol: 'EURUSD', bid: 1.09, ask: 1.0901, timestamp: START + 120000 });
    s.addQuote({ symbol: 'EURUSD', bid: 1.2, ask: 1.2001, timestamp: START - 600000 });
    expect(s.candles('EURUSD', 'M1', 3).some((b) => b.h === 1.2)).toBe(false);
  });
});
