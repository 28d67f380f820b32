import { describe, expect, it } from 'vitest';
import type { Bar, Position, Tick } from '../session/types';
import {
  CODE_ARGUMENTS,
  DrawRecorder,
  painterMain,
  rememberedMeasures,
  replayOps,
  type ImageBook,
  type MeasureText,
} from './chartSurface';
import { DEFAULT_CHART_CONFIG, type ChartConfig } from './constants';
import { drawChart, type ChartDrawInput } from './drawChart';
import { drawPointerLayer } from './drawPointer';
import { INITIAL_VIEWPORT } from './geometry';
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
  return { ctx: ctx as unknown as CanvasRenderingContext2D, log };
}

function fakeMetrics(font: string, text: string): TextMetrics {
  const size = Number(/(\d+)px/.exec(font)?.[1] ?? 10);
  const width = text.length * size * 0.6;
  return { width, actualBoundingBoxLeft: 0, actualBoundingBoxRight: width, actualBoundingBoxAscent: size * 0.8, actualBoundingBoxDescent: size * 0.2 } as TextMetrics;
}

const measure: MeasureText = (state, text) => fakeMetrics(state.font, text);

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

function chartInput(ctx: CanvasRenderingContext2D, patch: Partial<ChartDrawInput> = {}): ChartDrawInput {
  return {
    ctx, width: 864, height: 520, bars, viewport: { ...INITIAL_VIEWPORT }, symbol: 'EURUSD', tf: 'M15', digits: 5,
    cfg: DEFAULT_CHART_CONFIG as ChartConfig, tick, studies: [], positions: [position], deals: [], now: T0 + 120 * M15,
    drawObjects: (g, layout, area) => drawObjects(g, objects, 't', objectGeometry(layout, bars, M15, 5), undefined, area),
    ...patch,
  };
}

/** What `paint` calls on a context, drawn directly and drawn through a recording played back. */
function bothWays(paint: (ctx: CanvasRenderingContext2D) => void): { direct: string[]; replayed: string[] } {
  const direct = logged();
  paint(direct.ctx);
  const recorder = new DrawRecorder(null, measure);
  paint(recorder as unknown as CanvasRenderingContext2D);
  const played = logged();
  replayOps(played.ctx, recorder.take().ops, new Map());
  return { direct: direct.log, replayed: played.log };
}

