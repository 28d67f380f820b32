// The terminal's small pictures, drawn inline so that they follow the theme's text colour where they
// should and need no image files. Each picture is a list of shapes in a table; the components only look
// a name up and draw what the table says.

import type { ReactElement } from 'react';

/** Paint of one shape; a missing key inherits from the picture (for `ToolIcon`: no fill, stroke in the
 *  current text colour, 1.5 wide, round caps and joins). */
interface Paint {
  fill?: string;
  stroke?: string;
  strokeWidth?: number;
  cap?: 'round';
  join?: 'round';
  /** SVG dash array, on then off */
  dash?: string;
}

export type IconShape =
  | (Paint & { kind: 'path'; d: string })
  | (Paint & { kind: 'circle'; cx: number; cy: number; r: number })
  | (Paint & { kind: 'rect'; x: number; y: number; width: number; height: number; rx?: number });

const path = (d: string, paint: Paint = {}): IconShape => ({ kind: 'path', d, ...paint });
const circle = (cx: number, cy: number, r: number, paint: Paint = {}): IconShape => ({ kind: 'circle', cx, cy, r, ...paint });
const rect = (x: number, y: number, width: number, height: number, rx?: number, paint: Paint = {}): IconShape => ({
  kind: 'rect',
  x,
  y,
  width,
  height,
  ...(rx === undefined ? {} : { rx }),
  ...paint,
});

const CURRENT = 'currentColor';

// ---- Navigator tree icons: 16 by 16 on the view box 0 0 16 16 ----

const STUDY_LINE = 'M2.8 11.5 6 7.2l2.6 2.4 4.6-5.8';
const study = (box: string, frame: string, line: string): IconShape[] => [
  rect(1, 1.5, 14, 13, 1.5, { fill: box, stroke: frame }),
  path(STUDY_LINE, { fill: 'none', stroke: line, strokeWidth: 1.6, cap: 'round', join: 'round' }),
];
const SCRIPT_SHAPES: IconShape[] = [
  path('M3.5 2h8.2c.9 0 1.3.6 1.3 1.4V13c0 .6-.4 1-1 1H4.8c-.8 0-1.3-.5-1.3-1.3z', { fill: '#fef3c7', stroke: '#b45309' }),
  path('M5.5 5h5M5.5 7.4h5M5.5 9.8h3.3', { fill: 'none', stroke: '#b45309', strokeWidth: 1.1, cap: 'round' }),
];

/** The open state of the kind "folder" (the table holds the closed one). */
export const OPEN_FOLDER: readonly IconShape[] = [
  path('M1.5 4h4.2l1.3 1.4h6.5v1.6H4.2L2.2 13H1.5z', { fill: '#e5a50a' }),
  path('M3.8 7h11l-2.2 6H1.6z', { fill: '#f8c537' }),
];

export const TREE_ICONS: Readonly<Record<string, readonly IconShape[]>> = {
  folder: [
    path('M1.5 3.5h4.3l1.4 1.5h7.3v8.5h-13z', { fill: '#e5a50a' }),
    path('M1.5 6.2h13v7.3h-13z', { fill: '#f8c537' }),
  ],
  accounts: [
    circle(6, 5, 2.6, { fill: '#3b82f6' }),
    path('M1.4 13.5c.4-3 2.3-4.6 4.6-4.6s4.2 1.6 4.6 4.6z', { fill: '#3b82f6' }),
    circle(11.3, 5.6, 2, { fill: '#93c5fd' }),
    path('M10 9.2c2.3-.4 4.2.9 4.6 4.3h-3.2', { fill: '#93c5fd' }),
  ],
  account: [
    circle(8, 5, 2.8, { fill: '#16a34a' }),
    path('M2.6 14c.4-3.2 2.6-5 5.4-5s5 1.8 5.4 5z', { fill: '#16a34a' }),
  ],
  indicators: study('#1d4ed8', '#1d4ed8', '#fff'),
  indicator: study('#e8eefc', '#1d4ed8', '#1d4ed8'),
  custom: study('#f3e8ff', '#7c3aed', '#7c3aed'),
  experts: [
    path('M8 2 15 5.4 8 8.8 1 5.4z', { fill: '#0f172a' }),
    path('M4 7.2v3.4c1.1 1.2 2.4 1.8 4 1.8s2.9-.6 4-1.8V7.2L8 9.2z', { fill: '#334155' }),
    path('M14 5.8v4.6', { fill: 'none', stroke: '#eab308', strokeWidth: 1.2 }),
    circle(14, 11, 1, { fill: '#eab308' }),
  ],
  expert: [
    circle(8, 8, 6.3, { fill: '#e2e8f0', stroke: '#475569' }),
    path('M8 3.6v2M8 10.4v2M3.6 8h2M10.4 8h2M4.9 4.9l1.4 1.4M9.7 9.7l1.4 1.4M4.9 11.1l1.4-1.4M9.7 6.3l1.4-1.4', {
      fill: 'none',
      stroke: '#475569',
      strokeWidth: 1.3,
      cap: 'round',
    }),
    circle(8, 8, 1.7, { fill: '#475569' }),
  ],
  scripts: SCRIPT_SHAPES,
  script: SCRIPT_SHAPES,
  add: [
    circle(8, 8, 6, { fill: 'none', stroke: CURRENT }),
    path('M8 5v6M5 8h6', { fill: 'none', stroke: CURRENT, strokeWidth: 1.4, cap: 'round' }),
  ],
};

