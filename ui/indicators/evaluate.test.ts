import { beforeEach, describe, expect, it } from 'vitest';
import type { Bar } from '../session/types';
import {
  DEFAULT_INDICATORS,
  evaluateIndicator,
  fieldDefaults,
  forgetIndicatorView,
  indicatorCache,
  mergeParams,
} from './evaluate';
import { findIndicator } from './registry';
import type { IndicatorInstance } from './types';

const T0 = Date.UTC(2024, 4, 6, 12, 0);

function bars(count: number, from = 0): Bar[] {
  return Array.from({ length: count }, (_v, k) => {
    const i = k + from;
    const c = 1.1 + i * 0.001;
    return { time: T0 + i * 60_000, o: c - 0.0005, h: c + 0.001, l: c - 0.001, c, v: 10 + i };
  });
}

const ma = (params: Record<string, unknown>, key = 'k1'): IndicatorInstance => ({ key, id: 'ma', params });

beforeEach(() => indicatorCache.clear());

describe('evaluateIndicator', () => {
  it('builds a study result from the definition', () => {
    const list = bars(25);
    const res = evaluateIndicator({ key: 'r', id: 'rsi', params: {} }, list)!;
    expect(res).toMatchObject({
      kind: 'indicator',
      title: 'RSI(14)',
      overlay: false,
      inputs: [],
      shapes: [],
      alerts: [],
      trades: [],
      summary: null,
      warnings: [],
    });
    expect(res.times).toEqual(list.map((b) => b.time));
    expect(res.hlines.map((l) => l.price)).toEqual([70, 30]);
    expect(res.plots[0].values).toHaveLength(25);
  });

  it.each([
    ['an id the registry lacks', { key: 'x', id: 'nope', params: {} }, bars(5)],
    ['an empty bar list', { key: 'x', id: 'ma', params: {} }, []],
  ])('yields nothing for %s and leaves the cache alone', (_name, inst, list) => {
    expect(evaluateIndicator(inst, list)).toBeUndefined();
    expect(indicatorCache.size).toBe(0);
  });

  it('evaluates a stored instance holding only a period with the other defaults', () => {
    const res = evaluateIndicator(ma({ period: 50 }), bars(60))!;
    expect(res.title).toBe('MA(50)');
    expect(res.plots[0].color).toBe('#f5a623');
    expect(res.plots[0].values.findIndex((v) => v !== null)).toBe(49);
  });

  it('keeps keys the definition lacks in the merged parameters', () => {
    const def = findIndicator('ma')!;
    expect(mergeParams(def, { period: 5, extra: 'x' })).toEqual({ ...fieldDefaults(def), period: 5, extra: 'x' });
  });

  it.each([null, 'abc', '', Infinity, -Infinity, NaN, '1e400', { n: 1 }])(
    'falls back to the default for a stored number field holding %j',
    (bad) => {
      const res = evaluateIndicator(ma({ period: bad }), bars(30))!;
      expect(res.title).toBe('MA(20)');
      expect(res.plots[0].values[19]).not.toBeNull();
    },
  );

  it('signs the entry with the bar count, the end times, the last bar and the merged parameters', () => {
    const list = bars(3);
    evaluateIndicator(ma({ period: 2, extra: 1 }), list);
    const last = list[2];
    expect(indicatorCache.get('k1')!.sig).toBe(
      `3|${T0}|${last.time}|${last.o}|${last.h}|${last.l}|${last.c}|${last.v}|` +
        '{"period":2,"shift":0,"method":"SMA","price":"close","color":"#f5a623","extra":1}',
    );
  });
});

