import { describe, expect, it } from 'vitest';
import type { Bar } from '../session/types';
import { applyTickToBars, firstBarFromTick, mergeByTime, prependOlder } from './bars';

// Bars are built on the UTC period grid whatever the local zone; a half-hour zone shows any slip.
process.env.TZ = 'Asia/Kolkata';

const M15 = 900_000;
const T0 = 1_765_000_800_000; // a whole M15 period start
const bar = (time: number, o: number, h: number, l: number, c: number, v = 10): Bar => ({ time, o, h, l, c, v });

describe('prependOlder', () => {
  const loaded = [bar(T0, 1, 1, 1, 1), bar(T0 + M15, 1, 1, 1, 1)];
  it('puts only bars older than the earliest loaded one in front, as a new list', () => {
    const r = prependOlder(loaded, [bar(T0 - 2 * M15, 1, 1, 1, 1), bar(T0 - M15, 1, 1, 1, 1), bar(T0, 9, 9, 9, 9)]);
    expect(r.done).toBe(false);
    expect(r.bars.map((b) => b.time)).toEqual([T0 - 2 * M15, T0 - M15, T0, T0 + M15]);
    expect(r.bars[2]).toBe(loaded[0]);
    expect(r.bars).not.toBe(loaded);
  });

  it.each([
    ['an empty page', []],
    ['a page with nothing older', [bar(T0, 1, 1, 1, 1), bar(T0 + M15, 1, 1, 1, 1)]],
  ])('ends paging on %s', (_name, page) => {
    const r = prependOlder(loaded, page);
    expect(r.done).toBe(true);
    expect(r.bars).toBe(loaded);
  });
});

describe('mergeByTime', () => {
  it('fills a gap and keeps the widest extremes of the newest shared bar', () => {
    const loaded = [bar(T0, 1, 1.2, 1, 1.1), bar(T0 + M15, 1.1, 1.5, 0.9, 1.3), bar(T0 + 3 * M15, 1.3, 1.3, 1.3, 1.3)];
    const page = [bar(T0 + M15, 1.1, 1.4, 1.0, 1.2), bar(T0 + 2 * M15, 1.2, 1.6, 1.1, 1.3)];
    const r = mergeByTime(loaded, page);
    expect(r.replaced).toBe(false);
    expect(r.bars.map((b) => b.time)).toEqual([T0, T0 + M15, T0 + 2 * M15, T0 + 3 * M15]);
    expect(r.bars[0]).toBe(loaded[0]);
    expect(r.bars[1]).toBe(page[0]); // an older shared bar: the server's
    expect(r.bars[2]).toMatchObject({ h: 1.6, l: 1.1 }); // the newest shared bar with both extremes
    expect(r.bars[3]).toBe(loaded[2]); // newer than the page: kept
  });

  it('takes the union of extremes when the page ends on the forming bar', () => {
    const loaded = [bar(T0, 1, 1.5, 0.8, 1.2)];
    const r = mergeByTime(loaded, [bar(T0, 1, 1.3, 0.9, 1.25)]);
    expect(r.bars).toEqual([bar(T0, 1, 1.5, 0.8, 1.25)]);
  });

  it('replaces the list when the page does not reach back to the loaded bars', () => {
    const loaded = [bar(T0, 1, 1, 1, 1)];
    const page = [bar(T0 + 10 * M15, 2, 2, 2, 2)];
    expect(mergeByTime(loaded, page)).toEqual({ bars: page, replaced: true });
  });

  it('keeps the list on an empty page', () => {
    const loaded = [bar(T0, 1, 1, 1, 1)];
    expect(mergeByTime(loaded, []).bars).toBe(loaded);
  });
});

