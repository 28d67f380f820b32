import { describe, expect, it } from 'vitest';
import type { Bar } from '../session/types';
import { evaluateIndicator } from './evaluate';
import { makeLevel, makePlot } from './fields';
import {
  PLOT_PALETTE,
  drawLegend,
  drawMarker,
  drawOverlays,
  drawPlot,
  drawSubWindow,
  overlayRange,
  plotColor,
  timeIndex,
} from './render';
import type { Plot, PlotView, Shape, StrategyTrade, StudyResult } from './types';

const FONT = '11px Segoe UI, Arial';

type Call = [string, ...unknown[]];

/** A 2D context that records every call and property write, and keeps a save/restore stack of its state. */
class RecordingContext {
  calls: Call[] = [];
  private state = { fillStyle: '#000', strokeStyle: '#000', lineWidth: 1, font: FONT, dash: [] as number[] };
  private stack: (typeof this.state)[] = [];
  depth = 0;
  maxDepth = 0;

  get fillStyle() {
    return this.state.fillStyle;
  }
  set fillStyle(v: string) {
    this.state.fillStyle = v;
    this.calls.push(['fillStyle', v]);
  }
  get strokeStyle() {
    return this.state.strokeStyle;
  }
  set strokeStyle(v: string) {
    this.state.strokeStyle = v;
    this.calls.push(['strokeStyle', v]);
  }
  get lineWidth() {
    return this.state.lineWidth;
  }
  set lineWidth(v: number) {
    this.state.lineWidth = v;
    this.calls.push(['lineWidth', v]);
  }
  get font() {
    return this.state.font;
  }
  set font(v: string) {
    this.state.font = v;
    this.calls.push(['font', v]);
  }
  setLineDash(d: number[]) {
    this.state.dash = [...d];
    this.calls.push(['setLineDash', [...d]]);
  }
  getLineDash() {
    return [...this.state.dash];
  }
  save() {
    this.stack.push({ ...this.state, dash: [...this.state.dash] });
    this.depth++;
    this.maxDepth = Math.max(this.maxDepth, this.depth);
    this.calls.push(['save']);
  }
  restore() {
    const s = this.stack.pop();
    if (s) this.state = s;
    this.depth--;
    this.calls.push(['restore']);
  }
  /** Text widths: 6 px per character. */
  measureText(text: string) {
    return { width: text.length * 6 };
  }
  constructor() {
    for (const name of ['beginPath', 'moveTo', 'lineTo', 'stroke', 'fill', 'fillRect', 'arc', 'rect', 'clip', 'closePath', 'fillText']) {
      (this as unknown as Record<string, (...a: unknown[]) => void>)[name] = (...args: unknown[]) => {
        this.calls.push([name, ...args]);
      };
    }
  }
  get ctx() {
    return this as unknown as CanvasRenderingContext2D;
  }
  named(name: string) {
    return this.calls.filter((c) => c[0] === name).map((c) => c.slice(1));
  }
  /** Each stroked path as its points and the stroke colour and dash in force. */
  strokes() {
    const out: { points: number[][]; color: unknown; dash: unknown; width: unknown }[] = [];
    let points: number[][] = [];
    let color: unknown = this.state.strokeStyle;
    let dash: unknown = [];
    let width: unknown = 1;
    for (const [name, ...a] of this.calls) {
      if (name === 'beginPath') points = [];
      else if (name === 'moveTo' || name === 'lineTo') points.push(a as number[]);
      else if (name === 'strokeStyle') color = a[0];
      else if (name === 'setLineDash') dash = a[0];
      else if (name === 'lineWidth') width = a[0];
      else if (name === 'stroke') out.push({ points, color, dash, width });
    }
    return out;
  }
}

const T0 = Date.UTC(2024, 0, 3, 10, 0);
const time = (i: number) => T0 + i * 60_000;
const barAt = (i: number, h = 2, l = 1): Bar => ({ time: time(i), o: 1, h, l, c: 1.5, v: 1 });

/** Visible bars 0..n−1, centres 10 px apart from x 5, bar width 10. */
function viewOf(n: number, from = 0): PlotView {
  return { slice: Array.from({ length: n }, (_v, i) => barAt(i + from)), xAt: (i) => 5 + i * 10, plotW: 400, axisW: 64, barW: 10 };
}