describe('the result cache', () => {
  const base = bars(40);
  const params = { period: 5, shift: 0, method: 'SMA', price: 'close', color: '#f5a623' };

  it('returns the very same result for the same instance over the same bars', () => {
    const inst = ma(params);
    const first = evaluateIndicator(inst, base);
    expect(evaluateIndicator(inst, base)).toBe(first);
    expect(evaluateIndicator(ma({ ...params }), [...base])).toBe(first);
  });

  it.each<[string, () => [IndicatorInstance, Bar[]]]>([
    ['the last close changes', () => [ma(params), [...base.slice(0, -1), { ...base[39], c: base[39].c + 0.0001 }]]],
    ['the last volume changes', () => [ma(params), [...base.slice(0, -1), { ...base[39], v: base[39].v + 1 }]]],
    ['a bar is appended', () => [ma(params), [...base, ...bars(1, 40)]]],
    ['older bars are put in front', () => [ma(params), [...bars(5, -5), ...base]]],
    ['a parameter changes', () => [ma({ ...params, period: 6 }), base]],
    ['a parameter is added', () => [ma({ ...params, extra: true }), base]],
  ])('computes afresh when %s', (_name, change) => {
    const first = evaluateIndicator(ma(params), base)!;
    const [inst, list] = change();
    const next = evaluateIndicator(inst, list)!;
    expect(next).not.toBe(first);
    expect(next.times).toHaveLength(list.length);
    expect(evaluateIndicator(inst, list)).toBe(next);
  });

  it('sees parameters and last bars changed in place', () => {
    const own = { ...params };
    const list = bars(40);
    const first = evaluateIndicator(ma(own), list)!;
    own.period = 7;
    const second = evaluateIndicator(ma(own), list)!;
    expect(second).not.toBe(first);
    expect(second.title).toBe('MA(7)');
    list[39].c += 0.01;
    const third = evaluateIndicator(ma(own), list)!;
    expect(third).not.toBe(second);
    expect(third.plots[0].values[39]).toBeCloseTo(second.plots[0].values[39]! + 0.01 / 7, 12);
  });

  it('keeps one entry per instance key', () => {
    const a = evaluateIndicator(ma(params, 'a'), base);
    const b = evaluateIndicator(ma(params, 'b'), base);
    expect(a).not.toBe(b);
    expect(evaluateIndicator(ma(params, 'a'), base)).toBe(a);
    expect([...indicatorCache.keys()]).toEqual(['a', 'b']);
  });

  it('recomputes when one key alternates between two bar lists', () => {
    const other = bars(30);
    const a = evaluateIndicator(ma(params), base)!;
    const b = evaluateIndicator(ma(params), other)!;
    expect(b.times).toHaveLength(30);
    expect(evaluateIndicator(ma(params), base)).not.toBe(a);
  });

  it('does not hand one indicator the result of another with the same parameters', () => {
    const ao = evaluateIndicator({ key: 'x', id: 'ao', params: {} }, base)!;
    const ac = evaluateIndicator({ key: 'x', id: 'ac', params: {} }, base)!;
    expect(ao.title).toBe('AO');
    expect(ac.title).toBe('AC');
  });

  it('lets results of different instances over the same bars share nothing that one could spoil', () => {
    const a = evaluateIndicator(ma(params, 'a'), base)!;
    const snapshot = [...a.plots[0].values];
    evaluateIndicator({ key: 'b', id: 'bands', params: {} }, base);
    evaluateIndicator({ key: 'c', id: 'stoch', params: {} }, base);
    expect(a.plots[0].values).toEqual(snapshot);
  });
});

describe('defaults', () => {
  it('starts with one Moving Average with its field defaults', () => {
    expect(DEFAULT_INDICATORS).toEqual([
      { key: 'ma-default', id: 'ma', params: { period: 20, shift: 0, method: 'SMA', price: 'close', color: '#f5a623' } },
    ]);
    expect(DEFAULT_INDICATORS[0].params).toEqual(fieldDefaults(findIndicator('ma')!));
  });

  it('lists the field defaults in field order', () => {
    expect(Object.keys(fieldDefaults(findIndicator('envelopes')!))).toEqual([
      'period', 'dev', 'shift', 'method', 'price', 'color', 'color2',
    ]);
  });
});