// ---- toolbar icons: 18 by 18 on the view box 0 0 20 20, outlined in the current colour ----

const DASHED: Paint = { dash: '2 1.5' };
const DOT: Paint = { fill: CURRENT };

export const TOOL_ICONS: Readonly<Record<string, readonly IconShape[]>> = {
  newchart: [rect(2.5, 3.5, 15, 13, 1.5), path('M5 13l3-4 3 2 4-5'), path('M15.5 1.5v4M13.5 3.5h4', { stroke: '#2f7bf5' })],
  marketwatch: [rect(2.5, 3, 15, 14, 1.5), path('M2.5 7h15M8 7v10'), path('M10.5 10.5h4.5M10.5 13.5h4.5')],
  navigator: [path('M3 4.5h5l1.5 1.5H17v9.5H3z'), path('M6 10h8M6 12.8h5')],
  toolbox: [rect(2.5, 3, 15, 14, 1.5), path('M2.5 11h15'), path('M5 13.5h3M10 13.5h5')],
  ide: [path('M7 6l-4 4 4 4M13 6l4 4-4 4M11 4l-2 12')],
  algo: [circle(10, 10, 7.5), path('M8.3 7v6l5-3z', { fill: CURRENT, stroke: 'none' })],
  order: [rect(3, 3, 14, 14, 2), path('M10 6.5v7M6.5 10h7', { stroke: '#16a34a', strokeWidth: 2 })],
  copy: [rect(6.5, 6.5, 10, 10, 1.5), path('M13.5 6.5V4.5a1 1 0 0 0-1-1h-8a1 1 0 0 0-1 1v8a1 1 0 0 0 1 1h2')],
  bars: [path('M6 3v13M3.5 6H6M6 12h2.5M14 5v12M11.5 8H14M14 14h2.5')],
  candles: [
    path('M6 2.5v3M6 14v3.5M14 4v3M14 13.5v3'),
    rect(4, 5.5, 4, 8.5, undefined, { fill: '#16a34a', stroke: '#16a34a' }),
    rect(12, 7, 4, 6.5, undefined, { fill: '#e53935', stroke: '#e53935' }),
  ],
  line: [path('M2.5 15l4.5-5 3.5 3 7-8.5')],
  zoomin: [circle(8.5, 8.5, 5.5), path('M12.5 12.5L17 17M6 8.5h5M8.5 6v5')],
  zoomout: [circle(8.5, 8.5, 5.5), path('M12.5 12.5L17 17M6 8.5h5')],
  tile: [rect(2.5, 2.5, 6.5, 6.5), rect(11, 2.5, 6.5, 6.5), rect(2.5, 11, 6.5, 6.5), rect(11, 11, 6.5, 6.5)],
  autoscroll: [path('M3 10h11M10 6l4 4-4 4M17 4v12')],
  shift: [path('M3 4v12M3 10h7'), path('M13 7l3 3-3 3', DASHED)],
  indicators: [path('M2.5 13c2-6 4-6 6-1s4 5 9-7'), path('M2.5 16.5h15')],
  screenshot: [path('M3 6.5h3l1.5-2h5l1.5 2h3v9.5H3z'), circle(10, 11, 3)],
  cursor: [path('M5 2.5l9.5 9-4.2.4 2.4 5-1.8.8-2.4-5L5 15.5z')],
  cross: [path('M10 2.5v15M2.5 10h15'), circle(10, 10, 2)],
  vline: [path('M10 2.5v15'), circle(10, 10, 1.6, DOT)],
  hline: [path('M2.5 10h15'), circle(10, 10, 1.6, DOT)],
  trend: [path('M3.5 16.5l13-13'), circle(3.5, 16.5, 1.6, DOT), circle(16.5, 3.5, 1.6, DOT)],
  fibo: [path('M2.5 4h15M2.5 8h15M2.5 11.5h15M2.5 16h15'), path('M4 16L16 4', DASHED)],
  text: [path('M4 4.5h12M10 4.5v12')],
  full: [path('M3 7.5V3h4.5M12.5 3H17v4.5M17 12.5V17h-4.5M7.5 17H3v-4.5')],
  props: [
    circle(10, 10, 2.6),
    path('M10 2.5v2.2M10 15.3v2.2M2.5 10h2.2M15.3 10h2.2M4.7 4.7l1.6 1.6M13.7 13.7l1.6 1.6M4.7 15.3l1.6-1.6M13.7 6.3l1.6-1.6'),
  ],
};

