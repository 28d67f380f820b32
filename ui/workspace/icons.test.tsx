import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { SignalBars, ToolIcon, TOOL_ICONS, TreeIcon, TREE_ICONS, signalLevel } from './icons';

// The toolbar's tools and buttons, and the tiled chart window's title row, ask for these names.
const TOOLBAR_NAMES = [
  'newchart', 'marketwatch', 'navigator', 'toolbox', 'ide', 'algo', 'order', 'copy',
  'bars', 'candles', 'line', 'zoomin', 'zoomout', 'tile', 'autoscroll', 'shift', 'indicators', 'props', 'screenshot',
  'cursor', 'cross', 'vline', 'hline', 'trend', 'fibo', 'text', 'full',
];
// The Navigator's folders, items and link rows ask for these kinds.
const NAVIGATOR_KINDS = ['folder', 'accounts', 'account', 'indicators', 'indicator', 'custom', 'experts', 'expert', 'scripts', 'script', 'add'];

const ARG_COUNTS: Record<string, number> = { m: 2, l: 2, h: 1, v: 1, c: 6, s: 4, q: 4, t: 2, a: 7, z: 0 };

/**
 * Walks SVG path data the way a renderer does and returns every end point in absolute coordinates.
 * Throws on anything a renderer would reject or silently cut short: a missing leading move, an unknown
 * command, a number count that does not fit the command, or a malformed arc flag.
 */
function pathEndPoints(d: string): [number, number][] {
  const tokens = d.match(/[a-zA-Z]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?/g) ?? [];
  const leftover = d.replace(/[a-zA-Z]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[\s,]/g, '');
  if (leftover) throw new Error(`stray characters "${leftover}" in ${d}`);
  if (!/^[mM]$/.test(tokens[0] ?? '')) throw new Error(`path does not start with a move: ${d}`);
  const points: [number, number][] = [];
  let x = 0;
  let y = 0;
  let startX = 0;
  let startY = 0;
  let i = 0;
  while (i < tokens.length) {
    const command = tokens[i++];
    const lower = command.toLowerCase();
    const count = ARG_COUNTS[lower];
    if (count === undefined) throw new Error(`unknown command ${command} in ${d}`);
    const args: number[] = [];
    while (i < tokens.length && !/^[a-zA-Z]$/.test(tokens[i])) args.push(Number(tokens[i++]));
    if (count === 0) {
      if (args.length) throw new Error(`numbers after ${command} in ${d}`);
      x = startX;
      y = startY;
      continue;
    }
    if (args.length === 0 || args.length % count !== 0) throw new Error(`${command} takes ${count}s, got ${args.length} in ${d}`);
    const relative = command === lower;
    for (let k = 0; k < args.length; k += count) {
      const a = args.slice(k, k + count);
      const ox = relative ? x : 0;
      const oy = relative ? y : 0;
      if (lower === 'h') x = ox + a[0];
      else if (lower === 'v') y = oy + a[0];
      else {
        if (lower === 'a' && !(a[3] in { 0: 1, 1: 1 } && a[4] in { 0: 1, 1: 1 })) throw new Error(`bad arc flags in ${d}`);
        x = ox + a[count - 2];
        y = oy + a[count - 1];
      }
      if (lower === 'm' && k === 0) {
        startX = x;
        startY = y;
      }
      points.push([x, y]);
    }
  }
  return points;
}

