// The terminal window's layout record (which panels show and how big they are), its stored form and the
// bounds that the splitters keep.

import { isRecord, parseJson } from './storage';

export interface Layout {
  /** Market Watch shown. */
  mw: boolean;
  /** Navigator shown. */
  nav: boolean;
  /** Toolbox shown. */
  tb: boolean;
  /** Width of the left column, px. */
  leftW: number;
  /** Height of the Toolbox, px. */
  tbH: number;
  /** Market Watch's share of the left column's height when both panels show, 0 to 1. */
  mwFrac: number;
}

export const DEFAULT_LAYOUT: Readonly<Layout> = { mw: true, nav: true, tb: true, leftW: 290, tbH: 240, mwFrac: 0.58 };

export const LAYOUT_KEY = 'qv_layout';

export const LEFT_MIN = 170;
export const LEFT_MAX = 640;
export const MW_FRAC_MIN = 0.15;
export const MW_FRAC_MAX = 0.85;
export const TOOLBOX_MIN = 70;
/** The Toolbox never takes more than this share of the window's inner height. */
export const TOOLBOX_MAX_SHARE = 0.7;
/** Used for the Market Watch splitter when the left column cannot be measured. */
export const LEFT_COLUMN_FALLBACK_HEIGHT = 600;

const isPositiveNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v > 0;

/**
 * `qv_layout`, field by field over the defaults: a flag must be a boolean, a size a positive number and the
 * share a number from 0 to 1; anything else keeps its default. Sizes are clamped as a drag of their splitter
 * would clamp them: a stored width of 1e9 would put the splitter out of reach, with nothing on screen to bring
 * it back. The Toolbox's upper bound depends on the window and is kept where it is drawn (`shownToolboxHeight`).
 */
export function parseLayout(text: string | null): Layout {
  const value = parseJson(text);
  const layout: Layout = { ...DEFAULT_LAYOUT };
  if (!isRecord(value)) return layout;
  for (const key of ['mw', 'nav', 'tb'] as const) {
    if (typeof value[key] === 'boolean') layout[key] = value[key];
  }
  const { leftW, tbH, mwFrac } = value;
  if (isPositiveNumber(leftW)) layout.leftW = dragLeftWidth(leftW, 0);
  if (isPositiveNumber(tbH)) layout.tbH = Math.max(TOOLBOX_MIN, tbH);
  if (typeof mwFrac === 'number' && mwFrac >= 0 && mwFrac <= 1) layout.mwFrac = dragMarketWatchShare(mwFrac, 0, 1);
  return layout;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** Left column width while dragging the vertical splitter. */
export function dragLeftWidth(startWidth: number, dx: number): number {
  return clamp(startWidth + dx, LEFT_MIN, LEFT_MAX);
}

/** Market Watch's share while dragging the splitter between it and the Navigator. */
export function dragMarketWatchShare(startFrac: number, dy: number, columnHeight: number): number {
  const height = columnHeight > 0 ? columnHeight : LEFT_COLUMN_FALLBACK_HEIGHT;
  return clamp(startFrac + dy / height, MW_FRAC_MIN, MW_FRAC_MAX);
}

/** Toolbox height while dragging the splitter above it: dragging up makes it taller. */
export function dragToolboxHeight(startHeight: number, dy: number, windowHeight: number): number {
  return Math.max(TOOLBOX_MIN, Math.min(startHeight - dy, windowHeight * TOOLBOX_MAX_SHARE));
}

/**
 * The height the Toolbox is drawn at: the stored height, but never more than 70 % of the window, so a height
 * stored in a taller window (or by hand) cannot push the charts off the screen.
 */
export function shownToolboxHeight(storedHeight: number, windowHeight: number): number {
  return Math.min(storedHeight, Math.floor(windowHeight * TOOLBOX_MAX_SHARE));
}

/** Flex weights of the two panels of the left column (each 1 when the other is hidden). */
export function leftColumnWeights(layout: Layout): { mw: number; nav: number } {
  const both = layout.mw && layout.nav;
  return { mw: both ? layout.mwFrac : 1, nav: both ? 1 - layout.mwFrac : 1 };
}