function drawShape(shape: IconShape, index: number): ReactElement {
  const paint = {
    fill: shape.fill,
    stroke: shape.stroke,
    strokeWidth: shape.strokeWidth,
    strokeLinecap: shape.cap,
    strokeLinejoin: shape.join,
    strokeDasharray: shape.dash,
  };
  switch (shape.kind) {
    case 'path':
      return <path key={index} d={shape.d} {...paint} />;
    case 'circle':
      return <circle key={index} cx={shape.cx} cy={shape.cy} r={shape.r} {...paint} />;
    case 'rect':
      return <rect key={index} x={shape.x} y={shape.y} width={shape.width} height={shape.height} rx={shape.rx} {...paint} />;
  }
}

// Own keys only: a name such as "constructor" must not find something on the prototype.
function lookUp(table: Readonly<Record<string, readonly IconShape[]>>, name: string): readonly IconShape[] | undefined {
  return Object.hasOwn(table, name) ? table[name] : undefined;
}

/** A Navigator tree icon; `open` picks the open folder. An unknown kind draws nothing. */
export function TreeIcon({ kind, open = false }: { kind: string; open?: boolean }) {
  const shapes = kind === 'folder' && open ? OPEN_FOLDER : lookUp(TREE_ICONS, kind);
  if (!shapes) return null;
  return (
    <svg width={16} height={16} viewBox="0 0 16 16" aria-hidden="true" focusable="false">
      {shapes.map(drawShape)}
    </svg>
  );
}

/** A toolbar icon, outlined in the current text colour. An unknown name draws nothing. */
export function ToolIcon({ name }: { name: string }) {
  const shapes = lookUp(TOOL_ICONS, name);
  if (!shapes) return null;
  return (
    <svg
      width={18}
      height={18}
      viewBox="0 0 20 20"
      fill="none"
      stroke={CURRENT}
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {shapes.map(drawShape)}
    </svg>
  );
}

// ---- connection signal ----

/** Round-trip limits in milliseconds, best first: a ping below `below` earns `level` bars. */
export const SIGNAL_LEVELS: readonly { below: number; level: number }[] = [
  { below: 80, level: 4 },
  { below: 200, level: 3 },
  { below: 500, level: 2 },
];

/** Colour of the lit bars by level (index = level). */
export const SIGNAL_COLORS: readonly string[] = ['#dc2626', '#dc2626', '#ca8a04', '#16a34a', '#16a34a'];

/** Unlit bars: grey at one third opacity. */
export const SIGNAL_OFF = '#9ca3af55';

/** Bars lit for a round trip; none without a measured ping (null, or not a finite number). */
export function signalLevel(ping: number | null | undefined): number {
  if (ping == null || !Number.isFinite(ping)) return 0;
  return SIGNAL_LEVELS.find((step) => ping < step.below)?.level ?? 1;
}

const BAR_INDEXES = [0, 1, 2, 3];

/** Four bars rising to the right on a shared bottom line. */
export function SignalBars({ ping }: { ping?: number | null }) {
  const level = signalLevel(ping);
  return (
    <svg className="sig" width={16} height={12} viewBox="0 0 16 12" aria-hidden="true" focusable="false">
      {BAR_INDEXES.map((i) => (
        <rect key={i} x={4 * i} y={9 - 3 * i} width={3} height={3 + 3 * i} fill={i < level ? SIGNAL_COLORS[level] : SIGNAL_OFF} />
      ))}
    </svg>
  );
}
