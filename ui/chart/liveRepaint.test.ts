import { describe, expect, it } from 'vitest';
import type { StudyResult } from '../indicators/types';
import type { Bar } from '../session/types';
import { DEFAULT_CHART_CONFIG } from './constants';
import { chartGeometry, type ChartGeometry, type PriceTagRow, type TradeLevelRow } from './drawChart';
import { LEVEL_TEXT_INSET, levelLabelRects } from './drawParts';
import { LEGEND_TOP } from '../indicators/render';
import { changedRects, liveState, paintInside, type LiveState } from './liveRepaint';
import type { Rect } from './geometry';

const W = 600;
const H = 400;
const BAR_W = 8;

function bars(count: number): Bar[] {
  return Array.from({ length: count }, (_, i) => ({ time: i * 60_000, o: 1.1, h: 1.102, l: 1.098, c: 1.1 + (i % 3) * 0.0005, v: 10 + (i % 7) }));
}

function study(values: (number | null)[], overlay = true, extra: Partial<StudyResult> = {}): StudyResult {
  return {
    kind: 'indicator',
    title: 'MA(3)',
    overlay,
    inputs: [],
    times: values.map((_, i) => i * 60_000),
    plots: [{ title: 'MA', values, color: '#f5a623', linewidth: 1, style: 'line' }],
    hlines: [],
    shapes: [],
    alerts: [],
    trades: [],
    summary: null,
    warnings: [],
    ...extra,
  };
}

function geometryOf(list: Bar[], offset = 0): ChartGeometry {
  const g = chartGeometry({
    width: W,
    height: H,
    bars: list,
    viewport: { barW: BAR_W, offset, vScale: 1, vShift: 0 },
    cfg: DEFAULT_CHART_CONFIG,
    tick: undefined,
    studies: [],
    digits: 5,
  });
  if (!g) throw new Error('no geometry');
  return g;
}

const tag = (y: number, text: string): PriceTagRow => ({ y, top: y - 9, bottom: y + 9, text });
const closes = (list: Bar[]) => list.map((b) => b.c);
const volumeMax = (list: Bar[], offset = 0) => geometryOf(list, offset).volumeMax;

