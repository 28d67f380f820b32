import { describe, expect, it } from 'vitest';
import { drawObject, drawObjects, fiboLabel, makeObject, objectGeometry, parseObjects, type DrawingObject, type ObjectGeometry } from './objects';
import { recordingContext } from './recordingContext.test-util';
import type { ChartLayout } from './geometry';

// 10 px per minute from time 0; 1000 px per price unit downwards from 1.1.
const geo: ObjectGeometry = { plotW: 500, digits: 5, xAtTime: (t) => t / 6000, yAtPrice: (p) => (1.1 - p) * 1000 };
const MIN = 60_000;

describe('stored object lists', () => {
  it.each([
    ['a record', { id: 'a' }],
    ['a text', 'junk'],
    ['null', null],
    ['missing', undefined],
  ])('%s instead of a list counts as empty', (_name, value) => {
    expect(parseObjects(value)).toEqual([]);
  });

  it('keeps good entries and drops unknown kinds and non-finite or missing times and prices', () => {
    // JSON.parse turns 1e999 into Infinity, so a stored text can carry it.
    const stored = JSON.parse(`[
      {"id":"a","kind":"trend","t1":1,"p1":1.1,"t2":2,"p2":1.2},
      {"id":"b","kind":"trend","t1":1,"p1":1e999,"t2":2,"p2":1.2},
      {"id":"c","kind":"fibo","t1":1,"p1":1.1},
      {"id":"d","kind":"hline","t1":"1","p1":1.1},
      {"id":"e","kind":"circle","t1":1,"p1":1.1},
      {"id":"f","kind":"vline","t1":5,"p1":1.3},
      {"id":"g","kind":"text","t1":5,"p1":1.3,"text":"hi"},
      {"id":"h","kind":"hline","t1":5,"p1":1.3,"text":"dropped"},
      7, null, "x"
    ]`);
    expect(parseObjects(stored)).toEqual([
      { id: 'a', kind: 'trend', t1: 1, p1: 1.1, t2: 2, p2: 1.2 },
      { id: 'f', kind: 'vline', t1: 5, p1: 1.3, t2: 5, p2: 1.3 },
      { id: 'g', kind: 'text', t1: 5, p1: 1.3, t2: 5, p2: 1.3, text: 'hi' },
      { id: 'h', kind: 'hline', t1: 5, p1: 1.3, t2: 5, p2: 1.3 },
    ]);
  });

  it('gives a fresh id to an entry whose id is missing or taken, keeping the entry', () => {
    const list = parseObjects([
      { id: 'a', kind: 'hline', t1: 1, p1: 1 },
      { id: 'a', kind: 'hline', t1: 2, p1: 2 },
      { kind: 'hline', t1: 3, p1: 3 },
    ]);
    expect(list.map((o) => o.p1)).toEqual([1, 2, 3]);
    expect(new Set(list.map((o) => o.id)).size).toBe(3);
    expect(list[0].id).toBe('a');
    expect(list[1].id).toMatch(/^[0-9a-z]+$/);
  });
});

