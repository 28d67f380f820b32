import { describe, expect, it } from 'vitest';
import type { DrawingContext } from '../session/drawingContext';
import type { Bar, Position, Tick } from '../session/types';
import { DEFAULT_CHART_CONFIG, type ChartConfig } from './constants';
import { CODE_ARGUMENTS } from './drawCalls';
import { drawChart, type ChartDrawInput } from './drawChart';
import { replayOps } from './drawPlayer';
import { drawPointerLayer } from './drawPointer';
import { DrawRecorder, type PageCanvas } from './drawRecorder';
import { INITIAL_VIEWPORT } from './geometry';
import type { ImageBook } from './imageBook';
import { paintInside } from './liveRepaint';
import { drawObjects, makeObject, objectGeometry, type DrawingObject } from './objects';

/** A context that writes down every call and every setting, with the settings it holds when asked. */
function logged() {
  const log: string[] = [];
  const state: Record<string, unknown> = { font: '10px sans-serif', textAlign: 'start', textBaseline: 'alphabetic', direction: 'inherit' };
  const ctx = new Proxy(state, {
    get(target, prop: string) {
      if (prop in target) return target[prop];
      if (prop === 'measureText') return (text: string) => fakeMetrics(String(target.font), text);
      if (prop === 'getTransform') return () => ({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });
      return (...args: unknown[]) => log.push(`${prop}(${args.map((a) => (Array.isArray(a) ? `[${a}]` : String(a))).join(',')})`);
    },
    set(target, prop: string, value) {
      target[prop] = value;
      // A method put over the context's own for a while (a partial paint's text filter) is no drawing.
      if (typeof value !== 'function') log.push(`${prop}=${String(value)}`);
      return true;
    },
  });
  return { ctx: ctx as unknown as DrawingContext, log };
}

function fakeMetrics(font: string, text: string): TextMetrics {
  const size = Number(/(\d+)px/.exec(font)?.[1] ?? 10);
  const width = text.length * size * 0.6;
  return { width, actualBoundingBoxLeft: 0, actualBoundingBoxRight: width, actualBoundingBoxAscent: size * 0.8, actualBoundingBoxDescent: size * 0.2 } as TextMetrics;
}

/** A page canvas that measures by the font's size and takes every font and colour as written. */
const page: PageCanvas = { measure: (settings, text) => fakeMetrics(settings.font, text), canonical: (_setting, value) => value };

const M15 = 900_000;
const T0 = Date.UTC(2025, 2, 3, 6, 0);
const bars: Bar[] = Array.from({ length: 120 }, (_, k) => {
  const o = 1.1 + (k % 7) / 1000;
  const c = 1.1 + ((k + 3) % 7) / 1000;
  return { time: T0 + k * M15, o, h: Math.max(o, c) + 0.0005, l: Math.min(o, c) - 0.0005, c, v: 10 + (k % 5) };
});
const tick: Tick = { symbol: 'EURUSD', bid: 1.10321, ask: 1.10335, timestamp: T0 };
const position: Position = {
  id: '1a2b-3c4d-5e6f', symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status: 'OPEN', lots: 0.1, open_price: 1.101,
  open_time: '2025-03-03 06:00:00Z', current_price: 1.102, sl: 1.099, tp: 1.106, swap: 0, pnl: 12.5,
};
const objects: DrawingObject[] = [
  makeObject('hline', T0 + 40 * M15, 1.103, undefined, 'h'),
  { ...makeObject('trend', T0 + 20 * M15, 1.101, undefined, 't'), t2: T0 + 60 * M15, p2: 1.105 },
  { ...makeObject('fibo', T0 + 70 * M15, 1.1, undefined, 'f'), t2: T0 + 90 * M15, p2: 1.106 },
  makeObject('text', T0 + 100 * M15, 1.104, 'note', 'x'),
];