function result(over: Partial<StudyResult> & { plots: Plot[] }, times = over.plots[0]?.values.map((_v, i) => time(i)) ?? []): StudyResult {
  return {
    kind: 'indicator',
    title: 'T',
    overlay: true,
    inputs: [],
    times,
    hlines: [],
    shapes: [],
    alerts: [],
    trades: [],
    summary: null,
    warnings: [],
    ...over,
  };
}

const yOf = (p: number) => 100 - p * 10;

describe('colours and lookups', () => {
  it.each([
    ['#abcdef', 0, '#abcdef'],
    ['red', 0, '#2962FF'],
    ['', 1, '#FF9800'],
    [undefined, 2, '#9C27B0'],
    [null, 7, '#FF9800'],
  ])('plotColor(%j, %s) is %s', (color, index, expected) => {
    expect(plotColor(color, index)).toBe(expected);
  });

  // Ascending lists are searched, others mapped: both give the later index of a time that occurs twice.
  it.each([
    ['ascending', [0, 1, 1, 2], [[1, 2], [0, 0], [2, 3], [5, undefined], [-1, undefined], [1.5, undefined]]],
    ['ascending, one entry', [4], [[4, 0], [3, undefined], [5, undefined]]],
    ['empty', [], [[0, undefined]]],
    ['in no order', [3, 1, 3, 0], [[3, 2], [1, 1], [0, 3], [2, undefined]]],
    ['with an entry that is no number', [0, 'x', 2], [[0, 0], [2, 2], [1, undefined]]],
    ['with a gap (NaN)', [0, NaN, 2], [[0, 0], [2, 2], [1, undefined]]],
  ] as [string, unknown[], [number, number | undefined][]][])('looks times up in a list %s', (_name, offsets, cases) => {
    const times = offsets.map((k) => (typeof k === 'number' && Number.isFinite(k) ? time(k) : k)) as number[];
    const lookup = timeIndex(result({ plots: [] }, times));
    for (const [k, index] of cases) expect(lookup.get(time(k))).toBe(index);
  });

  it('reuses the lookup of a times list and builds it afresh once the list grew', () => {
    const times = [time(0), time(1)];
    const first = timeIndex(result({ plots: [] }, times));
    expect(timeIndex(result({ plots: [] }, times))).toBe(first);
    times.push(time(2));
    expect(timeIndex(result({ plots: [] }, times)).get(time(2))).toBe(2);
  });
});

describe('overlayRange', () => {
  it('takes the finite plot values of overlays at the visible bars only', () => {
    const view = viewOf(3, 1); // bars 1..3
    const results = [
      result({ plots: [makePlot('a', [100, 5, null, 7, -50], '#1'), makePlot('b', [0, 6, Infinity, NaN, 0], '#2')] }),
      result({ overlay: false, plots: [makePlot('c', [0, -99, 99, 0, 0], '#3')] }),
      result({ plots: [makePlot('d', [4.5], '#4')] }, [time(2)]),
      result({ plots: [makePlot('e', [1000], '#5')], hlines: [makeLevel(-1000)] }, [time(9)]),
    ];
    expect(overlayRange(results, view)).toEqual([4.5, 7]);
  });

  it('is [+Infinity, -Infinity] without any value', () => {
    expect(overlayRange([], viewOf(3))).toEqual([Infinity, -Infinity]);
    expect(overlayRange([result({ plots: [makePlot('a', [null, null, null], '#1')] })], viewOf(3))).toEqual([
      Infinity,
      -Infinity,
    ]);
  });
});

