import { describe, expect, it } from 'vitest';
import type { TickPoint } from '../session/types';
import { drawTickChart, tickChartScale, WAITING_TEXT, type TickChartContext } from './tickChartDrawing';

type Call = [string, ...unknown[]];

/** A context that records its calls and the style in force at each text. */
function recorder(): { ctx: TickChartContext; calls: Call[] } {
  const calls: Call[] = [];
  const ctx = {
    fillStyle: '',
    strokeStyle: '',
    lineWidth: 1,
    font: '',
    fillRect: (...args: unknown[]) => calls.push(['fillRect', ctx.fillStyle, ...args]),
    fillText: (...args: unknown[]) => calls.push(['fillText', ctx.fillStyle, ...args]),
    beginPath: () => calls.push(['beginPath']),
    moveTo: (...args: unknown[]) => calls.push(['moveTo', ...args]),
    lineTo: (...args: unknown[]) => calls.push(['lineTo', ...args]),
    stroke: () => calls.push(['stroke', ctx.strokeStyle, ctx.lineWidth]),
  };
  return { ctx: ctx as unknown as TickChartContext, calls };
}

const points = (...pairs: [number, number][]): TickPoint[] => pairs.map(([b, a], t) => ({ t, b, a }));
const texts = (calls: Call[]) => calls.filter((c) => c[0] === 'fillText').map((c) => c[2]);
const numbersOf = (calls: Call[]) => calls.flatMap((c) => c.slice(1).filter((v): v is number => typeof v === 'number'));

describe('drawTickChart', () => {
  it.each([
    ['no points', []],
    ['one point', points([1.1, 1.1001])],
    ['all prices 0', points([0, 0], [0, 0], [0, 0])],
    ['a price that is not a number', points([1.1, 1.2], [NaN, 1.2])],
  ])('waits for ticks with %s', (_case, history) => {
    const { ctx, calls } = recorder();
    drawTickChart(ctx, 300, 200, history, 5, false);
    expect(calls).toEqual([
      ['fillRect', '#fff', 0, 0, 300, 200],
      ['fillText', '#888', WAITING_TEXT, 10, 20],
    ]);
  });

  it('draws the grid, its prices, both lines and the last quote', () => {
    const { ctx, calls } = recorder();
    drawTickChart(ctx, 366, 212, points([1.1, 1.1002], [1.0998, 1.1], [1.1001, 1.1003]), 5, true);
    expect(calls[0]).toEqual(['fillRect', '#000', 0, 0, 366, 212]);
    // lo 1.0998, hi 1.1003, pad 0.00005: the scale runs from 1.10035 down to 1.09975.
    expect(texts(calls)).toEqual(['1.10035', '1.10020', '1.10005', '1.09990', '1.09975', 'Bid 1.10010', 'Ask 1.10030']);
    const gridLine = calls.findIndex((c) => c[0] === 'moveTo');
    expect(calls.slice(gridLine, gridLine + 3)).toEqual([['moveTo', 0, 6], ['lineTo', 304, 6], ['stroke', '#333', 1]]);
    const lines = calls.filter((c) => c[0] === 'stroke' && c[2] === 1.3).map((c) => c[1]);
    expect(lines).toEqual(['#e53935', '#1e88e5']);
    // The last point sits 66 px before the right edge; the highest ask 0.00005 below the top of the scale.
    const lastYs = calls.filter((c) => c[0] === 'lineTo' && c[1] === 300).map((c) => c[2] as number);
    expect(lastYs).toHaveLength(2);
    expect(lastYs[0]).toBeCloseTo(6 + (0.00005 / 0.0006) * 200, 6);
    expect(calls.filter((c) => c[0] === 'fillText').slice(-2).map((c) => [c[1], c[3], c[4]])).toEqual([
      ['#1e88e5', 8, 204],
      ['#e53935', 110, 204],
    ]);
  });

  it('draws flat lines in the middle for a history of one unchanged price', () => {
    const { ctx, calls } = recorder();
    drawTickChart(ctx, 300, 112, points([2000, 2000], [2000, 2000], [2000, 2000]), 2, false);
    const ys = calls.filter((c) => c[0] === 'lineTo' && c[1] !== 238).map((c) => c[2] as number);
    expect(ys).toHaveLength(4);
    for (const y of ys) expect(y).toBeCloseTo(56, 6);
    expect(texts(calls).slice(0, 5)).toEqual(['2000.20', '2000.10', '2000.00', '1999.90', '1999.80']);
    expect(numbersOf(calls).every(Number.isFinite)).toBe(true);
  });
});

describe('tickChartScale', () => {
  it.each([
    [points([1, 2], [1.5, 1.5]), { top: 2.1, range: 1.2 }],
    [points([5, 5], [5, 5]), { top: 5.0005, range: 0.001 }],
    [points([0, 0], [0, 0]), null],
  ])('%j', (history, scale) => {
    const result = tickChartScale(history);
    if (scale === null) expect(result).toBeNull();
    else {
      expect(result?.top).toBeCloseTo(scale.top, 12);
      expect(result?.range).toBeCloseTo(scale.range, 12);
    }
  });
});