describe('what a tick repaints on a chart whose layout stays', () => {
  const list = bars(100);
  const geometry = geometryOf(list);
  const lastX = geometry.view.xAt(geometry.end - 1 - geometry.start);
  const before: LiveState = liveState(list, [study(closes(list))], [tag(100, '1.10050')], volumeMax(list), 5);
  const changedLast = (change: Partial<Bar>, offset = 0) => {
    const next = list.map((b, i) => (i === list.length - 1 ? { ...b, ...change } : b));
    return { next, geometry: geometryOf(next, offset) };
  };
  const rectsOf = (after: LiveState, over = geometry, count = list.length) => changedRects(before, after, over, W, H, count);

  it.each([
    ['a new close of the newest bar', { c: 1.1004 }],
    ['a tick counted in its volume', { v: 12 }],
  ])("repaints the newest bars' columns, full height: %s", (_name, change) => {
    const { next } = changedLast(change);
    const rects = rectsOf(liveState(next, before.studies, before.tags, volumeMax(next), 5), geometry, next.length);
    expect(rects).toHaveLength(1);
    const [strip] = rects!;
    expect(strip.y).toBe(0);
    expect(strip.h).toBe(H);
    expect(strip.x).toBeLessThan(lastX - BAR_W);
    expect(strip.x + strip.w).toBeGreaterThan(lastX + BAR_W / 2);
    expect(strip.w).toBeLessThan(5 * BAR_W);
  });

  it("repaints the volume band across the plot when the newest bar's volume sets its scale", () => {
    const { next } = changedLast({ v: 40 });
    const { mainH, bandH, plotW } = geometry.regions;
    const rects = rectsOf(liveState(next, before.studies, before.tags, volumeMax(next), 5), geometry, next.length)!;
    expect(rects).toHaveLength(2);
    const band = rects[1];
    expect(band).toMatchObject({ x: 0, w: plotW });
    expect(band.y).toBeLessThanOrEqual(mainH - bandH);
    expect(band.y + band.h).toBeGreaterThanOrEqual(mainH);
    // No more than the band: the price area above it keeps its pixels.
    expect(band.y).toBeGreaterThan(mainH - bandH - 4);
  });

  it('repaints nothing of the newest bar while it is scrolled out of view', () => {
    const scrolled = geometryOf(list, 12);
    const { next } = changedLast({ c: 1.1004 }, 12);
    expect(rectsOf(liveState(next, before.studies, before.tags, volumeMax(next, 12), 5), scrolled, next.length)).toEqual([]);
  });

  it('repaints the overlay from the bar before its first new value, and its legend', () => {
    const values = closes(list);
    const next = [...values];
    next[97] = 1.2;
    next[99] = 1.3;
    const [strip, legend] = rectsOf(liveState(list, [study(next)], before.tags, volumeMax(list), 5))!;
    const x96 = geometry.view.xAt(96 - geometry.start);
    expect(strip.x).toBeLessThanOrEqual(x96);
    expect(strip.x).toBeGreaterThan(x96 - 2 * BAR_W);
    expect(legend.x).toBe(0);
  });

  // The texts of "MA(3) 1.10001" take about 7 px a character in the chart's 11 px font.
  const legendOf = (rects: Rect[] | null) => rects!.find((r) => r.x === 0 && r.y < LEGEND_TOP && r.y + r.h > LEGEND_TOP)!;
  it.each([
    ['a value of as many characters', 1.3, '1.10001'],
    ['a shorter value: as far as the old one reached', 12.5, '1.10001'],
    ['a longer value: as far as the new one reaches', 123456.78, '123456.78'],
  ])('repaints the legend line as far as its texts reach, not across the plot: %s', (_name, value, longest) => {
    const withNewest = (v: number) => study([...closes(list).slice(0, 99), v]);
    const was = liveState(list, [withNewest(1.10001)], before.tags, volumeMax(list), 5);
    const now = liveState(list, [withNewest(value)], before.tags, volumeMax(list), 5);
    const legend = legendOf(changedRects(was, now, geometry, W, H, list.length));
    expect(legend.w).toBeGreaterThanOrEqual(6 + 7 * 'MA(3)'.length + 8 + 7 * longest.length);
    expect(legend.w).toBeLessThan(geometry.regions.plotW / 2);
    expect(legendOf(changedRects(now, was, geometry, W, H, list.length)).w).toBe(legend.w);
  });

  it.each([
    ['a sub-window study', () => study([...closes(list).slice(0, 99), 1.3], false)],
    ['an overlay with markers', () => study(closes(list), true, { shapes: [{ bar: 99, time: 0, title: '', style: 'arrowup', location: 'belowbar', color: '#fff', text: '', high: 1.1, low: 1.09 }] })],
    ['an overlay with another number of plots', () => ({ ...study(closes(list)), plots: [] })],
    ['an overlay changed a quarter of the plot back', () => study(closes(list).map((v, i) => (i === 60 ? 1.3 : v)))],
  ])('asks for a full paint when a tick changes %s', (_name, changed) => {
    const from = liveState(list, [changed().overlay ? study(closes(list)) : study(closes(list), false)], before.tags, volumeMax(list), 5);
    expect(changedRects(from, liveState(list, [changed()], before.tags, volumeMax(list), 5), geometry, W, H, list.length)).toBeNull();
  });

  // A tag's line across the plot (a pixel high, with room for anti-aliasing) and its box on the price axis.
  const { plotW } = geometry.regions;
  const boxLeft = Math.floor(plotW) - 2;
  const line = (y: number, h = 5) => ({ x: 0, y, w: Math.ceil(plotW) + 2, h });
  const box = (y: number, h = 22) => ({ x: boxLeft, y, w: W - boxLeft, h });

  it.each([
    ['a tag that moved, where it was and where it is', [tag(200, '1.10040')], [line(98), line(198), box(89), box(189)]],
    ['a tag that moved a little: one line, one box', [tag(104, '1.10040')], [line(98, 9), box(89, 26)]],
    ['a countdown that ticked: its own line and box', [{ ...tag(100, '1.10050'), text: '1.10050\n00:58' }], [line(98), box(89)]],
    ['tags as they were: nothing', [tag(100, '1.10050')], []],
    ['a tag that went out of view', [], [line(98), box(89)]],
  ])('repaints the lines and boxes of the price tags that changed: %s', (_name, tags, rects) => {
    expect(rectsOf(liveState(list, before.studies, tags, volumeMax(list), 5))).toEqual(rects);
  });

  // A buy's open-price line at y 150.4 and its stop loss at 250; labels 7 px a character.
  const level = (y: number, text: string, solid = true): TradeLevelRow => ({
    y,
    color: solid ? '#2f7bf5' : '#e53935',
    text,
    solid,
    label: levelLabelRects([{ y, width: text.length * 7 + 2 * LEVEL_TEXT_INSET }], 800, 400, [])[0],
    handle: null,
  });
  const levels = [level(150.4, '#1A2B3C4D buy 0.10  +12.50'), level(250, '#1A2B3C4D sl 1.09000', false)];
  const withLevels = (rows: TradeLevelRow[]) => liveState(list, before.studies, before.tags, volumeMax(list), 5, rows);
  // The label box spans x 4 to 12 + the text's width and y 136.4 to 149.4, the line lies at 150.4: with 2 px of room
  // around them, x 2 to 14 + the width, y 134 to 154.
  const labelRows = (width: number) => ({ x: 2, y: 134, w: width + 12, h: 20 });

  it.each([
    ['a profit of as many characters: its label and the line below it', '#1A2B3C4D buy 0.10  +13.75', labelRows(7 * 26)],
    ['a longer profit: as far as the new label reaches', '#1A2B3C4D buy 0.10  +113.75', labelRows(7 * 27)],
    ['a shorter profit: as far as the old label reached', '#1A2B3C4D buy 0.10  -1.50', labelRows(7 * 26)],
  ])("repaints a position's label when its profit changes: %s", (_name, text, rect) => {
    const from = withLevels(levels);
    const rects = changedRects(from, withLevels([level(150.4, text), levels[1]]), geometry, W, H, list.length);
    expect(rects).toEqual([rect]);
  });

  it.each([
    ['a line that moved', [level(151.4, levels[0].text), levels[1]]],
    ['a line that came', [...levels, level(300, '#1A2B3C4D tp 1.11000', false)]],
    ['a line that went', [levels[0]]],
    ['a line drawn otherwise', [level(150.4, levels[0].text, false), levels[1]]],
  ])('asks for a full paint for %s', (_name, rows) => {
    expect(changedRects(withLevels(levels), withLevels(rows), geometry, W, H, list.length)).toBeNull();
  });

  it('repaints a label that stands elsewhere with the same text, where it was and where it is', () => {
    // The stop loss's label box, x 4 and 148 wide at y 236 to 249, moved to x 40; its line lies at 250.
    const moved = { ...levels[1], label: { ...levels[1].label!, x: 40 } };
    expect(changedRects(withLevels(levels), withLevels([levels[0], moved]), geometry, W, H, list.length)).toEqual([
      { x: 2, y: 234, w: 188, h: 19 },
    ]);
  });

  it('repaints nothing of the levels while their labels say the same', () => {
    expect(changedRects(withLevels(levels), withLevels(levels.map((r) => ({ ...r }))), geometry, W, H, list.length)).toEqual([]);
  });

  it('keeps a tag at the bottom edge inside the canvas', () => {
    expect(rectsOf(liveState(list, before.studies, [tag(100, '1.10050'), tag(H - 2, '1.09000')], volumeMax(list), 5))).toEqual([
      line(98),
      line(H - 4, 4),
      box(89),
      box(H - 13, 13),
    ]);
  });
});