describe('drawPlot', () => {
  it('breaks a line at missing values and at bars the result lacks, colouring each segment by its right end', () => {
    const rec = new RecordingContext();
    // Results know bars 0..5 except bar 4; bar 2 is missing.
    const plot = makePlot('p', [1, 2, null, 3, 4, 5], 'nope', 'line', ['#a00000', '', '#c00000', '#d00000', '#e00000', '#f00000']);
    const res = result({ plots: [plot] }, [time(0), time(1), time(2), time(3), time(5), time(6)]);
    drawPlot(rec.ctx, viewOf(7), res, timeIndex(res), 0, yOf);
    expect(rec.strokes().map((s) => [s.points, s.color])).toEqual([
      [[[5, 90], [15, 80]], '#2962FF'],
      [[[55, 60], [65, 50]], '#f00000'],
    ]);
  });

  it('strokes consecutive segments of one colour as one path, and starts another where the colour changes', () => {
    const rec = new RecordingContext();
    const plot = makePlot('p', [1, 2, 3, 4, 5], '#111111', 'line', ['', '', '', '#222222', '#222222']);
    const res = result({ plots: [plot] }, [time(0), time(1), time(2), time(3), time(4)]);
    drawPlot(rec.ctx, viewOf(5), res, timeIndex(res), 0, yOf);
    expect(rec.strokes().map((s) => [s.points, s.color])).toEqual([
      [[[5, 90], [15, 80], [25, 70]], '#111111'],
      [[[25, 70], [35, 60], [45, 50]], '#222222'],
    ]);
  });

  it('draws histogram and area styles as columns from zero', () => {
    const rec = new RecordingContext();
    const res = result({ plots: [makePlot('h', [2, -1, null], '#123456', 'area')] });
    drawPlot(rec.ctx, { ...viewOf(3), barW: 1 }, res, timeIndex(res), 0, yOf);
    expect(rec.named('fillRect')).toEqual([
      [5 - 1, 80, 1, 20],
      [15 - 1, 100, 1, 10],
    ]);
    expect(rec.named('fillStyle')).toEqual([['#123456'], ['#123456']]);
  });

  it('sizes columns and dots by the bar width', () => {
    const rec = new RecordingContext();
    const res = result({ plots: [makePlot('h', [0.05], '#1', 'columns'), makePlot('c', [3], '#2', 'cross')] });
    const view = { ...viewOf(1), barW: 20 };
    drawPlot(rec.ctx, view, res, timeIndex(res), 0, yOf);
    drawPlot(rec.ctx, view, res, timeIndex(res), 1, yOf);
    expect(rec.named('fillRect')).toEqual([[5 - 6, 99.5, 12, 1]]);
    expect(rec.named('arc')).toEqual([[5, 70, 3, 0, Math.PI * 2]]);
    rec.calls = [];
    drawPlot(rec.ctx, { ...view, barW: 4 }, res, timeIndex(res), 1, yOf);
    expect(rec.named('arc')[0][2]).toBe(1.5);
  });

  it('uses the larger of 1 and the plot width', () => {
    const rec = new RecordingContext();
    const res = result({ plots: [{ ...makePlot('a', [1, 2], '#1'), linewidth: 3 }, { ...makePlot('b', [1, 2], '#1'), linewidth: 0 }] });
    drawPlot(rec.ctx, viewOf(2), res, timeIndex(res), 0, yOf);
    drawPlot(rec.ctx, viewOf(2), res, timeIndex(res), 1, yOf);
    expect(rec.named('lineWidth')).toEqual([[3], [1]]);
  });
});

