import type { Browser, Page } from 'playwright-core';
import { build, type Rollup } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './harness';

// The chart's recorder keeps its own copy of the drawing state for the drawing code to read back, while the
// painter worker holds the canvas: that copy must follow the canvas's own rules. Each case makes the same calls
// on a real canvas and on the recorder, in the browser, and reads both back. The recorder is bundled on its own
// for the page.

/** Calls made on `g`, a canvas context or the recorder, after a setting of every kind was made. */
const CASES: [string, string][] = [
  ['an odd dash list is doubled', 'g.setLineDash([4, 2, 1])'],
  ['a dash list with a negative length is ignored', 'g.setLineDash([4, -2])'],
  ['a dash list with a length that is no number is ignored', 'g.setLineDash([4, NaN])'],
  ['an empty dash list is kept', 'g.setLineDash([])'],
  ['a line width of 0 is ignored', 'g.lineWidth = 0'],
  ['a negative line width is ignored', 'g.lineWidth = -1'],
  ['an infinite line width is ignored', 'g.lineWidth = Infinity'],
  ['a line width written as text is read as its number', "g.lineWidth = '3'"],
  ['an alpha above 1 is ignored', 'g.globalAlpha = 1.5'],
  ['an alpha below 0 is ignored', 'g.globalAlpha = -0.1'],
  ['an alpha of 0 is kept', 'g.globalAlpha = 0'],
  ['a transform with an infinite entry is ignored', 'g.setTransform(1, 0, 0, Infinity, 0, 0)'],
  ['a transform with an entry that is no number is ignored', 'g.setTransform(NaN, 0, 0, 1, 0, 0)'],
  ['a transform of finite entries is kept', 'g.setTransform(1.5, 0, 0, 1.5, 3, 4)'],
  ["the chart's font reads back as the canvas writes it", "g.font = '11px Segoe UI, Arial'"],
  ['a font with blanks to spare reads back without them', "g.font = 'bold   13px  Arial'"],
  ['a font without a size is ignored', "g.font = 'Arial'"],
  ['a colour by name reads back in hex', "g.fillStyle = 'RED'"],
  ['a short hex colour reads back long and in lower case', "g.strokeStyle = '#ABC'"],
  ['a colour with alpha reads back as the canvas writes it', "g.fillStyle = 'rgba(255,255,224,0.96)'"],
  ['a transparent colour', "g.strokeStyle = 'transparent'"],
  ['a colour no canvas knows is ignored', "g.fillStyle = 'nonsense'"],
  ['an alignment no canvas knows is ignored', "g.textAlign = 'middle'"],
  ['settings changed after a save come back with the restore', "g.save(); g.font = '20px serif'; g.setLineDash([1]); g.lineWidth = 5; g.restore()"],
];

/** Every setting a chart's drawing code reads back, and a text's width. */
const READ_BACK = `
  const m = g.getTransform();
  return {
    font: g.font, fillStyle: g.fillStyle, strokeStyle: g.strokeStyle, lineWidth: g.lineWidth, globalAlpha: g.globalAlpha,
    textAlign: g.textAlign, dash: g.getLineDash(), transform: [m.a, m.b, m.c, m.d, m.e, m.f], width: g.measureText('1.08345 Wg').width,
  };
`;

/** Settings of every kind away from the defaults, so that a change ignored shows. */
const BEFORE = "g.font = '12px Arial'; g.fillStyle = '#123456'; g.strokeStyle = '#654321'; g.lineWidth = 2; g.globalAlpha = 0.5; g.textAlign = 'right'; g.setLineDash([3, 3]); g.setTransform(2, 0, 0, 2, 0, 0);";

describe("the recorder's copy of the drawing state, beside a real canvas", () => {
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    const built = (await build({
      configFile: false,
      logLevel: 'silent',
      build: { write: false, minify: false, lib: { entry: 'ui/chart/drawRecorder.ts', name: 'ChartRecorder', formats: ['iife'], fileName: 'recorder' } },
    })) as Rollup.RollupOutput[] | Rollup.RollupOutput;
    const code = (Array.isArray(built) ? built[0] : built).output[0].code;
    browser = await launchBrowser();
    page = await browser.newPage();
    await page.setContent('<!doctype html><title>recorder</title>');
    await page.addScriptTag({ content: code });
  });

  afterAll(async () => {
    await browser?.close();
  });

  it.each(CASES)('%s', async (_name, calls) => {
    const [canvas, recorder] = await page.evaluate(
      ({ before, calls, readBack }) => {
        const run = (g: unknown) => new Function('g', `${before}\n${calls};\n${readBack}`)(g) as Record<string, unknown>;
        const { DrawRecorder } = (window as unknown as { ChartRecorder: { DrawRecorder: new () => unknown } }).ChartRecorder;
        return [run(document.createElement('canvas').getContext('2d')), run(new DrawRecorder())];
      },
      { before: BEFORE, calls, readBack: READ_BACK },
    );
    expect(recorder).toEqual(canvas);
  });
});
