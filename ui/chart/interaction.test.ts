import { beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../session/memoryStorage';
import type { Position, Bar } from '../session/types';
import { INITIAL_VIEWPORT, type ChartLayout, type ChartViewport, type LevelHandle } from './geometry';
import {
  chartKeyAction,
  createChartInteraction,
  pannedOffset,
  scaledVScale,
  wheelZoomFactor,
  zoomedBarWidth,
  type InteractionHost,
  type PointerPoint,
} from './interaction';
import { makeObject } from './objects';
import { addObject, loadObjects, resetObjectLists } from './objectsStore';

// 40 M1 bars; 10 px per bar from x 0 (bar i centred at 10i + 5); price 1.1 at the top, 0.001 per px downwards.
const MIN = 60_000;
const T0 = Date.UTC(2024, 2, 4, 10);
const bars: Bar[] = Array.from({ length: 40 }, (_, i) => ({ time: T0 + i * MIN, o: 1, h: 1, l: 1, c: 1, v: 1 }));
const priceAt = (y: number) => 1.1 - y * 0.001;

const position: Position = {
  id: 'p1234567890',
  symbol: 'EURUSD',
  side: 'BUY',
  type: 'MARKET',
  status: 'OPEN',
  lots: 0.1,
  open_price: 1.06,
  open_time: '',
  current_price: 1.06,
  sl: 1.05,
  tp: 0,
  swap: 0,
  pnl: 0,
};

function setup(over: Partial<InteractionHost> = {}, levels: LevelHandle[] = []) {
  let viewport: ChartViewport = { ...INITIAL_VIEWPORT, barW: 10 };
  let tool = 'cursor';
  const layout: ChartLayout = { start: 0, x0: 0, barW: 10, lo: 1.0, hi: 1.1, priceH: 100, plotW: 400, plotH: 150, levels };
  const host: InteractionHost = {
    symbol: () => 'EURUSD',
    digits: () => 5,
    tool: () => tool,
    setTool: (t) => {
      tool = t;
    },
    cfg: () => ({ levels: true, freeMove: false }),
    mayTrade: () => true,
    active: () => true,
    layout: () => layout,
    bars: () => bars,
    tfMs: () => MIN,
    viewport: () => viewport,
    setViewport: (patch) => {
      viewport = { ...viewport, ...patch };
    },
    redraw: vi.fn(),
    closeMenu: vi.fn(),
    askText: vi.fn(() => null),
    modify: vi.fn(async () => ({})),
    journal: vi.fn(),
    refreshAccount: vi.fn(async () => undefined),
    ...over,
  };
  const chart = createChartInteraction(host);
  return {
    host,
    chart,
    useTool: (t: string) => {
      tool = t;
    },
    tool: () => tool,
    viewport: () => viewport,
  };
}

/** A point whose window position is the canvas position shifted by (100, 50). */
const at = (x: number, y: number): PointerPoint => ({ x, y, winX: x + 100, winY: y + 50 });

let storage: Storage;
const stored = () => JSON.parse(storage.getItem('qv_obj_EURUSD') ?? '[]');

beforeEach(() => {
  storage = memoryStorage();
  vi.stubGlobal('localStorage', storage);
  resetObjectLists();
});

describe('zoom, pan and scale rules', () => {
  it.each([
    [8, 1.25, 10],
    [39, 1.25, 40],
    [1.6, 0.8, 1.5],
  ])('bar width %d zoomed by %d is %d', (barW, factor, expected) => {
    expect(zoomedBarWidth(barW, factor)).toBe(expected);
  });

  it.each([
    [-3, 1.12],
    [3, 0.89],
    [0, 0.89], // a purely sideways wheel zooms out
  ])('wheel delta %d zooms by %d', (delta, factor) => {
    expect(wheelZoomFactor(delta)).toBe(factor);
  });

  it.each([
    ['right shows older bars', 0, 30, 10, 40, 3],
    ['never past the newest bar', 2, -50, 10, 40, 0],
    ['never before the 10th bar', 0, 1000, 10, 40, 30],
    ['fewer than 10 bars do not pan', 0, 50, 10, 8, 0],
  ])('pan %s', (_n, offset, dx, barW, n, expected) => {
    expect(pannedOffset(offset, dx, barW, n)).toBe(expected);
  });

  it.each([
    [0, 1, 1],
    [150, 1, Math.E],
    [-10_000, 1, 0.05],
    [10_000, 1, 20],
  ])('scale drag of %d px from %d gives %d', (dy, from, expected) => {
    expect(scaledVScale(from, dy)).toBeCloseTo(expected, 10);
  });
});

describe('drawing objects with the pointer', () => {
  it('draws a trend line: made at the press, stretched while moving, saved on release, tool back to cursor', () => {
    const { chart, useTool, tool } = setup();
    useTool('trend');
    expect(chart.pointerDown(at(104, 20), 0)).toBe(true);
    chart.pointerMove(at(203, 40), true);
    expect(stored()).toEqual([]); // nothing stored mid-drag
    chart.pointerUp();
    const [obj] = stored();
    expect(obj).toMatchObject({ kind: 'trend', t1: T0 + 10 * MIN, t2: T0 + 20 * MIN });
    expect(obj.p1).toBeCloseTo(1.08, 12);
    expect(obj.p2).toBeCloseTo(1.06, 12);
    expect(chart.state.selected).toBe(obj.id);
    expect(tool()).toBe('cursor');
  });

  it.each(['trend', 'fibo'])('a %s click without moving leaves nothing and returns the tool to cursor', (kind) => {
    const { chart, useTool, tool } = setup();
    useTool(kind);
    chart.pointerDown(at(104, 20), 0);
    chart.pointerUp();
    expect(loadObjects('EURUSD')).toEqual([]);
    expect(stored()).toEqual([]);
    expect(tool()).toBe('cursor');
    expect(chart.state.selected).toBeNull();
  });

  it.each(['hline', 'vline'])('a %s is saved at the press at the nearest bar and the exact price', (kind) => {
    const { chart, useTool, tool } = setup();
    useTool(kind);
    expect(chart.pointerDown(at(57, 33), 0)).toBe(false);
    expect(stored()).toMatchObject([{ kind, t1: T0 + 5 * MIN }]);
    expect(stored()[0].p1).toBeCloseTo(priceAt(33), 12);
    expect(tool()).toBe('cursor');
  });

  it('the text tool asks for the text; a cancelled or empty answer makes nothing and keeps the tool', () => {
    const { chart, useTool, tool, host } = setup();
    useTool('text');
    for (const answer of [null, '']) {
      vi.mocked(host.askText).mockReturnValueOnce(answer);
      chart.pointerDown(at(50, 50), 0);
    }
    expect(loadObjects('EURUSD')).toEqual([]);
    expect(tool()).toBe('text');
    vi.mocked(host.askText).mockReturnValueOnce('support');
    chart.pointerDown(at(50, 50), 0);
    expect(host.askText).toHaveBeenCalledWith('Text');
    expect(stored()).toMatchObject([{ kind: 'text', text: 'support' }]);
    expect(tool()).toBe('cursor');
  });

  it('a drawing tool pressed below the price area selects nothing and pans', () => {
    const { chart, useTool } = setup();
    useTool('hline');
    chart.pointerDown(at(50, 120), 0);
    expect(chart.state.gesture?.mode).toBe('pan');
    expect(loadObjects('EURUSD')).toEqual([]);
  });

  it('moves an object by whole bars keeping its shape, saving only on release', () => {
    const { chart } = setup();
    const line = makeObject('trend', T0 + 10 * MIN, 1.08, undefined, 'L');
    addObject('EURUSD', { ...line, t2: T0 + 20 * MIN, p2: 1.06 });
    chart.pointerDown(at(150, 30), 0); // on the line
    expect(chart.state.selected).toBe('L');
    chart.pointerMove(at(174, 20), true); // 2.4 bars right, 0.01 up
    expect(stored()[0].t1).toBe(T0 + 10 * MIN);
    chart.pointerUp();
    const [moved] = stored();
    expect([moved.t1, moved.t2]).toEqual([T0 + 12 * MIN, T0 + 22 * MIN]);
    expect(moved.p1).toBeCloseTo(1.09, 12);
    expect(moved.p2).toBeCloseTo(1.07, 12);
  });

  it('a release outside the canvas ends a move as a release on it would, and forgets the crosshair', () => {
    const { chart } = setup();
    addObject('EURUSD', makeObject('hline', T0, 1.08, undefined, 'H'));
    chart.pointerDown(at(300, 20), 0);
    chart.pointerMove({ x: 300, y: -60, winX: 400, winY: -10 }, false);
    chart.pointerUp();
    expect(chart.state.gesture).toBeNull();
    expect(chart.state.pointer).toBeNull();
    expect(stored()[0].p1).toBeCloseTo(1.16, 12);
  });

  it.each([
    ['a move', () => addObject('EURUSD', makeObject('hline', T0, 1.08, undefined, 'H')), 'cursor', at(300, 20)],
    ['a new trend line', () => undefined, 'trend', at(104, 20)],
  ])('a cancelled pointer ends %s without a change', (_n, prepare, startTool, press) => {
    const { chart, useTool } = setup();
    prepare();
    const before = JSON.stringify(loadObjects('EURUSD'));
    useTool(startTool);
    chart.pointerDown(press, 0);
    chart.pointerMove(at(250, 70), true);
    chart.pointerCancel();
    expect(JSON.stringify(loadObjects('EURUSD'))).toBe(before);
    expect(JSON.stringify(stored())).toBe(before === '[]' ? '[]' : before);
    expect(chart.state.gesture).toBeNull();
  });

  it('pans by window movement, and a cancel puts the view back', () => {
    const { chart, viewport } = setup();
    chart.pointerDown(at(200, 80), 0);
    expect(chart.state.gesture?.mode).toBe('pan');
    chart.pointerMove({ x: 240, y: 80, winX: 340, winY: 130 }, true);
    expect(viewport().offset).toBe(4);
    chart.pointerCancel();
    expect(viewport().offset).toBe(0);
  });

  it('stretches the price scale from the axis and a double-click there restores it', () => {
    const { chart, viewport } = setup();
    chart.pointerDown(at(420, 50), 0);
    chart.pointerMove(at(420, 200), true);
    chart.pointerUp();
    expect(viewport().vScale).toBeCloseTo(Math.E, 10);
    chart.doubleClick(at(200, 50));
    expect(viewport().vScale).toBeCloseTo(Math.E, 10);
    chart.doubleClick(at(420, 50));
    expect(viewport()).toMatchObject({ vScale: 1, vShift: 0 });
  });

  it('ignores presses of other buttons and presses before the first drawing', () => {
    const { chart } = setup();
    expect(chart.pointerDown(at(50, 50), 2)).toBe(false);
    const empty = setup({ layout: () => null });
    expect(empty.chart.pointerDown(at(50, 50), 0)).toBe(false);
    expect(empty.chart.state.gesture).toBeNull();
  });
});

describe('dragging SL and TP lines', () => {
  const slLine: LevelHandle = { y: 50, kind: 'sl', pos: position };

  it('sends the dragged price rounded to the symbol’s digits on release', async () => {
    const { chart, host } = setup({}, [slLine]);
    expect(chart.pointerDown(at(200, 52), 0)).toBe(true);
    chart.pointerMove(at(200, 60.4), true);
    expect(chart.state.gesture).toMatchObject({ mode: 'level', price: 1.0396 });
    chart.pointerUp();
    await vi.waitFor(() => expect(host.refreshAccount).toHaveBeenCalled());
    expect(host.modify).toHaveBeenCalledWith('p1234567890', 1.0396, 0);
  });

  // Two orders' lines 3 px apart: the second is drawn last, so its label covers the first one's.
  const under: LevelHandle = { y: 50, kind: 'sl', pos: { ...position, id: 'under-0001', sl: 1.05 } };
  const top: LevelHandle = { y: 53, kind: 'tp', pos: { ...position, id: 'ontop-0002', sl: 1.04, tp: 1.047 } };
  it.each([
    ['on the top line', 53],
    ['on the line underneath', 50],
    ['between them', 51.5],
  ])('of two lines 3 px apart, a press %s drags the one on top and modifies its order', async (_case, y) => {
    const { chart, host } = setup({}, [under, top]);
    chart.pointerDown(at(200, y), 0);
    expect(chart.state.gesture).toMatchObject({ mode: 'level', kind: 'tp', pos: { id: 'ontop-0002' } });
    chart.pointerMove(at(200, 40), true);
    chart.pointerUp();
    await vi.waitFor(() => expect(host.refreshAccount).toHaveBeenCalled());
    expect(host.modify).toHaveBeenCalledTimes(1);
    expect(host.modify).toHaveBeenCalledWith('ontop-0002', 1.04, 1.06);
    expect(host.journal).toHaveBeenCalledWith('modify #ontop-00 EURUSD sl: 1.04000, tp: 1.06000 done');
  });

  // The layout's price area is rows 0 to 100; below it the volume band or sub-windows to 150, then the time axis to
  // 170; the canvas is 464 wide (the price axis from 400). A move is [x, y, over the canvas].
  type Move = [number, number, boolean];
  it.each<[string, Move[], Move | null, number | null]>([
    ['released inside the price area moves', [[200, 60.4, true]], null, 1.0396],
    ['released on the price area’s top edge moves', [[200, 0, true]], null, 1.1],
    ['released on the price area’s bottom edge moves', [[200, 100, true]], null, 1],
    ['released on the price axis beside the price area moves', [[430, 60.4, true]], null, 1.0396],
    ['released above the price area, off the canvas, stays', [[200, -1, false]], null, null],
    ['released in the volume band stays', [[200, 101, true]], null, null],
    ['released in a sub-window stays', [[200, 140, true]], null, null],
    ['released on the time axis stays', [[200, 160, true]], null, null],
    ['released below the canvas stays', [[200, 240, false]], null, null],
    ['released left of the canvas, in the price rows, stays', [[-20, 60.4, false]], null, null],
    ['released right of the canvas, in the price rows, stays', [[480, 60.4, false]], null, null],
    ['dragged out and back inside before the release moves', [[200, 120, true], [200, 60.4, true]], null, 1.0396],
    ['dragged in the price area, then out and released there, stays', [[200, 60.4, true], [200, 130, true]], null, null],
    ['shown at its place and released inside where no move reported it, stays', [[200, 130, true]], [200, 60.4, true], null],
    ['released in the price area at another point than the last move reported, goes where it was shown', [[200, 60.4, true]], [200, 80, true], 1.0396],
    ['released in the volume band where no move reported it stays', [[200, 60.4, true]], [200, 130, true], null],
  ])('an SL %s', async (_case, moves, release, sent) => {
    const { chart, host } = setup({}, [slLine]);
    chart.pointerDown(at(200, 50), 0);
    for (const [x, y, inside] of moves) chart.pointerMove(at(x, y), inside);
    if (release) chart.pointerUp(at(release[0], release[1]), release[2]);
    else chart.pointerUp();
    expect(chart.state.gesture).toBeNull();
    if (sent === null) {
      expect(host.redraw).toHaveBeenCalled();
      expect(host.modify).not.toHaveBeenCalled();
      expect(host.journal).not.toHaveBeenCalled();
      return;
    }
    await vi.waitFor(() => expect(host.refreshAccount).toHaveBeenCalled());
    expect(host.modify).toHaveBeenCalledWith('p1234567890', sent, 0);
  });

  it.each([
    ['into the volume band', at(200, 120), true],
    ['off the canvas', at(200, -30), false],
  ])('while dragged %s the level is held at its stored price, not at the edge', (_case, point, inside) => {
    const { chart } = setup({}, [slLine]);
    chart.pointerDown(at(200, 50), 0);
    chart.pointerMove(at(200, 70), true);
    expect(chart.state.gesture).toMatchObject({ mode: 'level', price: 1.03, outside: false });
    chart.pointerMove(point, inside);
    expect(chart.state.gesture).toMatchObject({ mode: 'level', price: 1.05, outside: true });
  });

  it('a press on the line without movement sends nothing', () => {
    const { chart, host } = setup({}, [slLine]);
    chart.pointerDown(at(200, 49), 0);
    chart.pointerUp();
    expect(host.modify).not.toHaveBeenCalled();
  });

  it.each([
    ['a read-only login', { mayTrade: () => false }],
    ['trade levels switched off', { cfg: () => ({ levels: false, freeMove: false }) }],
  ])('with %s the line cannot be grabbed: the press pans', (_n, over) => {
    const { chart } = setup(over, [slLine]);
    chart.pointerDown(at(200, 50), 0);
    expect(chart.state.gesture?.mode).toBe('pan');
  });
});

describe('keys and the context menu', () => {
  it.each([
    ['Delete', null, true, 'delete'],
    ['Delete', null, false, null],
    ['Delete', { tagName: 'INPUT' }, true, null],
    ['-', { tagName: 'textarea' }, false, null],
    ['Escape', { tagName: 'DIV' }, false, 'escape'],
    ['+', null, false, 'zoomIn'],
    ['=', null, false, 'zoomIn'],
    ['-', null, false, 'zoomOut'],
    ['a', null, false, null],
  ])('%s on %j with selection %s does %s', (key, target, selected, action) => {
    expect(chartKeyAction(key, target, selected)).toBe(action);
  });

  it('only the active chart acts on keys; Delete removes the selected object and stores the list', () => {
    let active = false;
    const { chart, viewport, host } = setup({ active: () => active });
    addObject('EURUSD', makeObject('hline', T0, 1.08, undefined, 'H'));
    chart.pointerDown(at(300, 20), 0);
    chart.pointerUp();
    chart.keyDown('Delete', null);
    chart.keyDown('+', null);
    expect(loadObjects('EURUSD')).toHaveLength(1);
    expect(viewport().barW).toBe(10);
    active = true;
    chart.keyDown('+', null);
    expect(viewport().barW).toBe(12.5);
    chart.keyDown('Delete', null);
    expect(stored()).toEqual([]);
    chart.keyDown('Escape', null);
    expect(host.closeMenu).toHaveBeenCalled();
  });

  it('anchors the menu at the price rounded to the symbol’s digits and selects the object there', () => {
    const { chart } = setup();
    addObject('EURUSD', makeObject('hline', T0, 1.08, undefined, 'H'));
    expect(chart.contextMenu(at(300, 21.23456))).toEqual({ x: 300, y: 21.23456, price: 1.07877, obj: 'H' });
    expect(chart.state.selected).toBe('H');
    expect(chart.contextMenu(at(300, 60))).toMatchObject({ price: 1.04, obj: null });
    expect(setup({ layout: () => null }).chart.contextMenu(at(1, 1))).toBeNull();
  });
});