describe('drawOverlays', () => {
  const view = viewOf(5);

  it('stacks the legends of overlays from y 78 and skips sub-window results', () => {
    const rec = new RecordingContext();
    const a = result({ title: 'MA(20)', plots: [makePlot('MA', [1, 1.23456], '#f5a623')] });
    const sub = result({ overlay: false, title: 'RSI', plots: [makePlot('RSI', [50], '#1')] });
    const b = result({ title: 'B', plots: [makePlot('x', [150.123], '#2'), makePlot('y', [null], '#3'), makePlot('z', [-3], '')] });
    const c = result({ title: 'C', plots: [] });
    drawOverlays(rec.ctx, [a, sub, b, c], view, yOf, 5);
    expect(rec.named('fillText')).toEqual([
      ['MA(20)', 6, 78],
      ['1.23456', 6 + 36 + 8, 78],
      ['B', 6, 92],
      ['150.12', 20, 92],
      ['', 20 + 36 + 8, 92],
      ['-3.00000', 20 + 36 + 8 + 8, 92],
      ['C', 6, 106],
    ]);
    expect(rec.lineWidth).toBe(1);
    expect(rec.font).toBe(FONT);
    expect(rec.getLineDash()).toEqual([]);
    expect(rec.depth).toBe(0);
  });

  it.each<[string, Partial<Shape>, 'above' | 'below', boolean]>([
    ['an Up fractal', { style: 'triangledown', location: 'abovebar' }, 'above', false],
    ['a Down fractal', { style: 'triangleup', location: 'belowbar' }, 'below', true],
    ['no location, style with up', { style: 'arrowup', location: '' }, 'below', true],
    ['abovebar with up', { style: 'triangleup', location: 'abovebar' }, 'above', true],
    ['belowbar with neither', { style: 'circle', location: 'belowbar' }, 'below', true],
    ['bottom with down', { style: 'triangledown', location: 'bottom' }, 'below', false],
    ['no location, no direction', { style: 'xcross', location: '' }, 'above', false],
  ])('places %s %s the bar', (_name, over, where, up) => {
    const rec = new RecordingContext();
    const shape: Shape = { bar: 2, time: time(2), title: 'S', style: '', location: '', color: 'x', text: '', high: 4, low: 2, ...over };
    drawOverlays(rec.ctx, [result({ plots: [], shapes: [shape] }, [time(2)])], view, yOf, 5);
    const y = where === 'below' ? yOf(2) + 10 : yOf(4) - 10;
    const tip = up ? [25, y - 5] : [25, y + 5];
    expect(rec.named('moveTo')[0]).toEqual(tip);
    expect(rec.named('fillStyle')[0]).toEqual(['#FF9800']);
  });

  it('draws a shape at the first visible bar with its time, and none when no visible bar has it', () => {
    const rec = new RecordingContext();
    const shape: Shape = { bar: 9, time: time(9), title: 'Up', style: 'triangledown', location: 'abovebar', color: '#e0e0e0', text: '', high: 1, low: 0 };
    drawOverlays(rec.ctx, [result({ plots: [], shapes: [shape] }, [])], view, yOf, 5);
    expect(rec.named('fill')).toEqual([]);
  });

  const trade = (over: Partial<StrategyTrade>): StrategyTrade => ({
    side: 'long',
    lots: 1,
    entry_time: time(1),
    exit_time: time(3),
    entry_price: 2,
    exit_price: 3,
    reason: '',
    pnl: 5,
    ...over,
  });

  it('draws a long winning trade: up marker, cross and dashed line in the profit colour', () => {
    const rec = new RecordingContext();
    drawOverlays(rec.ctx, [result({ plots: [], trades: [trade({})] }, [])], view, yOf, 5);
    expect(rec.named('moveTo')[0]).toEqual([15, yOf(2) + 9 - 5]);
    expect(rec.named('fillStyle')[0]).toEqual(['#2962FF']);
    expect(rec.strokes()).toEqual([
      { points: [[31, 66], [39, 74]], color: '#26a69a', dash: [], width: 1.5 },
      { points: [[39, 66], [31, 74]], color: '#26a69a', dash: [], width: 1.5 },
      { points: [[15, 80], [35, 70]], color: '#26a69a', dash: [3, 3], width: 1 },
    ]);
    expect(rec.getLineDash()).toEqual([]);
    expect(rec.lineWidth).toBe(1);
  });

  it('draws a short losing trade whose exit is not visible as its entry marker alone', () => {
    const rec = new RecordingContext();
    drawOverlays(rec.ctx, [result({ plots: [], trades: [trade({ side: 'short', pnl: -1, exit_time: time(40) })] }, [])], view, yOf, 5);
    expect(rec.named('moveTo')).toEqual([[15, yOf(2) - 9 + 5]]);
    expect(rec.named('fillStyle')[0]).toEqual(['#F23645']);
    expect(rec.named('stroke')).toEqual([]);
  });

  it('marks a losing exit in the loss colour', () => {
    const rec = new RecordingContext();
    drawOverlays(rec.ctx, [result({ plots: [], trades: [trade({ pnl: -0.01, entry_time: time(30) })] }, [])], view, yOf, 5);
    expect(rec.strokes().map((s) => s.color)).toEqual(['#ef5350', '#ef5350']);
  });

  it('does not draw the levels of overlays', () => {
    const rec = new RecordingContext();
    drawOverlays(rec.ctx, [result({ plots: [], hlines: [makeLevel(1)] }, [])], view, yOf, 5);
    expect(rec.named('stroke')).toEqual([]);
  });
});