function chartInput(ctx: DrawingContext, patch: Partial<ChartDrawInput> = {}): ChartDrawInput {
  return {
    ctx, width: 864, height: 520, bars, viewport: { ...INITIAL_VIEWPORT }, symbol: 'EURUSD', tf: 'M15', digits: 5,
    cfg: DEFAULT_CHART_CONFIG as ChartConfig, tick, studies: [], positions: [position], deals: [], now: T0 + 120 * M15,
    drawObjects: (g, layout, area) => drawObjects(g, objects, 't', objectGeometry(layout, bars, M15, 5), undefined, area),
    ...patch,
  };
}

/** What `paint` calls on a context, drawn directly and drawn through a recording played back. */
function bothWays(paint: (ctx: DrawingContext) => void): { direct: string[]; replayed: string[] } {
  const direct = logged();
  paint(direct.ctx);
  const recorder = new DrawRecorder(null, page);
  paint(recorder);
  const played = logged();
  replayOps(played.ctx, recorder.take().ops, new Map());
  return { direct: direct.log, replayed: played.log };
}

describe('drawing through a recording', () => {
  it.each([
    ['a full paint with objects, a position and the price tags', (ctx: DrawingContext) => void drawChart(chartInput(ctx))],
    ['the loading text', (ctx: DrawingContext) => void drawChart(chartInput(ctx, { bars: [] }))],
    [
      'a partial paint inside the rectangles a tick changed (texts held to where they put ink)',
      (ctx: DrawingContext) => {
        const before = drawChart(chartInput(logged().ctx));
        expect(before.layout).not.toBeNull();
        const area = [{ x: 840, y: 0, w: 24, h: 520 }, { x: 0, y: 200, w: 864, h: 12 }];
        paintInside(ctx, area, () => drawChart(chartInput(ctx, { area })));
      },
    ],
    [
      'the pointer layer with its tags and data window',
      (ctx: DrawingContext) => {
        const r = drawChart(chartInput(logged().ctx));
        drawPointerLayer({ ctx, width: 864, height: 520, layout: r.layout, bars, tfMs: M15, digits: 5, cfg: DEFAULT_CHART_CONFIG, studies: [], view: r.view, pointer: { x: 400, y: 200 }, measure: null });
      },
    ],
  ])('plays %s as drawn', (_name, paint) => {
    const { direct, replayed } = bothWays(paint);
    expect(direct.length).toBeGreaterThan(5);
    expect(replayed).toEqual(direct);
  });

  it('answers the settings it was given, as save and restore leave them', () => {
    const r = new DrawRecorder(null, page);
    r.font = '11px Arial';
    r.textAlign = 'right';
    r.setLineDash([3, 3]);
    r.setTransform(2, 0, 0, 2, 0, 0);
    r.save();
    r.font = '20px Arial';
    r.textAlign = 'center';
    r.setLineDash([]);
    r.setTransform(1, 0, 0, 1, 0, 0);
    expect([r.font, r.textAlign, r.getLineDash(), r.getTransform().a, r.measureText('abcd').width]).toEqual(['20px Arial', 'center', [], 1, 48]);
    r.restore();
    expect([r.font, r.textAlign, r.getLineDash(), r.getTransform().a, r.measureText('abcd').width]).toEqual(['11px Arial', 'right', [3, 3], 2, 26.4]);
    // A canvas given a new size starts from its defaults, and so does the recording's copy.
    r.resetState();
    expect([r.font, r.textAlign, r.getLineDash(), r.getTransform().a]).toEqual(['10px sans-serif', 'start', [], 1]);
  });

  it('forgets the settings of calls it dropped, which the canvas never played', () => {
    const r = new DrawRecorder(null, page);
    r.font = '11px Arial';
    r.save();
    r.setLineDash([3, 3]);
    r.take();
    // A paint begun and dropped: what it set stays as the canvas holds it, its save included.
    r.font = '20px Arial';
    r.textAlign = 'center';
    r.setTransform(2, 0, 0, 2, 0, 0);
    r.save();
    r.discard();
    expect([r.font, r.textAlign, r.getLineDash(), r.getTransform().a]).toEqual(['11px Arial', 'start', [3, 3], 1]);
    expect(r.take().ops.codes).toEqual([]);
    // A setting the dropped calls made is made again, since the canvas never got it; the restore takes the
    // canvas's own save.
    const { ctx, log } = logged();
    r.restore();
    r.font = '20px Arial';
    replayOps(ctx, r.take().ops, new Map());
    expect(log).toEqual(['restore()', 'font=20px Arial']);
    expect([r.font, r.getLineDash()]).toEqual(['20px Arial', []]);
  });

  it('sends a picture once, and leaves out one it cannot send', () => {
    const sent = new Set<number>();
    const strip = { width: 4, height: 1 } as unknown as CanvasImageSource;
    const stranger = {} as CanvasImageSource;
    const book: ImageBook = {
      numberOf(image) {
        if (image !== strip) return null;
        const fresh = sent.has(7) ? null : ({ width: 4, height: 1, data: new Uint8ClampedArray(16) } as unknown as ImageData);
        sent.add(7);
        return { id: 7, fresh };
      },
    };
    const r = new DrawRecorder(book, page);
    r.drawImage(strip, 0, 10);
    r.drawImage(strip, 0, 20);
    r.drawImage(stranger, 0, 30);
    const { ops, images } = r.take();
    expect(images.map(([id]) => id)).toEqual([7]);
    const drawn: unknown[][] = [];
    const ctx = { drawImage: (...args: unknown[]) => drawn.push(args) } as unknown as DrawingContext;
    replayOps(ctx, ops, new Map([[7, strip]]));
    expect(drawn).toEqual([[strip, 0, 10], [strip, 0, 20]]);
    // The next recording starts empty.
    expect(r.take().ops.codes.length).toBe(0);
  });

  it('keeps each text once among the values, however often it is drawn', () => {
    const r = new DrawRecorder(null, page);
    r.fillStyle = '#fff';
    for (let i = 0; i < 3; i++) r.fillText('1.10321', 10 * i, 5);
    r.fillStyle = '#fff';
    const { ops } = r.take();
    expect(ops.values).toEqual(['#fff', '1.10321']);
    const { ctx, log } = logged();
    replayOps(ctx, ops, new Map());
    expect(log).toEqual(['fillStyle=#fff', 'fillText(1.10321,0,5)', 'fillText(1.10321,10,5)', 'fillText(1.10321,20,5)', 'fillStyle=#fff']);
  });

  it('keeps the solid dash once among the values, and answers it as a list of its own', () => {
    const r = new DrawRecorder(null, page);
    r.setLineDash([6, 4]);
    r.setLineDash([]);
    r.setLineDash([]);
    const solid = r.getLineDash();
    solid.push(3);
    expect(r.getLineDash()).toEqual([]);
    const { ops } = r.take();
    expect(ops.values).toEqual([[6, 4], []]);
    const { ctx, log } = logged();
    replayOps(ctx, ops, new Map());
    expect(log).toEqual(['setLineDash([6,4])', 'setLineDash([])', 'setLineDash([])']);
  });

  it('says how many arguments follow each code, as the recorder writes them', () => {
    // What reads the codes without playing them (the bench) walks them by this table.
    const r = new DrawRecorder({ numberOf: () => ({ id: 1, fresh: null }) }, page);
    const calls: [string, (r: DrawRecorder) => void][] = [
      ['save', (x) => x.save()], ['restore', (x) => x.restore()], ['beginPath', (x) => x.beginPath()],
      ['closePath', (x) => x.closePath()], ['fill', (x) => x.fill()], ['stroke', (x) => x.stroke()], ['clip', (x) => x.clip()],
      ['moveTo', (x) => x.moveTo(1, 2)], ['lineTo', (x) => x.lineTo(1, 2)], ['rect', (x) => x.rect(1, 2, 3, 4)],
      ['fillRect', (x) => x.fillRect(1, 2, 3, 4)], ['strokeRect', (x) => x.strokeRect(1, 2, 3, 4)],
      ['clearRect', (x) => x.clearRect(1, 2, 3, 4)], ['setTransform', (x) => x.setTransform(1, 0, 0, 1, 0, 0)],
      ['arc', (x) => x.arc(1, 2, 3, 0, 1)], ['fillText', (x) => x.fillText('a', 1, 2)], ['fillText squeezed', (x) => x.fillText('a', 1, 2, 9)],
      ['setLineDash', (x) => x.setLineDash([1])], ['drawImage', (x) => x.drawImage({} as CanvasImageSource, 1, 2)],
      ['a setting to a text', (x) => (x.font = '9px a')], ['a setting to a number', (x) => (x.lineWidth = 2)],
    ];
    for (const [, call] of calls) call(r);
    const { codes } = r.take().ops;
    const seen: number[] = [];
    for (let i = 0; i < codes.length; i += 1 + CODE_ARGUMENTS[codes[i]]) seen.push(codes[i]);
    expect(seen).toEqual(calls.map((_, code) => code));
    expect(CODE_ARGUMENTS).toHaveLength(calls.length);
  });

  it('stops at a code it does not know instead of reading arguments as calls', () => {
    const { ctx, log } = logged();
    replayOps(ctx, { codes: [2, 99, 2, 2], values: [] }, new Map());
    expect(log).toEqual(['beginPath()']);
  });
});