describe('per-view cache', () => {
  it('keeps one entry per view, so two charts of other bars do not recompute each other out', () => {
    const a = bars(60);
    const b = bars(80, 500);
    const inst = ma({ period: 5 });
    const ra = evaluateIndicator(inst, a, 'view-a');
    const rb = evaluateIndicator(inst, b, 'view-b');
    expect(evaluateIndicator(inst, a, 'view-a')).toBe(ra);
    expect(evaluateIndicator(inst, b, 'view-b')).toBe(rb);
    expect(ra).not.toBe(rb);
  });

  it('forgets the entries of a view that left the screen, and only those', () => {
    const list = bars(30);
    evaluateIndicator(ma({}), list, 'v1');
    evaluateIndicator(ma({}), list, 'v10');
    evaluateIndicator(ma({}), list);
    forgetIndicatorView('v1');
    expect(indicatorCache.size).toBe(2);
  });
});

describe('a tick on the forming bar', () => {
  // Irregular prices, so that running sums carry rounding residues a shortcut would not reproduce.
  function wobbly(count: number): Bar[] {
    return Array.from({ length: count }, (_v, i) => {
      const c = 1.005 + ((i * 7919) % 113) * 0.00137 + (i % 3 === 0 ? 2.675 - 2.67 : 0);
      return { time: T0 + i * 60_000, o: c - 0.0003, h: c + 0.0011, l: c - 0.0009, c, v: 10 + (i % 17) };
    });
  }

  const changes: [string, (b: Bar) => void][] = [
    ['the close rises to a new high', (b) => { b.c = b.h + 0.00105; b.h = b.c; }],
    ['the close falls to a new low', (b) => { b.c = b.l - 2.675; b.l = b.c; }],
    ['the close moves inside the range', (b) => { b.c = b.l + 0.0001; }],
    ['only the volume grows', (b) => { b.v += 1; }],
  ];
  const cases = ['SMA', 'EMA', 'SMMA', 'LWMA'].flatMap((method) =>
    ['close', 'open', 'high', 'low', 'median', 'typical', 'weighted'].flatMap((price) =>
      [0, 3, -3, -500, 1.5].flatMap((shift) =>
        changes.map(([change, apply]) => ({ method, price, shift, change, apply })),
      ),
    ),
  );

  it.each(cases)('gives a full evaluation\'s numbers: $method of $price, shift $shift, when $change', ({ method, price, shift, apply }) => {
    const params = { period: 20, shift, method, price, color: '#f5a623' };
    // Long enough that the simple average's newest value is worked out over the list's tail.
    const list = wobbly(700);
    const before = evaluateIndicator(ma(params), list)!;
    const kept = before.plots[0].values.slice();
    apply(list[699]);
    const after = evaluateIndicator(ma(params), list)!;
    const full = evaluateIndicator(ma(params, 'fresh'), list.map((b) => ({ ...b })))!;
    expect(after.plots).toEqual(full.plots);
    expect(after.title).toBe(full.title);
    expect(after.times).toEqual(full.times);
    // The painted result is compared with the next one: it must keep its own numbers.
    expect(before.plots[0].values).toEqual(kept);
    expect(evaluateIndicator(ma(params), list)).toBe(after);
  });

  it.each<[string, (list: Bar[]) => Bar[]]>([
    ['a bar is appended in place', (list) => {
      list.push({ ...list[list.length - 1], time: list[list.length - 1].time + 60_000 });
      return list;
    }],
    ['the list is loaded again with an older bar changed as well', (list) =>
      list.map((b, i) => (i === 5 || i === list.length - 1 ? { ...b, c: b.c + 0.5 } : b))],
  ])('evaluates in full when %s', (_name, change) => {
    const params = { period: 5, shift: 0, method: 'SMA', price: 'close', color: '#f5a623' };
    const first = wobbly(40);
    evaluateIndicator(ma(params), first);
    const list = change(first);
    const after = evaluateIndicator(ma(params), list)!;
    const full = evaluateIndicator(ma(params, 'fresh'), list.map((b) => ({ ...b })))!;
    expect(after.plots).toEqual(full.plots);
  });

  it('keeps the result of an average moved later: the forming bar\'s value lies beyond its end', () => {
    const params = { period: 5, shift: 2, method: 'SMA', price: 'close', color: '#f5a623' };
    const list = wobbly(40);
    const before = evaluateIndicator(ma(params), list)!;
    list[39].c += 0.01;
    expect(evaluateIndicator(ma(params), list)).toBe(before);
  });
});