/** Every element of a rendered picture with its attributes, via the browser-free markup. */
function elements(markup: string): { tag: string; attrs: Record<string, string> }[] {
  return [...markup.matchAll(/<(\w+)([^>]*?)\/?>/g)].map(([, tag, rest]) => ({
    tag,
    attrs: Object.fromEntries([...rest.matchAll(/([\w-]+)="([^"]*)"/g)].map(([, k, v]) => [k, v])),
  }));
}

describe('pathEndPoints (the checker itself)', () => {
  it.each([
    ['M1 2h3v4z', [[1, 2], [4, 2], [4, 6]]],
    ['M2.8 11.5 6 7.2l2.6 2.4', [[2.8, 11.5], [6, 7.2], [8.6, 9.6]]],
    ['M13.5 6.5V4.5a1 1 0 0 0-1-1h-8', [[13.5, 6.5], [13.5, 4.5], [12.5, 3.5], [4.5, 3.5]]],
  ])('follows %s', (d, expected) => {
    pathEndPoints(d).forEach(([px, py], k) => {
      expect(px).toBeCloseTo(expected[k][0]);
      expect(py).toBeCloseTo(expected[k][1]);
    });
  });

  it.each(['1 2h3', 'M1 2h', 'M1 2l3', 'M1 2c1 2 3 4 5', 'M1 2x4', 'M1 2a1 1 0 2 0 3 3'])('rejects %s', (d) => {
    expect(() => pathEndPoints(d)).toThrow();
  });
});

describe('ToolIcon', () => {
  it('has exactly the toolbar names', () => {
    expect(Object.keys(TOOL_ICONS).sort()).toEqual([...TOOLBAR_NAMES].sort());
  });

  it.each(TOOLBAR_NAMES)('%s draws an 18 px outline on 0 0 20 20 with valid shapes inside the box', (name) => {
    const [svg, ...shapes] = elements(renderToStaticMarkup(<ToolIcon name={name} />));
    expect(svg.tag).toBe('svg');
    expect(svg.attrs).toMatchObject({
      width: '18', height: '18', viewBox: '0 0 20 20', fill: 'none', stroke: 'currentColor',
      'stroke-width': '1.5', 'stroke-linecap': 'round', 'stroke-linejoin': 'round', 'aria-hidden': 'true',
    });
    expect(shapes.length).toBeGreaterThan(0);
    for (const { tag, attrs } of shapes) {
      if (tag === 'path') {
        for (const [px, py] of pathEndPoints(attrs.d)) {
          expect(px).toBeGreaterThanOrEqual(0);
          expect(px).toBeLessThanOrEqual(20);
          expect(py).toBeGreaterThanOrEqual(0);
          expect(py).toBeLessThanOrEqual(20);
        }
      } else if (tag === 'circle') {
        const [cx, cy, r] = [Number(attrs.cx), Number(attrs.cy), Number(attrs.r)];
        expect(r).toBeGreaterThan(0);
        expect(Math.min(cx - r, cy - r)).toBeGreaterThanOrEqual(0);
        expect(Math.max(cx + r, cy + r)).toBeLessThanOrEqual(20);
      } else {
        expect(tag).toBe('rect');
        const [x, y, w, h] = [attrs.x, attrs.y, attrs.width, attrs.height].map(Number);
        expect(Math.min(w, h)).toBeGreaterThan(0);
        expect(Math.min(x, y)).toBeGreaterThanOrEqual(0);
        expect(Math.max(x + w, y + h)).toBeLessThanOrEqual(20);
      }
    }
  });

  // Shapes whose paint departs from the outline, and a sample of plain ones, exactly as drawn.
  it.each([
    ['newchart', '<path d="M15.5 1.5v4M13.5 3.5h4" stroke="#2f7bf5"></path>'],
    ['newchart', '<rect x="2.5" y="3.5" width="15" height="13" rx="1.5"></rect>'],
    ['algo', '<path d="M8.3 7v6l5-3z" fill="currentColor" stroke="none"></path>'],
    ['order', '<path d="M10 6.5v7M6.5 10h7" stroke="#16a34a" stroke-width="2"></path>'],
    ['candles', '<rect x="4" y="5.5" width="4" height="8.5" fill="#16a34a" stroke="#16a34a"></rect>'],
    ['candles', '<rect x="12" y="7" width="4" height="6.5" fill="#e53935" stroke="#e53935"></rect>'],
    ['shift', '<path d="M13 7l3 3-3 3" stroke-dasharray="2 1.5"></path>'],
    ['fibo', '<path d="M4 16L16 4" stroke-dasharray="2 1.5"></path>'],
    ['vline', '<circle cx="10" cy="10" r="1.6" fill="currentColor"></circle>'],
    ['trend', '<circle cx="16.5" cy="3.5" r="1.6" fill="currentColor"></circle>'],
    ['tile', '<rect x="11" y="11" width="6.5" height="6.5"></rect>'],
    ['copy', '<path d="M13.5 6.5V4.5a1 1 0 0 0-1-1h-8a1 1 0 0 0-1 1v8a1 1 0 0 0 1 1h2"></path>'],
    ['cursor', '<path d="M5 2.5l9.5 9-4.2.4 2.4 5-1.8.8-2.4-5L5 15.5z"></path>'],
  ])('%s draws %s', (name, shape) => {
    expect(renderToStaticMarkup(<ToolIcon name={name} />)).toContain(shape);
  });

  it('keeps the four tile squares apart', () => {
    const squares = elements(renderToStaticMarkup(<ToolIcon name="tile" />)).filter((e) => e.tag === 'rect');
    expect(squares.map((s) => `${s.attrs.x},${s.attrs.y}`)).toEqual(['2.5,2.5', '11,2.5', '2.5,11', '11,11']);
  });

  it.each(['', 'Candles', 'constructor', 'toString', '__proto__'])('draws nothing for the unknown name "%s"', (name) => {
    expect(renderToStaticMarkup(<ToolIcon name={name} />)).toBe('');
  });
});

describe('TreeIcon', () => {
  it.each(NAVIGATOR_KINDS.flatMap((kind) => (kind === 'folder' ? [[kind, false], [kind, true]] : [[kind, false]])) as [string, boolean][])(
    '%s (open %s) draws 16 px on 0 0 16 16 with valid shapes inside the box',
    (kind, open) => {
      const [svg, ...shapes] = elements(renderToStaticMarkup(<TreeIcon kind={kind} open={open} />));
      expect(svg.attrs).toMatchObject({ width: '16', height: '16', viewBox: '0 0 16 16', 'aria-hidden': 'true' });
      expect(shapes.length).toBeGreaterThan(0);
      for (const { tag, attrs } of shapes) {
        // the picture sets no paint of its own, so every shape must say how it is painted
        expect(attrs.fill ?? attrs.stroke).toBeDefined();
        if (tag === 'path') {
          for (const [px, py] of pathEndPoints(attrs.d)) {
            expect(Math.min(px, py)).toBeGreaterThanOrEqual(0);
            expect(Math.max(px, py)).toBeLessThanOrEqual(16);
          }
        }
      }
    },
  );

  it('draws the closed folder unless open, and the open one when open', () => {
    const closed = renderToStaticMarkup(<TreeIcon kind="folder" open={false} />);
    expect(closed).toContain('d="M1.5 3.5h4.3l1.4 1.5h7.3v8.5h-13z" fill="#e5a50a"');
    expect(closed).toContain('d="M1.5 6.2h13v7.3h-13z" fill="#f8c537"');
    expect(renderToStaticMarkup(<TreeIcon kind="folder" />)).toBe(closed);
    const open = renderToStaticMarkup(<TreeIcon kind="folder" open />);
    expect(open).toContain('d="M1.5 4h4.2l1.3 1.4h6.5v1.6H4.2L2.2 13H1.5z" fill="#e5a50a"');
    expect(open).toContain('d="M3.8 7h11l-2.2 6H1.6z" fill="#f8c537"');
  });

  it('ignores open for every kind but folder', () => {
    expect(renderToStaticMarkup(<TreeIcon kind="expert" open />)).toBe(renderToStaticMarkup(<TreeIcon kind="expert" />));
  });

  it.each([
    ['indicators', 'fill="#1d4ed8" stroke="#1d4ed8"', 'stroke="#fff"'],
    ['indicator', 'fill="#e8eefc" stroke="#1d4ed8"', 'stroke="#1d4ed8"'],
    ['custom', 'fill="#f3e8ff" stroke="#7c3aed"', 'stroke="#7c3aed"'],
  ])('%s: the framed box (%s) and the study line (%s)', (kind, box, line) => {
    const markup = renderToStaticMarkup(<TreeIcon kind={kind} />);
    expect(markup).toContain(`<rect x="1" y="1.5" width="14" height="13" rx="1.5" ${box}>`);
    expect(markup).toContain(
      `<path d="M2.8 11.5 6 7.2l2.6 2.4 4.6-5.8" fill="none" ${line} stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">`,
    );
  });

  it('draws scripts and script alike, and the add mark in the current colour', () => {
    expect(renderToStaticMarkup(<TreeIcon kind="scripts" />)).toBe(renderToStaticMarkup(<TreeIcon kind="script" />));
    const add = renderToStaticMarkup(<TreeIcon kind="add" />);
    expect(add).toContain('<circle cx="8" cy="8" r="6" fill="none" stroke="currentColor">');
    expect(add).toContain('<path d="M8 5v6M5 8h6" fill="none" stroke="currentColor" stroke-width="1.4" stroke-linecap="round">');
  });

  it.each(['', 'folder-open', 'Folder', 'constructor', 'hasOwnProperty'])('draws nothing for the unknown kind "%s"', (kind) => {
    expect(renderToStaticMarkup(<TreeIcon kind={kind} />)).toBe('');
  });

  it('has exactly the Navigator kinds', () => {
    expect(Object.keys(TREE_ICONS).sort()).toEqual([...NAVIGATOR_KINDS].sort());
  });
});

describe('SignalBars', () => {
  const GREY = '#9ca3af55';
  it.each([
    [null, 0, GREY],
    [undefined, 0, GREY],
    [Number.NaN, 0, GREY],
    [0, 4, '#16a34a'],
    [79.9, 4, '#16a34a'],
    [80, 3, '#16a34a'],
    [199.99, 3, '#16a34a'],
    [200, 2, '#ca8a04'],
    [499.9, 2, '#ca8a04'],
    [500, 1, '#dc2626'],
    [12_000, 1, '#dc2626'],
  ])('ping %s lights %i bar(s) in %s', (ping, lit, colour) => {
    expect(signalLevel(ping)).toBe(lit);
    const [svg, ...bars] = elements(renderToStaticMarkup(<SignalBars ping={ping} />));
    expect(svg.attrs).toMatchObject({ class: 'sig', width: '16', height: '12', viewBox: '0 0 16 12', 'aria-hidden': 'true' });
    expect(bars.map((b) => b.attrs.fill)).toEqual([0, 1, 2, 3].map((i) => (i < lit ? colour : GREY)));
  });

  it('draws four bars rising to the right on one bottom line', () => {
    const bars = elements(renderToStaticMarkup(<SignalBars ping={50} />)).slice(1);
    expect(bars.map((b) => [b.attrs.x, b.attrs.y, b.attrs.width, b.attrs.height].map(Number))).toEqual([
      [0, 9, 3, 3],
      [4, 6, 3, 6],
      [8, 3, 3, 9],
      [12, 0, 3, 12],
    ]);
    for (const b of bars) expect(Number(b.attrs.y) + Number(b.attrs.height)).toBe(12);
  });
});