describe("the recording's copy of the drawing state", () => {
  /** A page canvas that refuses fonts without a size and writes colours in lower case. */
  const strict: PageCanvas = {
    measure: page.measure,
    canonical: (setting, value) => (setting === 'font' ? (/\dpx/.test(value) ? value : null) : value.toLowerCase()),
  };

  it.each<[string, (r: DrawRecorder) => void, Record<string, unknown>, string[]]>([
    ['an odd dash list, doubled', (r) => r.setLineDash([4, 2, 1]), { dash: [4, 2, 1, 4, 2, 1] }, ['setLineDash([4,2,1,4,2,1])']],
    ['a dash list with a negative length, ignored', (r) => r.setLineDash([4, -2]), { dash: [3, 3] }, []],
    ['a dash list with an infinite length, ignored', (r) => r.setLineDash([4, Infinity]), { dash: [3, 3] }, []],
    ['a line width of 0, ignored', (r) => (r.lineWidth = 0), { lineWidth: 2 }, []],
    ['a negative line width, ignored', (r) => (r.lineWidth = -1), { lineWidth: 2 }, []],
    ['a line width that is no number, ignored', (r) => (r.lineWidth = NaN), { lineWidth: 2 }, []],
    ['an alpha above 1, ignored', (r) => (r.globalAlpha = 1.5), { globalAlpha: 0.5 }, []],
    ['an alpha below 0, ignored', (r) => (r.globalAlpha = -0.1), { globalAlpha: 0.5 }, []],
    ['an alpha of 0, kept', (r) => (r.globalAlpha = 0), { globalAlpha: 0 }, ['globalAlpha=0']],
    ['a transform with an infinite entry, ignored', (r) => r.setTransform(1, 0, 0, Infinity, 0, 0), { a: 2 }, []],
    ['an alignment no canvas knows, ignored', (r) => (r.textAlign = 'middle' as CanvasTextAlign), { textAlign: 'right' }, []],
    ['a font the canvas refuses, ignored', (r) => (r.font = 'Arial'), { font: '12px Arial' }, []],
    ['a colour, as the canvas writes it', (r) => (r.fillStyle = '#ABCDEF'), { fillStyle: '#abcdef' }, ['fillStyle=#abcdef']],
  ])('%s', (_name, change, expected, played) => {
    const r = new DrawRecorder(null, strict);
    r.setLineDash([3, 3]);
    r.lineWidth = 2;
    r.globalAlpha = 0.5;
    r.setTransform(2, 0, 0, 2, 0, 0);
    r.textAlign = 'right';
    r.font = '12px Arial';
    r.take();
    change(r);
    const state: Record<string, unknown> = {
      dash: r.getLineDash(), lineWidth: r.lineWidth, globalAlpha: r.globalAlpha, a: r.getTransform().a,
      textAlign: r.textAlign, font: r.font, fillStyle: r.fillStyle,
    };
    expect(Object.fromEntries(Object.keys(expected).map((k) => [k, state[k]]))).toEqual(expected);
    // What the canvas would ignore is not recorded at all.
    const { ctx, log } = logged();
    replayOps(ctx, r.take().ops, new Map());
    expect(log).toEqual(played);
  });
});