describe('drawSubWindow', () => {
  const view = viewOf(4);
  const draw = (res: StudyResult, rec = new RecordingContext()) => {
    drawSubWindow(rec.ctx, res, view, 300, 100, '#d0d0d0', '#2b2b2b');
    return rec;
  };
  const scale = (rec: RecordingContext) => rec.named('fillText').slice(0, 2).map((c) => c[0]);

  it('scales values all at 5 from 3.84 to 6.16', () => {
    const rec = draw(result({ overlay: false, plots: [makePlot('v', [5, 5, 5, 5], '#1')] }));
    expect(scale(rec)).toEqual(['6.16', '3.84']);
    expect(rec.named('fillText').slice(0, 2).map((c) => c.slice(1))).toEqual([
      [406, 312],
      [406, 396],
    ]);
  });

  it('holds the RSI levels in the scale, with 2 decimals', () => {
    const rec = draw(result({ overlay: false, plots: [makePlot('RSI', [45, 50, 55, 60], '#1')], hlines: [makeLevel(70), makeLevel(30)] }));
    expect(scale(rec)).toEqual(['73.20', '26.80']);
  });

  it('scales a DeMarker between 0.2 and 0.8 from 0.152 to 0.848 with 5 decimals', () => {
    const rec = draw(result({ overlay: false, plots: [makePlot('D', [0.2, 0.5, 0.8, 0.4], '#1')], hlines: [makeLevel(0.7), makeLevel(0.3)] }));
    expect(scale(rec)).toEqual(['0.84800', '0.15200']);
    expect(rec.named('fillText')[3][0]).toBe('0.4000');
  });

  it.each([
    ['histogram', ['10.80', '-0.80']],
    ['columns', ['10.80', '-0.80']],
    ['area', ['10.16', '7.84']],
  ])('a %s plot above zero scales to %j', (style, labels) => {
    const rec = draw(result({ overlay: false, plots: [makePlot('h', [8, 9, 10, 9], '#1', style)] }));
    expect(scale(rec)).toEqual(labels);
  });

  it('draws nothing at all without a finite value at the visible bars or a finite level', () => {
    const rec = draw(
      result({ overlay: false, plots: [makePlot('h', [null, null, null, null, 5], '#1', 'histogram')], hlines: [{ price: NaN, title: '', color: '#1' }] }),
    );
    expect(rec.calls).toEqual([]);
  });

  it('draws separator, dashed levels, plots clipped to the band, and the legend (4 decimals below 10), restoring its state', () => {
    const rec = new RecordingContext();
    rec.lineWidth = 1;
    rec.calls = [];
    const res = result({
      overlay: false,
      title: 'RSI(14)',
      plots: [makePlot('RSI', [40, null, 60, 50], '#2962FF')],
      hlines: [makeLevel(70), { price: 30, title: '30', color: '' }, { price: 50, title: '50', color: 'grey' }],
    });
    draw(res, rec);
    // Range 30..70 widened by 3.2: yOf(v) = 300 + (73.2 − v) / 46.4 × 100.
    const y = (v: number) => 300 + ((73.2 - v) / 46.4) * 100;
    const strokes = rec.strokes();
    expect(strokes[0]).toEqual({ points: [[0, 300.5], [464, 300.5]], color: '#2b2b2b', dash: [], width: 1 });
    expect(strokes.slice(1, 4)).toEqual([
      { points: [[0, Math.round(y(70)) + 0.5], [400, Math.round(y(70)) + 0.5]], color: '#808080AA', dash: [4, 4], width: 1 },
      { points: [[0, Math.round(y(30)) + 0.5], [400, Math.round(y(30)) + 0.5]], color: '#9C27B0', dash: [4, 4], width: 1 },
      { points: [[0, Math.round(y(50)) + 0.5], [400, Math.round(y(50)) + 0.5]], color: '#9C27B0', dash: [4, 4], width: 1 },
    ]);
    expect(strokes.slice(4).map((s) => [s.points, s.dash])).toEqual([[[[25, y(60)], [35, y(50)]], []]]);
    expect(rec.named('rect')).toEqual([[0, 300, 400, 100]]);
    const order = rec.calls.map((c) => c[0]).filter((n) => ['save', 'clip', 'restore', 'fillText'].includes(n));
    expect(order).toEqual(['fillText', 'fillText', 'save', 'clip', 'restore', 'fillText', 'fillText']);
    expect(rec.named('fillText').slice(2)).toEqual([
      ['RSI(14)', 6, 314],
      ['50.00', 6 + 42 + 8, 314],
    ]);
    expect([rec.depth, rec.maxDepth]).toEqual([0, 1]);
    expect([rec.lineWidth, rec.getLineDash(), rec.font]).toEqual([1, [], FONT]);
  });
});