describe('drawing each kind', () => {
  const draw = (obj: DrawingObject, selected = false) => {
    const { ctx, ops } = recordingContext();
    drawObject(ctx, obj, selected, geo);
    return ops;
  };

  it.each<[string, DrawingObject, boolean, string[]]>([
    [
      'hline with its price at the right',
      { id: 'h', kind: 'hline', t1: 0, p1: 1.09, t2: 0, p2: 1.09 },
      false,
      ['text 1.09000 @440,7 #ff5252 11px Segoe UI, Arial', 'line 0,10.5-500,10.5 #ff5252 w1 dash-'],
    ],
    [
      'selected hline with its handle at x 40',
      { id: 'h', kind: 'hline', t1: 0, p1: 1.09, t2: 0, p2: 1.09 },
      true,
      ['text 1.09000 @440,7 #ff5252 11px Segoe UI, Arial', 'line 0,10.5-500,10.5 #ff5252 w2 dash-', 'rect 37,7 6x6 #fff'],
    ],
    [
      'vline down past the main area, handle at y 40 when selected',
      { id: 'v', kind: 'vline', t1: 3 * MIN, p1: 1, t2: 3 * MIN, p2: 1 },
      true,
      ['line 30.5,0-30.5,4000 #ff5252 w2 dash-', 'rect 27,37 6x6 #fff'],
    ],
    [
      'trend between its points',
      { id: 't', kind: 'trend', t1: 0, p1: 1.09, t2: 6 * MIN, p2: 1.07 },
      true,
      ['line 0,10-60,30 #ff5252 w2 dash-', 'rect -3,7 6x6 #fff', 'rect 57,27 6x6 #fff'],
    ],
    [
      'text in the larger font, no handles even when selected',
      { id: 'x', kind: 'text', t1: MIN, p1: 1.09, t2: MIN, p2: 1.09, text: '<b>note</b>' },
      true,
      ['text <b>note</b> @10,10 #e0e0e0 13px Segoe UI, Arial'],
    ],
  ])('%s', (_name, obj, selected, expected) => {
    expect(draw(obj, selected)).toEqual(expected);
  });

  it('puts Fibonacci level 0 at the end of the drag and 161.8 beyond its start', () => {
    // dragged from a low of 1.05 up to a high of 1.10
    const ops = draw({ id: 'f', kind: 'fibo', t1: 2 * MIN, p1: 1.05, t2: 8 * MIN, p2: 1.1 });
    expect(ops[0]).toBe('line 20,50-80,0 #e0b030 w1 dash4/3');
    const labels = ops.filter((o) => o.startsWith('text')).map((o) => o.split(' @')[0]);
    expect(labels).toEqual([
      'text 0.0  1.10000',
      'text 23.6  1.08820',
      'text 38.2  1.08090',
      'text 50.0  1.07500',
      'text 61.8  1.06910',
      'text 100.0  1.05000',
      'text 161.8  1.01910',
    ]);
    // every level runs from the left point to the price axis, solid
    const levels = ops.filter((o) => o.startsWith('line 20,') && o.endsWith('dash-'));
    expect(levels).toHaveLength(7);
    expect(levels[0]).toBe('line 20,0.5-500,0.5 #e0b030 w1 dash-');
    expect(levels[6]).toBe('line 20,81.5-500,81.5 #e0b030 w1 dash-');
  });

  it('labels levels with one decimal of the ratio and the price rounded half away from zero', () => {
    expect(fiboLabel(0.236, 1.005, 2)).toBe('23.6  1.00'); // 1.005 is just below the half in binary
    expect(fiboLabel(1.618, 2.675, 2)).toBe('161.8  2.67');
    expect(fiboLabel(0.5, 1.125, 2)).toBe('50.0  1.13'); // an exact half rounds away from zero
  });

  it('strokes the lines of neighbouring objects of one colour together, and ends in 1 px and the 11 px font', () => {
    const { ctx, ops, strokes } = recordingContext();
    const list = [
      makeObject('hline', 0, 1.09, undefined, 'a'),
      makeObject('vline', MIN, 1.09, undefined, 'b'),
      makeObject('text', MIN, 1.09, 'x', 'c'),
      { ...makeObject('trend', 0, 1.09, undefined, 'd'), t2: MIN, p2: 1.08 },
      { ...makeObject('fibo', 0, 1.09, undefined, 'e'), t2: MIN, p2: 1.08 },
    ];
    drawObjects(ctx, list, null, geo);
    // red hline and vline together; red trend; the gold fibo's dashed diagonal; its seven levels together
    expect(strokes()).toBe(4);
    expect(ops.filter((o) => o.startsWith('line'))).toHaveLength(2 + 1 + 1 + 7);
    expect([ctx.lineWidth, ctx.font]).toEqual([1, '11px Segoe UI, Arial']);
  });

  it('draws the list in order with only the selected one thick', () => {
    const { ctx, ops } = recordingContext();
    const a = makeObject('hline', 0, 1.09, undefined, 'a');
    const b = makeObject('hline', 0, 1.08, undefined, 'b');
    drawObjects(ctx, [a, b], 'b', geo);
    expect(ops.filter((o) => o.startsWith('line'))).toEqual([
      'line 0,10.5-500,10.5 #ff5252 w1 dash-',
      'line 0,20.5-500,20.5 #ff5252 w2 dash-',
    ]);
  });
});

describe('objects painted inside an area', () => {
  // x 300 to 320, y 100 to 120 (prices 1.0 down to 0.98), minutes 30 to 32
  const area = [{ x: 300, y: 100, w: 20, h: 20 }];
  const drawnInArea = (obj: DrawingObject) => {
    const { ctx, ops } = recordingContext();
    drawObjects(ctx, [obj], null, geo, undefined, area);
    return ops.length > 0;
  };
  const two = (kind: 'trend' | 'fibo', t1: number, p1: number, t2: number, p2: number): DrawingObject => ({ ...makeObject(kind, t1, p1), t2, p2 });

  it.each([
    ['a horizontal line across it', makeObject('hline', 0, 0.99), true],
    ['a horizontal line whose price label may reach up into it', makeObject('hline', 0, 0.965), true],
    ['a horizontal line far above', makeObject('hline', 0, 1.09), false],
    ['a vertical line through it', makeObject('vline', 31 * MIN, 1.09), true],
    ['a vertical line far left', makeObject('vline', 10 * MIN, 0.99), false],
    ['a trend line crossing it', two('trend', 0, 1.1, 60 * MIN, 0.9), true],
    ['a trend line far away', two('trend', 0, 1.1, 10 * MIN, 1.09), false],
    ['a retracement whose levels run right through it', two('fibo', 10 * MIN, 1.0, 15 * MIN, 1.02), true],
    ['a retracement above it', two('fibo', 10 * MIN, 1.09, 15 * MIN, 1.095), false],
    ['a text, left to the test of texts', makeObject('text', 0, 1.09, 'far away'), true],
  ])('%s: drawn %s', (_name, obj, drawn) => {
    expect(drawnInArea(obj)).toBe(drawn);
  });
});

describe('object geometry on another timeframe', () => {
  it('puts a point drawn on M15 at 10:45 on the H1 bar of 10:00', () => {
    const H1 = 3_600_000;
    const day = Date.UTC(2024, 2, 4);
    const bars = [8, 9, 10, 11].map((h) => ({ time: day + h * H1, o: 1, h: 1, l: 1, c: 1, v: 1 }));
    const layout: ChartLayout = { start: 0, x0: 0, barW: 10, lo: 1, hi: 2, priceH: 100, plotW: 400, plotH: 120, levels: [] };
    const g = objectGeometry(layout, bars, H1, 5);
    expect(g.xAtTime(day + 10.75 * H1)).toBe(25); // centre of bar 2
    expect(g.xAtTime(day + 13 * H1)).toBe(55); // two bars past the last one
    expect(g.yAtPrice(1.5)).toBe(50);
  });
});