describe('drawing through a recording', () => {
  it.each([
    ['a full paint with objects, a position and the price tags', (ctx: CanvasRenderingContext2D) => void drawChart(chartInput(ctx))],
    ['the loading text', (ctx: CanvasRenderingContext2D) => void drawChart(chartInput(ctx, { bars: [] }))],
    [
      'a partial paint inside the rectangles a tick changed (texts held to where they put ink)',
      (ctx: CanvasRenderingContext2D) => {
        const before = drawChart(chartInput(logged().ctx));
        expect(before.layout).not.toBeNull();
        const area = [{ x: 840, y: 0, w: 24, h: 520 }, { x: 0, y: 200, w: 864, h: 12 }];
        paintInside(ctx, area, () => drawChart(chartInput(ctx, { area })));
      },
    ],
    [
      'the pointer layer with its tags and data window',
      (ctx: CanvasRenderingContext2D) => {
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
    const r = new DrawRecorder(null, measure);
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
    const r = new DrawRecorder(book, measure);
    r.drawImage(strip, 0, 10);
    r.drawImage(strip, 0, 20);
    r.drawImage(stranger, 0, 30);
    const { ops, images } = r.take();
    expect(images.map(([id]) => id)).toEqual([7]);
    const drawn: unknown[][] = [];
    const ctx = { drawImage: (...args: unknown[]) => drawn.push(args) } as unknown as CanvasRenderingContext2D;
    replayOps(ctx, ops, new Map([[7, strip]]));
    expect(drawn).toEqual([[strip, 0, 10], [strip, 0, 20]]);
    // The next recording starts empty.
    expect(r.take().ops.codes.length).toBe(0);
  });

  it('keeps each text once among the values, however often it is drawn', () => {
    const r = new DrawRecorder(null, measure);
    r.fillStyle = '#fff';
    for (let i = 0; i < 3; i++) r.fillText('1.10321', 10 * i, 5);
    r.fillStyle = '#fff';
    const { ops } = r.take();
    expect(ops.values).toEqual(['#fff', '1.10321']);
    const { ctx, log } = logged();
    replayOps(ctx, ops, new Map());
    expect(log).toEqual(['fillStyle=#fff', 'fillText(1.10321,0,5)', 'fillText(1.10321,10,5)', 'fillText(1.10321,20,5)', 'fillStyle=#fff']);
  });

  it('says how many arguments follow each code, as the recorder writes them', () => {
    // What reads the codes without playing them (the bench) walks them by this table.
    const r = new DrawRecorder({ numberOf: () => ({ id: 1, fresh: null }) }, measure);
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

describe('the painter worker', () => {
  /** The worker's side on a stand-in scope: what it posts, and canvases whose contexts write down their calls. */
  function painter() {
    const posted: unknown[] = [];
    const scope = { onmessage: null as ((event: { data: unknown }) => void) | null, postMessage: (m: unknown) => posted.push(m) };
    const saved = (globalThis as { self?: unknown }).self;
    (globalThis as { self?: unknown }).self = scope;
    try {
      painterMain(replayOps, 4);
    } finally {
      (globalThis as { self?: unknown }).self = saved;
    }
    const send = (data: unknown) => scope.onmessage?.({ data });
    const canvas = (failOn: string | null = null) => {
      const { ctx, log } = logged();
      const failing = new Proxy(ctx as unknown as object, {
        get(target, prop) {
          if (prop === failOn) return () => {
            throw new Error('refused');
          };
          return Reflect.get(target, prop) as unknown;
        },
      });
      const sizes: number[][] = [];
      let [width, height] = [300, 150];
      const element = {
        get width() {
          return width;
        },
        set width(v: number) {
          width = v;
          sizes.push([width, height]);
        },
        get height() {
          return height;
        },
        set height(v: number) {
          height = v;
        },
        getContext: () => failing,
        convertToBlob: () => Promise.resolve(new Blob(['png'])),
      };
      return { element, log, sizes };
    };
    return { posted, send, canvas };
  }

  const recorded = (paint: (r: DrawRecorder) => void) => {
    const r = new DrawRecorder(null, measure);
    paint(r);
    return r.take().ops;
  };

  it('plays a paint on the canvas it was handed, at the paint’s size, and answers for its picture', async () => {
    const { posted, send, canvas } = painter();
    const c = canvas();
    send({ kind: 'adopt', id: 1, canvas: c.element });
    send({ kind: 'paint', id: 1, width: 800, height: 400, ops: recorded((r) => r.fillRect(1, 2, 3, 4)), images: [] });
    send({ kind: 'paint', id: 2, width: 10, height: 10, ops: recorded((r) => r.fillRect(9, 9, 9, 9)), images: [] });
    expect(c.log).toEqual(['fillRect(1,2,3,4)']);
    expect([c.element.width, c.element.height]).toEqual([800, 400]);
    send({ kind: 'picture', id: 1, request: 5 });
    send({ kind: 'picture', id: 9, request: 6 });
    await Promise.resolve();
    expect(posted).toEqual([{ request: 6, picture: null }, { request: 5, picture: expect.any(Blob) }]);
  });

  it('plays the paints handed over together in their order, and hears the page on the port it is given', async () => {
    const { posted, send, canvas } = painter();
    const c = canvas();
    const d = canvas();
    send({ kind: 'adopt', id: 1, canvas: c.element });
    send({ kind: 'adopt', id: 2, canvas: d.element });
    const paint = (id: number, x: number) => ({ kind: 'paint', id, width: 300, height: 150, ops: recorded((r) => r.fillRect(x, 0, 1, 1)), images: [] });
    send({ kind: 'paints', paints: [paint(1, 1), paint(2, 2), paint(1, 3)] });
    expect([c.log, d.log]).toEqual([['fillRect(1,0,1,1)', 'fillRect(3,0,1,1)'], ['fillRect(2,0,1,1)']]);
    const port = { onmessage: null as ((event: { data: unknown }) => void) | null, posted: [] as unknown[], postMessage(m: unknown) { this.posted.push(m); } };
    send({ kind: 'port', port });
    port.onmessage?.({ data: paint(2, 4) });
    port.onmessage?.({ data: { kind: 'picture', id: 2, request: 7 } });
    await Promise.resolve();
    expect(d.log).toEqual(['fillRect(2,0,1,1)', 'fillRect(4,0,1,1)']);
    expect([posted, port.posted]).toEqual([[], [{ request: 7, picture: expect.any(Blob) }]]);
  });

  it('lets go of a dropped canvas at once: its pixels go, later paints pass it by, and the count leaves it out', () => {
    const { posted, send, canvas } = painter();
    const [c, d] = [canvas(), canvas()];
    send({ kind: 'adopt', id: 1, canvas: c.element });
    send({ kind: 'adopt', id: 2, canvas: d.element });
    send({ kind: 'count', request: 1 });
    send({ kind: 'drop', id: 1 });
    send({ kind: 'paint', id: 1, width: 300, height: 150, ops: recorded((r) => r.fillRect(1, 2, 3, 4)), images: [] });
    send({ kind: 'count', request: 2 });
    expect([c.element.width, c.element.height, c.log]).toEqual([0, 0, []]);
    expect(posted).toEqual([{ request: 1, held: 2 }, { request: 2, held: 1 }]);
  });

  it('starts a canvas afresh and says so when a paint fails halfway', () => {
    const { posted, send, canvas } = painter();
    const c = canvas('fillText');
    send({ kind: 'adopt', id: 3, canvas: c.element });
    const ops = recorded((r) => {
      r.save();
      r.rect(0, 0, 5, 5);
      r.clip();
      r.fillText('x', 1, 1);
      r.restore();
    });
    send({ kind: 'paint', id: 3, width: 300, height: 150, ops, images: [] });
    // The clip was left set when the text failed: the canvas was given its size again, which clears it.
    expect(c.log).toEqual(['save()', 'rect(0,0,5,5)', 'clip()']);
    expect(c.sizes).toEqual([[300, 150]]);
    expect(posted).toEqual([{ lost: 3 }]);
  });
});

describe('measures taken on the page', () => {
  it('measures a text once for the same settings, again for other settings, and starts afresh at its limit', () => {
    const asked: string[] = [];
    const remembered = rememberedMeasures((state, text) => {
      asked.push(`${state.font} ${state.textAlign} ${text}`);
      return fakeMetrics(state.font, text);
    }, 3);
    const settings = { font: '11px Arial', textAlign: 'left', textBaseline: 'middle', direction: 'ltr' } as const;
    const first = remembered(settings, '1.08345');
    expect(remembered(settings, '1.08345')).toBe(first);
    remembered({ ...settings, textAlign: 'right' }, '1.08345');
    remembered({ ...settings, font: '13px Arial' }, '1.08345');
    expect(asked).toEqual(['11px Arial left 1.08345', '11px Arial right 1.08345', '13px Arial left 1.08345']);
    // a fourth text starts afresh: the first is measured again afterwards, the fourth is not
    remembered(settings, '1.08346');
    remembered(settings, '1.08346');
    expect(remembered(settings, '1.08345').width).toBe(first.width);
    expect(asked.slice(3)).toEqual(['11px Arial left 1.08346', '11px Arial left 1.08345']);
  });
});
