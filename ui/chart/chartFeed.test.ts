import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createChartFeed, PAGE_SIZE, pointsAfter, type FetchCandles } from './chartFeed';
import type { Bar, TickPoint } from '../session/types';

const M15 = 900_000;
const T0 = 1_765_000_800_000;

interface Call {
  symbol: string;
  tf: string;
  limit: number;
  before?: number;
  resolve: (v: Bar[]) => void;
  reject: (e: unknown) => void;
}

function fakeServer() {
  const calls: Call[] = [];
  const fetchCandles: FetchCandles = (symbol, tf, limit, before) =>
    new Promise((resolve, reject) => calls.push({ symbol, tf, limit, before, resolve, reject }));
  return { calls, fetchCandles };
}

/** Bars at T0 + k × M15 for the given k, each at price 1 + k / 1000. */
const page = (...ks: number[]) => ks.map((k) => ({ time: T0 + k * M15, o: 1, h: 1.1, l: 0.9, c: 1 + k / 1000, v: 1 }));

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('chart feed', () => {
  let server: ReturnType<typeof fakeServer>;
  let changes: string[];
  const make = () =>
    createChartFeed({ fetchCandles: server.fetchCandles, onChange: (c) => changes.push(c) });

  beforeEach(() => {
    server = fakeServer();
    changes = [];
  });
  afterEach(() => vi.useRealTimers());

  it('asks for the first page of 500 and takes its bars', async () => {
    const feed = make();
    feed.load('EURUSD', 'M15');
    expect(server.calls[0]).toMatchObject({ symbol: 'EURUSD', tf: 'M15', limit: PAGE_SIZE, before: undefined });
    server.calls[0].resolve(page(0, 1));
    await settle();
    expect(feed.bars.map((b) => b.time)).toEqual([T0, T0 + M15]);
    expect(changes).toEqual(['bars']);
  });

  it('drops a late first page of the previous symbol', async () => {
    const feed = make();
    feed.load('EURUSD', 'M15');
    feed.load('GBPUSD', 'M15');
    server.calls[0].resolve(page(0));
    await settle();
    expect(feed.bars).toEqual([]);
    server.calls[1].resolve(page(5));
    await settle();
    expect(feed.bars).toHaveLength(1);
  });

  it('shows a failed first page and tries again with growing waits, then on catch-up at once', async () => {
    vi.useFakeTimers();
    const feed = make();
    feed.load('EURUSD', 'M15');
    server.calls[0].reject(new Error('No connection to the trading server.'));
    await vi.advanceTimersByTimeAsync(0);
    expect(feed.status).toBe('Chart data could not be loaded: No connection to the trading server.');
    expect(changes).toEqual(['status']);
    await vi.advanceTimersByTimeAsync(999);
    expect(server.calls).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(server.calls).toHaveLength(2);
    server.calls[1].reject(new Error('down'));
    await vi.advanceTimersByTimeAsync(1999);
    expect(server.calls).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(server.calls).toHaveLength(3);
    server.calls[2].reject(new Error('down'));
    await vi.advanceTimersByTimeAsync(0);
    feed.catchUp(); // the stream came back: no waiting for the timer
    expect(server.calls).toHaveLength(4);
    server.calls[3].resolve(page(0, 1));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(feed.status).toBeNull();
    expect(feed.bars).toHaveLength(2);
    expect(server.calls).toHaveLength(4); // the pending retry found bars and asked nothing
  });

  it('pages back before the earliest bar, one page at a time, until nothing older comes', async () => {
    const feed = make();
    feed.load('EURUSD', 'M15');
    server.calls[0].resolve(page(10, 11));
    await settle();
    feed.loadOlder(0);
    feed.loadOlder(0); // one page at a time
    expect(server.calls).toHaveLength(2);
    expect(server.calls[1].before).toBe(T0 + 10 * M15);
    server.calls[1].resolve(page(8, 9, 10));
    await settle();
    expect(feed.bars.map((b) => (b.time - T0) / M15)).toEqual([8, 9, 10, 11]);
    feed.loadOlder(0);
    server.calls[2].resolve(page(8));
    await settle();
    expect(feed.done).toBe(true);
    feed.loadOlder(0);
    expect(server.calls).toHaveLength(3);
  });

  it('keeps paging after a failed page, trying again once the view has moved', async () => {
    const feed = make();
    feed.load('EURUSD', 'M15');
    server.calls[0].resolve(page(10));
    await settle();
    feed.loadOlder(3);
    server.calls[1].reject(new Error('timeout'));
    await settle();
    expect([feed.busy, feed.done]).toEqual([false, false]);
    feed.loadOlder(3); // the same place: no request on every redraw
    expect(server.calls).toHaveLength(2);
    feed.loadOlder(2);
    expect(server.calls).toHaveLength(3);
  });

  it('drops an older page that arrives after the symbol changed', async () => {
    const feed = make();
    feed.load('EURUSD', 'M15');
    server.calls[0].resolve(page(10));
    await settle();
    feed.loadOlder(0);
    feed.load('GBPUSD', 'M15');
    server.calls[2].resolve(page(20));
    await settle();
    server.calls[1].resolve(page(1, 2));
    await settle();
    expect(feed.bars.map((b) => (b.time - T0) / M15)).toEqual([20]);
    expect(feed.busy).toBe(false);
  });

  it('asks nothing more once disposed, and drops what was under way', async () => {
    const feed = make();
    feed.load('EURUSD', 'M15');
    server.calls[0].resolve(page(0));
    await settle();
    feed.catchUp();
    feed.dispose();
    feed.loadOlder(0);
    feed.catchUp();
    expect(server.calls).toHaveLength(2);
    server.calls[1].resolve(page(0, 1, 2));
    await settle();
    expect(feed.bars).toHaveLength(1);
  });

  it('merges the newest page in by time on catch-up', async () => {
    const feed = make();
    feed.load('EURUSD', 'M15');
    server.calls[0].resolve(page(0, 1));
    await settle();
    feed.catchUp();
    feed.catchUp(); // one at a time
    expect(server.calls).toHaveLength(2);
    expect(server.calls[1].before).toBeUndefined();
    server.calls[1].resolve(page(1, 2, 3));
    await settle();
    expect(feed.bars.map((b) => (b.time - T0) / M15)).toEqual([0, 1, 2, 3]);
  });

  // The newest page is read by the server before it answers; ticks that came in meanwhile must not be undone.
  it.each([
    ['the page is older than the ticks', page(0, 1), [1, 1.5, 0.9, 1.3]],
    ['the page holds a later bar', page(1, 2), [1, 1.1, 0.9, 1.002]],
  ])('folds ticks that came while the newest page was under way in again when %s', async (_case, reply, last) => {
    const feed = make();
    feed.load('EURUSD', 'M15');
    server.calls[0].resolve(page(0, 1));
    await settle();
    feed.catchUp();
    feed.applyTicks([{ t: T0 + M15 + 5, b: 1.5, a: 1.6 }, { t: T0 + M15 + 6, b: 1.3, a: 1.4 }], M15, 0);
    server.calls[1].resolve(reply);
    await settle();
    const newest = feed.bars[feed.bars.length - 1];
    expect([newest.o, newest.h, newest.l, newest.c]).toEqual(last);
    // Once merged, later pages take over as before.
    feed.catchUp();
    server.calls[2].resolve(page(1, 2, 3));
    await settle();
    expect(feed.bars.map((b) => b.c)).toEqual([1, 1.001, 1.002, 1.003]);
  });

  describe('an empty first page (a symbol without history yet)', () => {
    const loadEmpty = async () => {
      const feed = make();
      feed.load('EURUSD', 'M15');
      server.calls[0].resolve([]);
      await settle();
      return feed;
    };

    it('is no failure: the feed is ready with no bars, no status text and nothing older to ask for', async () => {
      const feed = await loadEmpty();
      expect([feed.ready, feed.bars, feed.status, feed.done]).toEqual([true, [], null, true]);
      expect(changes).toEqual(['bars']);
      feed.loadOlder(0);
      feed.applyTicks([{ t: T0 + 10, b: 1.2, a: 1.3 }], M15, 0);
      feed.loadOlder(0);
      expect(server.calls).toHaveLength(1);
    });

    it('lets ticks build the bars: the first opens at its bid, later ones go on as on loaded bars', async () => {
      const feed = await loadEmpty();
      const points: TickPoint[] = [
        { t: T0 + 10, b: 1.2, a: 1.3 },
        { t: T0 + 20, b: 1.15, a: 1.3 },
        { t: T0 + M15 + 1, b: 1.25, a: 1.3 },
      ];
      expect(feed.applyTicks(points.slice(0, 1), M15, 0)).toBe('opened');
      expect(feed.applyTicks(points.slice(1), M15, 0)).toBe('opened');
      expect(feed.bars.map((b) => [(b.time - T0) / M15, b.o, b.h, b.l, b.c, b.v])).toEqual([
        [0, 1.2, 1.2, 1.15, 1.15, 2],
        [1, 1.15, 1.25, 1.15, 1.25, 1],
      ]);
    });

    it('keeps the bars ticks built when the first page asked again (catch-up) comes back', async () => {
      const feed = await loadEmpty();
      feed.catchUp();
      expect(server.calls).toHaveLength(2);
      feed.applyTicks([{ t: T0 + M15 + 1, b: 1.25, a: 1.3 }], M15, 0);
      server.calls[1].resolve(page(0));
      await settle();
      expect(feed.bars.map((b) => [(b.time - T0) / M15, b.c])).toEqual([[0, 1], [1, 1.25]]);
      expect(feed.done).toBe(false);
    });

    it.each([
      ['before the first page comes', (call: Call) => void call],
      ['while the first page keeps failing', (call: Call) => call.reject(new Error('down'))],
    ])('differs from no first page: ticks build nothing %s', async (_case, answer) => {
      const feed = make();
      feed.load('EURUSD', 'M15');
      answer(server.calls[0]);
      await settle();
      expect(feed.ready).toBe(false);
      expect(feed.applyTicks([{ t: T0 + 10, b: 1.2, a: 1.3 }], M15, 0)).toBe('none');
      expect(feed.bars).toEqual([]);
    });
  });

  it('folds ticks into the bars and reports the strongest outcome', async () => {
    const feed = make();
    feed.load('EURUSD', 'M15');
    server.calls[0].resolve(page(0));
    await settle();
    const points: TickPoint[] = [
      { t: T0 + 10, b: 1.2, a: 1.3 },
      { t: T0 + M15 + 1, b: 1.25, a: 1.3 },
      { t: T0 + M15 + 2, b: 1.22, a: 1.3 },
    ];
    expect(feed.applyTicks(points, M15, 0)).toBe('opened');
    expect(feed.bars.map((b) => [b.o, b.h, b.l, b.c, b.v])).toEqual([
      [1, 1.2, 0.9, 1.2, 2],
      [1.2, 1.25, 1.2, 1.22, 2],
    ]);
  });
});

describe('pointsAfter', () => {
  const a: TickPoint = { t: 1, b: 1, a: 1 };
  const b: TickPoint = { t: 2, b: 2, a: 2 };
  const c: TickPoint = { t: 3, b: 3, a: 3 };
  it.each([
    ['after the seen point', [a, b, c], b, [c]],
    ['nothing new', [a, b, c], c, []],
    ['all when nothing was seen', [a, b], null, [a, b]],
    ['by time when the seen point fell out', [b, c], { ...a }, [b, c]],
    ['nothing without a list', undefined, a, []],
  ] as const)('%s', (_name, list, seen, expected) => {
    expect(pointsAfter(list as TickPoint[] | undefined, seen)).toEqual(expected);
  });
});
