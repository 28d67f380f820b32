import type { BrowserContext } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { setUpTerminal, type CanvasPixels } from './harness';

// The chart's dashed grid at whole device pixel ratios, where each line is copied from one line's picture: the
// lines must be crisp, one CSS pixel thick on whole device pixels, the top one on the plot's first row, with
// 3 px dashes and gaps from the plot's left or top edge, whole pixels in the grid colour. Horizontal lines are read
// between the newest bar and the price axis, where nothing else crosses them but the bid line; vertical ones
// wherever no candle lies over them.

const GRID = '#2b2b2b';

const LAYOUT = (context: BrowserContext) =>
  context.addInitScript(
    ({ grid }) => {
      localStorage.setItem('qv_wins', JSON.stringify([{ id: 'w0', symbol: 'EURUSD', tf: 'H1' }]));
      localStorage.setItem('qv_win_active', 'w0');
      localStorage.setItem('qv_indicators', '[]');
      localStorage.setItem(
        'qv_chart_cfg',
        JSON.stringify({ countdown: false, levels: false, history: false, separators: false, askLine: false, lastLine: false, colors: { grid } }),
      );
    },
    { grid: GRID },
  );

describe.each([1, 2])('the chart grid at a device pixel ratio of %d', (ratio) => {
  const terminal = setUpTerminal({ paused: true, login: true, beforeLoad: LAYOUT, context: { deviceScaleFactor: ratio } });

  it('draws crisp dashes on whole device pixels, where the lines are', async () => {
    const { page } = terminal;
    await page.locator('.chart[data-bars]:not([data-bars="0"])').waitFor();
    await page.mouse.move(1, 1);
    const found = await page.locator('.chart .chart-canvas canvas').first().evaluate(async (canvas: HTMLCanvasElement) => {
      const r = window.devicePixelRatio;
      const { width: W, height: H, data: px } = await (window as unknown as { canvasPixels: CanvasPixels }).canvasPixels(canvas);
      const at = (x: number, y: number) => (y * W + x) * 4;
      const is = (x: number, y: number, [R, G, B]: number[]) => {
        const i = at(x, y);
        return px[i] === R && px[i + 1] === G && px[i + 2] === B;
      };
      const grid = [0x2b, 0x2b, 0x2b];
      const bg = [0, 0, 0];
      // The price axis' line: the first column that is the grid colour down most of the canvas (the price tags'
      // boxes lie over it).
      let axis = -1;
      for (let x = 0; x < W && axis < 0; x++) {
        let count = 0;
        for (let y = 0; y < H; y++) if (is(x, y, grid)) count++;
        if (count > H / 2) axis = x;
      }
      let plotBottom = H;
      while (plotBottom > 0 && !is(axis, plotBottom - 1, grid)) plotBottom--;
      // Right of the newest candle: nothing but the grid, the bid line (coloured across the plot) and the
      // background.
      const coloured = (x: number, y: number) => {
        const i = at(x, y);
        return px[i] !== px[i + 1] || px[i + 1] !== px[i + 2];
      };
      let newest = 0;
      for (let y = 0; y < plotBottom; y++) {
        let count = 0;
        for (let x = 0; x < axis; x++) if (coloured(x, y)) count++;
        if (count > axis / 2) continue;
        for (let x = newest; x < axis; x++) if (coloured(x, y)) newest = x;
      }
      const from = newest + 3 * r;
      const rows: number[] = [];
      const crossed = new Set<number>();
      for (let y = 0; y < plotBottom; y++) {
        let gridRow = false;
        let bidRow = false;
        for (let x = from; x < axis; x++) {
          if (is(x, y, grid)) gridRow = true;
          else if (!is(x, y, bg)) bidRow = true;
        }
        if (gridRow && !bidRow) rows.push(y);
        if (gridRow || bidRow) crossed.add(y);
      }
      // The vertical lines: the columns where a dash begins below the top line.
      const columns: number[] = [];
      for (let x = 0; x < axis; x++) if (is(x, r, grid)) columns.push(x);
      const runs = (at: number[]) => {
        const out: number[][] = [];
        for (const v of at) {
          const run = out[out.length - 1];
          if (run && v === run[run.length - 1] + 1) run.push(v);
          else out.push([v]);
        }
        return out;
      };
      const wrong: string[] = [];
      const lines = runs(rows);
      const verticals = runs(columns);
      // Each line a CSS pixel thick, on whole CSS pixels; the top one on the plot's first.
      for (const line of [...lines, ...verticals]) if (line.length !== r || line[0] % r !== 0) wrong.push(`line at ${line.join(',')}`);
      if (lines[0]?.[0] !== 0) wrong.push(`top line at row ${lines[0]?.[0]}`);
      const dash = (at: number) => Math.floor(at / (3 * r)) % 2 === 0;
      for (const y of rows) {
        for (let x = from; x < axis; x++) if (!is(x, y, dash(x) ? grid : bg)) wrong.push(`${dash(x) ? 'dash' : 'gap'} at ${x},${y}`);
      }
      // Down a vertical line, where no horizontal line crosses: a dash or the background, or whatever is drawn
      // over the grid (candles, in colour).
      for (const x of columns) {
        for (let y = r; y < plotBottom; y++) {
          if (crossed.has(y) || coloured(x, y)) continue;
          if (!is(x, y, dash(y) ? grid : bg)) wrong.push(`${dash(y) ? 'dash' : 'gap'} at ${x},${y}`);
        }
      }
      return { lines: lines.length, verticals: verticals.length, width: axis - from, wrong: wrong.slice(0, 10) };
    });
    expect(found.width).toBeGreaterThan(40 * ratio);
    expect(found.lines).toBeGreaterThanOrEqual(5);
    expect(found.verticals).toBeGreaterThanOrEqual(5);
    expect(found.wrong).toEqual([]);
  });
});