describe('drawLegend and drawMarker', () => {
  it('shows the newest value of the whole series with the given decimals below 10', () => {
    const rec = new RecordingContext();
    const res = result({
      title: 'X',
      plots: [makePlot('a', [1, 2.5, null], '#1'), makePlot('b', [-12.345], 'x'), makePlot('c', [1], '#3'), makePlot('d', [1], '#4'), makePlot('e', [1], '#5')],
    });
    expect(drawLegend(rec.ctx, res, 40, 3)).toBe(54);
    expect(rec.named('fillText').map((c) => c[0])).toEqual(['X', '2.500', '-12.35', '1.000', '1.000']);
    expect(rec.named('fillStyle').map((c) => c[0])).toEqual(['#d0d0d0', '#1', PLOT_PALETTE[1], '#3', '#4']);
  });

  it.each([
    [true, [[10, 15], [5, 24], [15, 24]]],
    [false, [[10, 25], [5, 16], [15, 16]]],
  ])('fills a triangle pointing up=%s', (up, points) => {
    const rec = new RecordingContext();
    drawMarker(rec.ctx, 10, 20, up as boolean, '#abc');
    expect([...rec.named('moveTo'), ...rec.named('lineTo')]).toEqual(points);
    expect(rec.calls.map((c) => c[0])).toEqual(['fillStyle', 'beginPath', 'moveTo', 'lineTo', 'lineTo', 'closePath', 'fill']);
  });
});

describe('results from the server that are not well formed', () => {
  it('draws what it can and never fails on entries that are not records or lists that are not lists', () => {
    const bad = {
      ...result({ plots: [makePlot('ok', [1, 2, 3], '#1')] }),
      plots: [null, makePlot('ok', [1, 2, 3], '#1'), { title: 'no values' }],
      shapes: [null, 'x'],
      trades: [null],
      hlines: [null, { price: 'high' }],
    } as unknown as StudyResult;
    const odd = { ...result({ plots: [] }), plots: 'none', times: null } as unknown as StudyResult;
    const rec = new RecordingContext();
    expect(overlayRange([bad, odd], viewOf(3))).toEqual([1, 3]);
    expect(() => drawOverlays(rec.ctx, [bad, odd], viewOf(3), yOf, 5)).not.toThrow();
    expect(() => drawSubWindow(rec.ctx, { ...bad, overlay: false }, viewOf(3), 0, 50, '#fff', '#333')).not.toThrow();
    expect(() => drawSubWindow(rec.ctx, { ...odd, overlay: false }, viewOf(3), 0, 50, '#fff', '#333')).not.toThrow();
    expect(rec.depth).toBe(0);
  });
});

describe('built-in results on the canvas', () => {
  it('draws a Fractals "Up" as a downward triangle 10 px above the high in #e0e0e0, only while its bar is visible', () => {
    const bars: Bar[] = [1, 2, 5, 3, 2].map((h, i) => ({ time: time(i), o: 0.5, h, l: 0.5 + (i === 2 ? 0.5 : 0), c: 0.5, v: 1 }));
    const res = evaluateIndicator({ key: 'f', id: 'fractals', params: {} }, bars)!;
    const rec = new RecordingContext();
    drawOverlays(rec.ctx, [res], { slice: bars, xAt: (i) => i * 10, plotW: 100, axisW: 64, barW: 10 }, yOf, 2);
    expect(rec.named('fillStyle')[0]).toEqual(['#e0e0e0']);
    expect(rec.named('moveTo')[0]).toEqual([20, yOf(5) - 10 + 5]);
    const hidden = new RecordingContext();
    drawOverlays(hidden.ctx, [res], { slice: bars.slice(3), xAt: (i) => i * 10, plotW: 100, axisW: 64, barW: 10 }, yOf, 2);
    expect(hidden.named('fill')).toEqual([]);
  });
});
