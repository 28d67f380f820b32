import { describe, expect, it } from 'vitest';
import type { StudyResult } from '../indicators/types';
import type { HistoryDeal, Position, Tick, Bar } from '../session/types';
import { DEFAULT_CHART_CONFIG, type ChartConfig } from './constants';
import { chartColors, drawChart, positionLineText, tradeLevelRows, type ChartDrawInput } from './drawChart';
import { drawPointerLayer } from './drawPointer';
import { INITIAL_VIEWPORT } from './geometry';
import { drawObjects, makeObject, objectGeometry, type DrawingObject } from './objects';

process.env.TZ = 'Asia/Kolkata';

/** A context that records every call and every style set, as text lines. */
function recorder() {
  const ops: string[] = [];
  const state: Record<string, unknown> = { font: '', fillStyle: '', strokeStyle: '', lineWidth: 1, globalAlpha: 1 };
  const ctx = new Proxy(state, {
    get(target, prop: string) {
      if (prop in target) return target[prop];
      if (prop === 'measureText') return (text: string) => ({ width: text.length * 6 });
      return (...args: unknown[]) => {
        const shown = args.map((a) => (typeof a === 'number' ? Math.round(a * 100) / 100 : Array.isArray(a) ? `[${a}]` : a));
        if (prop === 'fillText') ops.push(`fillText ${shown[0]} @${shown[1]},${shown[2]} ${target.fillStyle}`);
        else if (prop === 'stroke' || prop === 'fill') ops.push(`${prop} ${prop === 'stroke' ? target.strokeStyle : target.fillStyle}`);
        else if (prop === 'fillRect') ops.push(`fillRect(${shown.join(',')}) ${target.fillStyle}`);
        else ops.push(`${prop}(${shown.join(',')})`);
      };
    },
    set(target, prop: string, value) {
      target[prop] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, ops };
}

const M15 = 900_000;
const T0 = Date.UTC(2025, 2, 3, 6, 0);
function makeBars(n: number, price = 1.1): Bar[] {
  return Array.from({ length: n }, (_, k) => {
    const o = price + (k % 7) / 1000;
    const c = price + ((k + 3) % 7) / 1000;
    return { time: T0 + k * M15, o, h: Math.max(o, c) + 0.0005, l: Math.min(o, c) - 0.0005, c, v: 10 + (k % 5) };
  });
}

const tick: Tick = { symbol: 'EURUSD', bid: 1.10321, ask: 1.10335, timestamp: T0 };

function input(patch: Partial<ChartDrawInput> = {}): ChartDrawInput & { ops: string[] } {
  const { ctx, ops } = recorder();
  return {
    ctx,
    ops,
    width: 864,
    height: 520,
    bars: makeBars(200),
    viewport: { ...INITIAL_VIEWPORT },
    symbol: 'EURUSD',
    tf: 'M15',
    digits: 5,
    cfg: DEFAULT_CHART_CONFIG as ChartConfig,
    tick,
    studies: [],
    positions: [],
    deals: [],
    now: Date.UTC(2025, 2, 5, 0, 12, 55),
    ...patch,
  };
}

const study = (title: string, overlay: boolean, bars: readonly Bar[]): StudyResult => ({
  kind: 'indicator',
  title,
  overlay,
  inputs: [],
  times: bars.map((b) => b.time),
  plots: [{ title: 'v', values: bars.map((b) => b.c), color: '#123456', linewidth: 1, style: 'line' }],
  hlines: [],
  shapes: [],
  alerts: [],
  trades: [],
  summary: null,
  warnings: [],
});

const position = (patch: Partial<Position>): Position => ({
  id: '1a2b-3c4d-5e6f',
  symbol: 'eurusd',
  side: 'BUY',
  type: 'MARKET',
  status: 'OPEN',
  lots: 0.1,
  open_price: 1.101,
  open_time: '2025-03-03 06:00:00Z',
  current_price: 1.102,
  sl: 0,
  tp: 0,
  swap: 0,
  pnl: 12.5,
  ...patch,
});

const indexOf = (ops: string[], part: string, from = 0) => ops.findIndex((op, i) => i >= from && op.includes(part));

describe('drawChart', () => {
  it('writes the loading text without bars, and a failure text when there is one', () => {
    const a = input({ bars: [] });
    const r = drawChart(a);
    expect(r.layout).toBeNull();
    expect(a.ops).toContain('fillText Loading chart… @392,260 #d0d0d0');
    const b = input({ bars: [], statusText: 'Chart data could not be loaded: timeout' });
    drawChart(b);
    expect(b.ops.some((op) => op.startsWith('fillText Chart data could not be loaded: timeout'))).toBe(true);
  });

  it('shows the empty plot, no loading text, once a first page came back without bars', () => {
    const a = input({ bars: [], loaded: true });
    const r = drawChart(a);
    expect(r).toEqual({ layout: null, view: null, wantsOlder: false });
    expect(a.ops.filter((op) => op.startsWith('fillText'))).toEqual([]);
    expect(a.ops).toContain('moveTo(800.5,0)');
    expect(a.ops).toContain('lineTo(800.5,500)');
    const b = input({ bars: [], loaded: true, statusText: 'Chart data could not be loaded: timeout' });
    drawChart(b);
    expect(b.ops.some((op) => op.startsWith('fillText Chart data could not be loaded: timeout'))).toBe(true);
  });

  it('paints in order: background, grid, time labels, axis border, prices, volumes, studies, objects, deals, levels, tags', () => {
    const bars = makeBars(200);
    const deal: HistoryDeal = {
      id: 'd1', symbol: 'EURUSD', side: 'BUY', lots: 0.1, open_time: '2025-03-04T12:00:00Z', close_time: '2025-03-04T18:00:00Z',
      open_price: 1.101, close_price: 1.103, sl: 0, tp: 0, commission: 0, swap: 0, pnl: 20, comment: '',
    };
    let objectsAt = -1;
    const a = input({
      bars,
      studies: [study('MA(20)', true, bars), study('RSI(14)', false, bars)],
      positions: [position({})],
      deals: [deal],
      cfg: { ...DEFAULT_CHART_CONFIG, history: true },
      drawObjects: () => {
        objectsAt = a.ops.length;
        a.ops.push('objects');
      },
    });
    drawChart(a);
    const { ops } = a;
    const steps = [
      indexOf(ops, 'fillRect(0,0,864,520)'),
      indexOf(ops, 'setLineDash([3,3])'),
      ops.findIndex((op) => /^fillText \d\d:\d\d @[\d.]+,514 /.test(op)),
      indexOf(ops, 'moveTo(800.5,0)'),
      indexOf(ops, 'stroke #00c853'),
      indexOf(ops, ') #00c853', indexOf(ops, ') #e53935', indexOf(ops, 'stroke #e53935'))), // volumes after the bear bodies
      indexOf(ops, 'fillText MA(20)'),
      indexOf(ops, 'fillText RSI(14)'),
      objectsAt,
      indexOf(ops, 'fill #2f7bf5'), // the deal's entry arrow
      indexOf(ops, 'fillText #1A2B3C4D buy 0.10  +12.50'),
      indexOf(ops, 'fillText 1.10335'), // ask tag
      indexOf(ops, 'fillText 1.10321'), // bid tag
      indexOf(ops, 'fillText 02:05 @805,'), // countdown under it, by the server time handed in
    ];
    expect(steps.every((step) => step >= 0)).toBe(true);
    for (let i = 1; i < steps.length; i++) expect(steps[i]).toBeGreaterThan(steps[i - 1]);
  });

  it('keeps the first time label whole at the left edge and leaves the others 22 px left of their bars', () => {
    const a = input();
    drawChart(a);
    const labels = a.ops.filter((op) => /^fillText \d\d:\d\d @[\d.]+,514 /.test(op)).map((op) => Number(op.split('@')[1].split(',')[0]));
    expect(labels.length).toBeGreaterThan(3);
    // 200 bars of 8 px fill the plot: the first visible bar's centre lies 4.5 px from the left edge.
    expect(labels[0]).toBe(2);
    expect(labels[1] - labels[0]).toBeGreaterThan(90 - 22);
    for (const x of labels.slice(1)) expect((x + 22 - 0.5) % 8).toBeCloseTo(4, 5);
  });

  it('strokes bars and candles per colour, not per bar', () => {
    for (const type of ['candles', 'bars'] as const) {
      const counts = [100, 800].map((n) => {
        const a = input({ bars: makeBars(n), cfg: { ...DEFAULT_CHART_CONFIG, type, volumes: false, grid: false } });
        drawChart(a);
        return a.ops.filter((op) => op.startsWith('stroke') || op.startsWith('fill ')).length;
      });
      expect(counts[1]).toBe(counts[0]);
    }
  });

  it('fills bodies and volume columns that can meet (slots under 2 px) as one shape per colour, others one by one', () => {
    // A pixel-wide column on a 1.5 px slot meets its neighbour inside a pixel: filled one by one, that pixel
    // would be covered in part twice and show a lighter seam.
    const columnOps = (barW: number) => {
      const a = input({ bars: makeBars(800), viewport: { ...INITIAL_VIEWPORT, barW } });
      drawChart(a);
      const args = (op: string) => op.slice(op.indexOf('(') + 1, op.indexOf(')')).split(',').map(Number);
      // A column: inside the plot and a few pixels wide (the clips are rectangles too).
      const isColumn = (op: string) => args(op)[0] < 800 && args(op)[2] < 5;
      const colours = ['#00c853', '#e53935'];
      return {
        shapes: a.ops.filter((op) => colours.some((c) => op === `fill ${c}`)),
        rects: a.ops.filter((op) => op.startsWith('rect(') && isColumn(op)).length,
        oneByOne: a.ops.filter((op) => op.startsWith('fillRect(') && isColumn(op) && colours.some((c) => op.endsWith(` ${c}`))).length,
      };
    };
    for (const barW of [1.5, 1.9]) {
      const { shapes, rects, oneByOne } = columnOps(barW);
      // Bull bodies, bear bodies, volumes.
      expect(shapes).toEqual(['fill #00c853', 'fill #e53935', 'fill #00c853']);
      expect(rects).toBeGreaterThan(2 * 300);
      expect(oneByOne).toBe(0);
    }
    for (const barW of [2, 5.75]) {
      const { shapes, rects, oneByOne } = columnOps(barW);
      expect(shapes).toEqual([]);
      expect(rects).toBe(0);
      expect(oneByOne).toBeGreaterThan(2 * 100);
    }
  });

  it('places three bars against the right margin and wants older bars near the oldest', () => {
    const r = drawChart(input({ bars: makeBars(3) }));
    expect(r.layout).toMatchObject({ start: 0, plotW: 800, plotH: 500 });
    expect(r.layout!.x0).toBe(800 - 80 - 3 * 8);
    expect(r.wantsOlder).toBe(true);
    expect(drawChart(input({ bars: makeBars(500) })).wantsOlder).toBe(false);
  });

  it('leaves the quote out of the range and draws no tags when scrolled back', () => {
    const far: Tick = { ...tick, bid: 2, ask: 2.1 };
    const live = input({ tick: far });
    const back = input({ tick: far, viewport: { ...INITIAL_VIEWPORT, offset: 1 } });
    const lr = drawChart(live);
    const br = drawChart(back);
    expect(lr.layout!.hi).toBeGreaterThan(2);
    expect(br.layout!.hi).toBeLessThan(1.2);
    expect(back.ops.some((op) => op.startsWith('fillText 2.00000'))).toBe(false);
    expect(back.ops.some((op) => op.startsWith('fillText 02:05'))).toBe(false);
  });

  it('draws four sub-windows of five non-overlay studies', () => {
    const bars = makeBars(200);
    const a = input({ bars, studies: ['A', 'B', 'C', 'D', 'E'].map((t) => study(t, false, bars)) });
    drawChart(a);
    const legends = ['A', 'B', 'C', 'D', 'E'].filter((t) => a.ops.some((op) => op.startsWith(`fillText ${t} @6,`)));
    expect(legends).toEqual(['A', 'B', 'C', 'D']);
    // each 14 % of 500 = 70 px, stacked from the main height 220 down
    expect(a.ops.some((op) => op.startsWith('fillText A @6,234'))).toBe(true);
    expect(a.ops.some((op) => op.startsWith('fillText D @6,444'))).toBe(true);
  });

  it('labels positions and orders and hands out SL and TP handles', () => {
    const a = input({
      positions: [
        position({ pnl: 0, sl: 1.099, tp: 1.105 }),
        position({ id: 'ffff-0000-1111', side: 'SELL', pnl: -3.2 }),
        position({ id: 'aaaa-bbbb', side: 'SELL', type: 'LIMIT', status: 'PENDING', lots: 0.2 }),
        position({ id: 'other', symbol: 'GBPUSD' }),
      ],
      dragged: { id: '1a2b-3c4d-5e6f', kind: 'tp', price: 1.106 },
    });
    const r = drawChart(a);
    const texts = a.ops.filter((op) => op.startsWith('fillText #')).map((op) => op.slice(9, op.indexOf(' @')));
    // The dragged TP is drawn last, on top of every other line and label.
    expect(texts).toEqual([
      '#1A2B3C4D buy 0.10  +0.00',
      '#1A2B3C4D sl 1.09900',
      '#FFFF0000 sell 0.10  -3.20',
      '#AAAABBBB sell limit 0.20',
      '#1A2B3C4D tp 1.10600',
    ]);
    expect(r.layout!.levels.map((l) => [l.kind, l.pos.id])).toEqual([
      ['sl', '1a2b-3c4d-5e6f'],
      ['tp', '1a2b-3c4d-5e6f'],
    ]);
  });

  it('writes a label that the header or the one-click panel would hide where they leave it readable', () => {
    const { hi, lo, priceH } = drawChart(input()).layout!;
    const priceAt = (y: number) => hi - (y / priceH) * (hi - lo);
    const header = { x: 8, y: 4, w: 257.5, h: 14 };
    const panel = { x: 8, y: 22, w: 248, h: 38 };
    const positions = [position({ tp: priceAt(40), sl: priceAt(300) })];
    const at = (ops: string[], kind: string) => ops.find((op) => op.startsWith(`fillText #1A2B3C4D ${kind}`))?.split(' @')[1];
    const plain = input({ positions });
    drawChart(plain);
    expect([at(plain.ops, 'tp'), at(plain.ops, 'sl')]).toEqual(['8,36 #fff', '8,296 #fff']);
    // Under the panel the TP goes right of it on its own line's rows; the SL, under nothing, stays.
    const covered = input({ positions, covered: [header, panel] });
    drawChart(covered);
    expect([at(covered.ops, 'tp'), at(covered.ops, 'sl')]).toEqual(['263,36 #fff', '8,296 #fff']);
    const tpText = `#1A2B3C4D tp ${priceAt(40).toFixed(5)}`;
    expect(covered.ops).toContain(`fillRect(259,26,${tpText.length * 6 + 8},13) #00c853`);
  });

  describe('levels and tags outside the visible price range', () => {
    // 864 x 520 with volumes: plot 500 high, price area 430 (the volume band below it, 70 px).
    const drawn = (patch: Partial<ChartDrawInput>) => {
      const a = input(patch);
      const r = drawChart(a);
      const { lo, hi, priceH } = r.layout!;
      return { ops: a.ops, layout: r.layout!, lo, hi, priceH };
    };
    const labels = (ops: string[]) => ops.filter((op) => op.startsWith('fillText #')).map((op) => op.slice(9, op.indexOf(' @')));

    it.each([
      ['a TP above the range', { tp: 5 }, ['#1A2B3C4D buy 0.10  +12.50'], []],
      ['an SL below the range', { sl: 0.5 }, ['#1A2B3C4D buy 0.10  +12.50'], []],
      ['an open price below the range, its SL inside', { open_price: 0.9, sl: 1.1 }, ['#1A2B3C4D sl 1.10000'], ['sl']],
      ['both inside', { sl: 1.099, tp: 1.105 }, ['#1A2B3C4D buy 0.10  +12.50', '#1A2B3C4D sl 1.09900', '#1A2B3C4D tp 1.10500'], ['sl', 'tp']],
    ])('%s: only the lines inside are drawn and can be grabbed', (_case, patch, shown, handles) => {
      const { ops, layout } = drawn({ positions: [position(patch)] });
      expect(labels(ops)).toEqual(shown);
      expect(layout.levels.map((l) => l.kind)).toEqual(handles);
      for (const handle of layout.levels) expect(handle.y).toBeGreaterThanOrEqual(0);
    });

    it('clips the levels to the price area, above the volume band', () => {
      const { ops, priceH } = drawn({ positions: [position({ sl: 1.099 })] });
      const clip = indexOf(ops, `rect(0,0,800,${priceH})`);
      expect(clip).toBeGreaterThan(0);
      expect(indexOf(ops, 'fillText #1A2B3C4D sl')).toBeGreaterThan(clip);
    });

    it('draws a dragged line only while the pointer keeps it in the price area', () => {
      const inside = drawn({ positions: [position({})], dragged: { id: '1a2b-3c4d-5e6f', kind: 'sl', price: 1.1 } });
      expect(labels(inside.ops)).toContain('#1A2B3C4D sl 1.10000');
      const below = drawn({ positions: [position({})], dragged: { id: '1a2b-3c4d-5e6f', kind: 'sl', price: 0.5 } });
      expect(labels(below.ops)).toEqual(['#1A2B3C4D buy 0.10  +12.50']);
    });

    it.each([
      ['a bid and ask moved above the view by a vertical shift', -2, false],
      ['a bid and ask moved below the view by a vertical shift', 2, false],
      ['the live view', 0, true],
    ])('%s (vShift %d): tags drawn %s', (_case, vShift, shown) => {
      const { ops, priceH } = drawn({ viewport: { ...INITIAL_VIEWPORT, vShift } });
      const tags = ops.filter((op) => /^fillText 1\.103(21|35) /.test(op));
      expect(tags.length > 0).toBe(shown);
      for (const op of tags) expect(Number(op.split('@')[1].split(',')[1].split(' ')[0])).toBeLessThanOrEqual(priceH);
    });

    it('keeps the bid tag with its countdown whole inside the price area when the bid is 5 px above its bottom', () => {
      const cfg = { ...DEFAULT_CHART_CONFIG, countdown: true };
      const { layout, priceH } = drawn({ cfg });
      const bidY = ((layout.hi - tick.bid) / (layout.hi - layout.lo)) * priceH;
      // A vertical shift moves every price down by vShift x priceH px.
      const vShift = (priceH - 5 - bidY) / priceH;
      const a = input({ cfg, viewport: { ...INITIAL_VIEWPORT, vShift } });
      drawChart(a);
      const box = a.ops.filter((op) => op.startsWith('fillRect(801,')).pop()!;
      const [, top, , height] = box.slice(9, box.indexOf(')')).split(',').map(Number);
      expect(height).toBe(32);
      expect(top + height).toBeCloseTo(priceH, 6);
      expect(a.ops).toContain(`moveTo(0,${Math.round((priceH - 5) * 100) / 100})`);
    });
  });

  it('skips a deal closed before the first visible bar and draws one that reaches into the view', () => {
    const bars = makeBars(500);
    const firstVisible = bars[500 - 90].time;
    const iso = (t: number) => new Date(t).toISOString();
    const deal = (open: number, close: number): HistoryDeal => ({
      id: 'x', symbol: 'EURUSD', side: 'SELL', lots: 1, open_time: iso(open), close_time: iso(close),
      open_price: 1.1, close_price: 1.101, sl: 0, tp: 0, commission: 0, swap: 0, pnl: 0, comment: '',
    });
    const cfg = { ...DEFAULT_CHART_CONFIG, history: true };
    const early = input({ bars, cfg, deals: [deal(bars[10].time, firstVisible - M15)] });
    drawChart(early);
    expect(early.ops.some((op) => op === 'fill #ef5350')).toBe(false);
    const across = input({ bars, cfg, deals: [deal(bars[10].time, firstVisible + 5 * M15)] });
    const r = drawChart(across);
    expect(r.layout!.start).toBe(410);
    const line = across.ops.find((op) => op.startsWith('moveTo(') && Number(op.slice(7).split(',')[0]) < 0);
    expect(line).toBeDefined();
  });
});

/**
 * A context that records what reaches the canvas as pieces with their extent: each stroked segment (a dashed
 * line as its dashes, counted from where the line begins), each filled rectangle, each text.
 */
function pieceRecorder() {
  const pieces: { text: string; x0: number; y0: number; x1: number; y1: number }[] = [];
  let path: ([number, number] | [number, number, number, number])[][] = [];
  let dash: number[] = [];
  const state: Record<string, unknown> = { font: '', fillStyle: '', strokeStyle: '', lineWidth: 1, globalAlpha: 1 };
  const r = (v: number) => Math.round(v * 1000) / 1000;
  const add = (kind: string, x0: number, y0: number, x1: number, y1: number, style: unknown, pad: number) =>
    pieces.push({
      text: `${kind} ${r(x0)},${r(y0)} ${r(x1)},${r(y1)} ${String(style)} a${String(state.globalAlpha)} w${String(state.lineWidth)}`,
      x0: Math.min(x0, x1) - pad,
      y0: Math.min(y0, y1) - pad,
      x1: Math.max(x0, x1) + pad,
      y1: Math.max(y0, y1) + pad,
    });
  const segment = (ax: number, ay: number, bx: number, by: number) => {
    const pad = Number(state.lineWidth) / 2 + 1;
    if (dash.length === 0) return add('line', ax, ay, bx, by, state.strokeStyle, pad);
    const length = Math.hypot(bx - ax, by - ay);
    for (let at = 0, i = 0; at < length; at += dash[i % dash.length], i++) {
      if (i % 2 === 1) continue;
      const end = Math.min(length, at + dash[i % dash.length]);
      const p = (t: number) => [ax + ((bx - ax) * t) / length, ay + ((by - ay) * t) / length] as const;
      add('dash', ...p(at), ...p(end), state.strokeStyle, pad);
    }
  };
  const ctx = new Proxy(state, {
    get(target, prop: string) {
      if (prop in target) return target[prop];
      switch (prop) {
        case 'beginPath':
          return () => (path = []);
        case 'moveTo':
          return (x: number, y: number) => path.push([[x, y]]);
        case 'lineTo':
          return (x: number, y: number) => path[path.length - 1]?.push([x, y]);
        case 'rect':
          return (x: number, y: number, w: number, h: number) => path.push([[x, y, w, h]]);
        case 'setLineDash':
          return (d: number[]) => (dash = d);
        case 'stroke':
          return () => {
            for (const sub of path) for (let i = 1; i < sub.length; i++) segment(sub[i - 1][0], sub[i - 1][1], sub[i][0], sub[i][1]);
          };
        case 'fill':
          return () => {
            for (const [rect] of path) if (rect.length === 4) add('box', rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3], state.fillStyle, 1);
          };
        case 'fillRect':
          return (x: number, y: number, w: number, h: number) => add('box', x, y, x + w, y + h, state.fillStyle, 1);
        case 'fillText':
          return (text: string, x: number, y: number) => pieces.push({ text: `text ${text} ${r(x)},${r(y)}`, x0: x, y0: y, x1: x, y1: y });
        case 'measureText':
          return (text: string) => ({ width: text.length * 6 });
        default:
          return () => undefined;
      }
    },
    set(target, prop: string, value) {
      target[prop] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, pieces };
}

describe('drawChart inside an area', () => {
  const bars = makeBars(200);
  const W = 864;
  const H = 520;
  const areas = [
    ['the newest bars\' columns', { x: 700, y: 0, w: 30, h: H }],
    ['a row of the price tags', { x: 0, y: 150, w: W, h: 24 }],
    ['a row through the volumes', { x: 0, y: 380, w: W, h: 10 }],
    ['a corner', { x: 13, y: 7, w: 9, h: 9 }],
    ['a sliver through the edges of bodies and ticks', { x: 647, y: 0, w: 2, h: H }],
  ] as const;
  type Area = (typeof areas)[number][1];
  const configs = [
    ['candles with separators', { ...DEFAULT_CHART_CONFIG, separators: true }],
    ['bars', { ...DEFAULT_CHART_CONFIG, type: 'bars' }],
    ['a line without the grid', { ...DEFAULT_CHART_CONFIG, type: 'line', grid: false }],
  ] as const;
  const at = (k: number) => bars[k].time;
  const objects: DrawingObject[] = [
    makeObject('hline', at(0), 1.102),
    makeObject('vline', at(190), 1.1),
    { ...makeObject('trend', at(120), 1.099), t2: at(195), p2: 1.104 },
    { ...makeObject('fibo', at(150), 1.098, undefined, 'sel'), t2: at(180), p2: 1.105 },
    makeObject('text', at(185), 1.103, 'note'),
  ];
  const paint = (cfg: ChartConfig, area: readonly Area[] | null) => {
    const { ctx, pieces } = pieceRecorder();
    drawChart({
      ...input({ bars, cfg, studies: [study('MA(20)', true, bars)] }),
      ctx,
      width: W,
      height: H,
      area,
      drawObjects: (g, layout, part) => drawObjects(g, objects, 'sel', objectGeometry(layout, bars, M15, 5), undefined, part),
    });
    return pieces;
  };
  const inside = (area: readonly Area[]) => (p: { x0: number; y0: number; x1: number; y1: number }) =>
    area.some((a) => p.x1 >= a.x && p.x0 <= a.x + a.w && p.y1 >= a.y && p.y0 <= a.y + a.h);

  describe.each(configs)('%s', (_config, cfg) => {
    const check = (area: readonly Area[]) => {
      const whole = paint(cfg as ChartConfig, null);
      const part = paint(cfg as ChartConfig, area);
      const there = (list: typeof whole) => list.filter(inside(area)).map((p) => p.text).sort();
      expect(there(part)).toEqual(there(whole));
      expect(part.length).toBeLessThan(whole.length);
    };
    it.each(areas)('draws in %s what the whole chart draws there, and less elsewhere', (_name, area) => check([area]));
    it('draws in several parts at once what the whole chart draws there', () => check(areas.map(([, area]) => area)));
  });
});

describe('chartColors', () => {
  it('follows each colours record, with the defaults where a record lacks a colour or holds a wrong one', () => {
    const first: ChartConfig = { ...DEFAULT_CHART_CONFIG, colors: { ...DEFAULT_CHART_CONFIG.colors, bg: '#112233' } };
    expect(chartColors(first).bg).toBe('#112233');
    const edited: ChartConfig = { ...first, colors: { ...first.colors, bg: '#445566', up: 'red' } };
    expect(chartColors(edited)).toMatchObject({ bg: '#445566', up: DEFAULT_CHART_CONFIG.colors.up });
    expect(chartColors(first).bg).toBe('#112233');
    // A configuration stored before it had colours.
    const stored = { ...DEFAULT_CHART_CONFIG, colors: undefined } as unknown as ChartConfig;
    expect(chartColors(stored)).toEqual(DEFAULT_CHART_CONFIG.colors);
  });
});

describe('positionLineText', () => {
  it.each([
    [{}, false, true, '#1A2B3C4D buy 0.10  +12.50'],
    [{ pnl: -0 }, false, true, '#1A2B3C4D buy 0.10  +0.00'],
    [{ pnl: 1.005 }, false, true, '#1A2B3C4D buy 0.10  +1.00'], // 1.005 is just below in binary
    [{}, false, false, '#1A2B3C4D buy 0.10'],
    [{ type: 'STOP', lots: 2.675 }, true, true, '#1A2B3C4D buy stop 2.67'],
  ])('%j', (patch, pending, pl, text) => expect(positionLineText(position(patch), pending, pl)).toBe(text));
});

describe('tradeLevelRows', () => {
  it("measures an open position's words and its profit apart, and sizes its label by both", () => {
    const asked: string[] = [];
    const width = (text: string) => (asked.push(text), text.length * 6);
    const positions = [position({}), position({ id: 'aaaabbbb', status: 'PENDING', type: 'LIMIT', open_price: 1.1 }), position({ sl: 1.099 })];
    const rows = tradeLevelRows(
      { cfg: DEFAULT_CHART_CONFIG, digits: 5, symbol: 'EURUSD', positions, dragged: null },
      { lo: 1.09, hi: 1.11, priceH: 400, plotW: 700 },
      width,
      [],
    );
    expect(rows.map((r) => [r.text, r.profitAt, r.label?.w])).toEqual([
      ['#1A2B3C4D buy 0.10  +12.50', 18, 26 * 6 + 8],
      ['#AAAABBBB buy limit 0.10', undefined, 24 * 6 + 8],
      ['#1A2B3C4D buy 0.10  +12.50', 18, 26 * 6 + 8],
      ['#1A2B3C4D sl 1.09900', undefined, 20 * 6 + 8],
    ]);
    expect(asked).toEqual(['#1A2B3C4D buy 0.10', '  +12.50', '#AAAABBBB buy limit 0.10', '#1A2B3C4D buy 0.10', '  +12.50', '#1A2B3C4D sl 1.09900']);
  });

  it.each([
    ['other lots', { lots: 0.2 }, '#77 buy 0.20  +12.50'],
    ['the other side', { side: 'SELL' }, '#77 sell 0.10  +12.50'],
    ['a pending order', { status: 'PENDING', type: 'STOP' }, '#77 buy stop 0.10'],
  ])("words a position's label anew for %s under the same id", (_name, patch, text) => {
    const rowsOf = (p: Position) =>
      tradeLevelRows({ cfg: DEFAULT_CHART_CONFIG, digits: 5, symbol: 'EURUSD', positions: [p], dragged: null }, { lo: 1.09, hi: 1.11, priceH: 400, plotW: 700 }, (t) => t.length * 6, []);
    expect(rowsOf(position({ id: '77' }))[0].text).toBe('#77 buy 0.10  +12.50');
    expect(rowsOf(position({ id: '77', ...patch }))[0].text).toBe(text);
  });
});

describe('drawPointerLayer', () => {
  it('draws the crosshair with price and time tags, and a data window kept inside the plot', () => {
    const a = input();
    const r = drawChart(a);
    const { ctx, ops } = recorder();
    drawPointerLayer({
      ctx,
      width: 864,
      height: 520,
      layout: r.layout,
      bars: a.bars,
      tfMs: M15,
      digits: 5,
      cfg: { ...DEFAULT_CHART_CONFIG, dataWindow: true },
      studies: [],
      view: r.view,
      pointer: { x: 700, y: 470 },
    });
    expect(ops[0]).toBe('clearRect(0,0,864,520)');
    expect(ops).toContain('stroke rgb(104,104,104)');
    expect(ops.some((op) => op.startsWith('fillText Date'))).toBe(true);
    const dataBox = ops.filter((op) => op.startsWith('fillRect(')).pop()!;
    const [left, top, w, h] = dataBox.slice(9, dataBox.indexOf(')')).split(',').map(Number);
    expect(left + w).toBeCloseTo(700 - 16, 6); // no room at the right: left of the crosshair
    expect(top + h).toBeCloseTo(500 - 2, 6); // no room below: ends 2 px above the time axis
  });

  it('draws nothing but the clearing without a pointer or inside the axes', () => {
    const a = input();
    const r = drawChart(a);
    for (const pointer of [null, { x: 820, y: 100 }]) {
      const { ctx, ops } = recorder();
      drawPointerLayer({ ctx, width: 864, height: 520, layout: r.layout, bars: a.bars, tfMs: M15, digits: 5, cfg: DEFAULT_CHART_CONFIG, studies: [], view: r.view, pointer });
      expect(ops).toEqual(['clearRect(0,0,864,520)']);
    }
  });
});