/** A canvas context whose methods sit on its prototype, as a browser's do, and record their calls. */
class CallLog {
  calls: string[] = [];
  textAlign = 'start';
  save() {
    this.calls.push('save');
  }
  beginPath() {
    this.calls.push('beginPath');
  }
  rect(x: number, y: number, w: number, h: number) {
    this.calls.push(`rect ${x},${y} ${w}x${h}`);
  }
  clip() {
    this.calls.push('clip');
  }
  fillText(text: string, x: number) {
    this.calls.push(`text ${text} @${x}`);
  }
  restore() {
    this.calls.push('restore');
  }
}

describe('painting inside a rectangle', () => {
  it.each([
    ['centred', 'center', ['text 1.10050 @520', 'text MA(20) 1.10012 @330', 'text 1.10050 @560']],
    ['aligned to their start', 'start', ['text 1.10050 @520', 'text MA(20) 1.10012 @330']],
  ])('clips to it and hands the canvas only the texts that can reach it: %s', (_name, align, drawn) => {
    const log = new CallLog();
    const ctx = log as unknown as CanvasRenderingContext2D;
    ctx.textAlign = align as CanvasTextAlign;
    paintInside(ctx, [{ x: 500, y: 0, w: 40, h: 400 }], () => {
      ctx.fillText('1.10050', 10, 100);
      ctx.fillText('1.10050', 520, 100);
      ctx.fillText('MA(20) 1.10012', 330, 200);
      // right of the rectangle: its glyphs reach back over it only when centred or aligned to the right
      ctx.fillText('1.10050', 560, 300);
      ctx.fillText('far below', 520, 420);
    });
    expect(log.calls).toEqual(['save', 'beginPath', 'rect 500,0 40x400', 'clip', ...drawn, 'restore']);
    expect(Object.hasOwn(log, 'fillText')).toBe(false);
  });
});