describe('applyTickToBars', () => {
  const fresh = () => [bar(T0 - M15, 1.0, 1.1, 0.9, 1.05), bar(T0, 1.05, 1.2, 1.0, 1.1, 5)];

  it.each([
    // name, bid, timestamp, outcome, expected last bars (time offset from T0, o, h, l, c, v)
    ['a tick in the forming bar raises the high', 1.3, T0 + 60_000, 'updated', [[0, 1.05, 1.3, 1.0, 1.3, 6]]],
    ['a tick in the forming bar lowers the low', 0.95, T0 + M15 - 1, 'updated', [[0, 1.05, 1.2, 0.95, 0.95, 6]]],
    ['a new period with the same bid waits', 1.1, T0 + M15, 'waiting', [[0, 1.05, 1.2, 1.0, 1.1, 5]]],
    ['a new period with another bid opens at the last close', 1.0, T0 + M15 + 5, 'opened', [[0, 1.05, 1.2, 1.0, 1.1, 5], [M15, 1.1, 1.1, 1.0, 1.0, 1]]],
    ['a later period skipping bars opens on its own grid', 1.4, T0 + 3 * M15 + 7, 'opened', [[3 * M15, 1.1, 1.4, 1.1, 1.4, 1]]],
    ['an older period changes nothing', 2, T0 - 1, 'older', [[0, 1.05, 1.2, 1.0, 1.1, 5]]],
    ['a non-finite bid changes nothing', NaN, T0, 'none', [[0, 1.05, 1.2, 1.0, 1.1, 5]]],
    ['a zero bid changes nothing', 0, T0, 'none', [[0, 1.05, 1.2, 1.0, 1.1, 5]]],
    ['a negative bid changes nothing', -1, T0, 'none', [[0, 1.05, 1.2, 1.0, 1.1, 5]]],
  ] as const)('%s', (_name, bid, timestamp, outcome, expected) => {
    const bars = fresh();
    expect(applyTickToBars(bars, bid, timestamp, M15, 0)).toBe(outcome);
    const tail = bars.slice(-expected.length).map((b) => [b.time - T0, b.o, b.h, b.l, b.c, b.v]);
    expect(tail).toEqual(expected);
  });

  it('places a tick without a timestamp by the current time', () => {
    const bars = fresh();
    expect(applyTickToBars(bars, 1.5, 0, M15, T0 + M15 + 1)).toBe('opened');
    expect(bars[2].time).toBe(T0 + M15);
  });

  it('opens the bar with the first differing bid after a waiting tick', () => {
    const bars = fresh();
    applyTickToBars(bars, 1.1, T0 + M15, M15, 0);
    expect(applyTickToBars(bars, 1.12, T0 + M15 + 100, M15, 0)).toBe('opened');
    expect(bars[2]).toEqual(bar(T0 + M15, 1.1, 1.12, 1.1, 1.12, 1));
  });

  it('does nothing without bars', () => {
    const bars: Bar[] = [];
    expect(applyTickToBars(bars, 1, T0, M15, 0)).toBe('none');
    expect(bars).toEqual([]);
  });

  it('keeps W1 periods on Thursdays and D1 on UTC midnight in a half-hour zone', () => {
    const thursday = Date.UTC(1970, 0, 8);
    const w1 = [bar(thursday - 604_800_000, 1, 1, 1, 1)];
    applyTickToBars(w1, 2, Date.UTC(1970, 0, 14, 23), 604_800_000, 0);
    expect(w1[1].time).toBe(thursday);
    const d1 = [bar(Date.UTC(2025, 2, 2), 1, 1, 1, 1)];
    applyTickToBars(d1, 2, Date.UTC(2025, 2, 3, 23, 59), 86_400_000, 0);
    expect(d1[1].time).toBe(Date.UTC(2025, 2, 3));
  });
});

describe('firstBarFromTick', () => {
  it.each([
    ['a bid opens the bar of its period at that bid', 1.0855, T0 + 7, 0, bar(T0, 1.0855, 1.0855, 1.0855, 1.0855, 1)],
    ['a tick without a timestamp opens the bar of the current period', 1.0855, 0, T0 + M15 + 3, bar(T0 + M15, 1.0855, 1.0855, 1.0855, 1.0855, 1)],
    ['a zero bid opens nothing', 0, T0, 0, null],
    ['a non-finite bid opens nothing', NaN, T0, 0, null],
  ] as const)('%s', (_name, bid, timestamp, now, expected) => {
    expect(firstBarFromTick(bid, timestamp, M15, now)).toEqual(expected);
  });
});