/** A context that also measures: every character 7 px wide, 8 px of ink above the baseline and 2 below. */
class MeasuringLog extends CallLog {
  font = '11px test';
  measured: string[] = [];
  measureText(text: string) {
    this.measured.push(text);
    const width = text.length * 7;
    const left = this.textAlign === 'center' ? width / 2 : this.textAlign === 'right' || this.textAlign === 'end' ? width : 0;
    return { width, actualBoundingBoxLeft: left, actualBoundingBoxRight: width - left, actualBoundingBoxAscent: 8, actualBoundingBoxDescent: 2 };
  }
}

describe('painting inside a rectangle, where the context measures its texts', () => {
  // The rectangle spans x 500..540, y 100..110; each text is 7 characters, 49 px wide.
  it.each([
    ['ink ending a pixel right of the rectangle\'s left edge', 'start', 452, 105, true],
    ['ink ending 4 px short of its left edge', 'start', 447, 105, false],
    ['centred ink reaching in from the right', 'center', 564, 105, true],
    ['centred ink ending 4 px short of its right edge', 'center', 569, 105, false],
    ['right-aligned ink reaching in from the right', 'right', 589, 105, true],
    ['ink above it, its descent a pixel into it', 'start', 510, 99, true],
    ['ink above it, 4 px short', 'start', 510, 94, false],
    ['ink below it, its ascent a pixel into it', 'start', 510, 119, true],
    ['ink below it, 4 px short', 'start', 510, 124, false],
  ])('%s: drawn %s', (_name, align, x, y, drawn) => {
    const log = new MeasuringLog();
    const ctx = log as unknown as CanvasRenderingContext2D;
    ctx.textAlign = align as CanvasTextAlign;
    paintInside(ctx, [{ x: 500, y: 100, w: 40, h: 10 }], () => ctx.fillText('1.10050', x, y));
    expect(log.calls.includes(`text 1.10050 @${x}`)).toBe(drawn);
  });

  it('measures a text once for the paints that follow, again in another font', () => {
    const log = new MeasuringLog();
    const ctx = log as unknown as CanvasRenderingContext2D;
    const paint = () => paintInside(ctx, [{ x: 0, y: 0, w: 10, h: 10 }], () => ctx.fillText('once only', 2, 8));
    paint();
    paint();
    ctx.font = '13px test';
    paint();
    expect(log.measured).toEqual(['once only', 'once only']);
    expect(log.calls.filter((c) => c.startsWith('text'))).toHaveLength(3);
  });
});
