// The grid of tiled chart windows: ceil(sqrt(n)) equal columns and as many equal rows as the windows need.

export interface TileGrid {
  cols: number;
  rows: number;
}

export function tileGrid(count: number): TileGrid {
  if (count <= 1) return { cols: 1, rows: 1 };
  const cols = Math.ceil(Math.sqrt(count));
  return { cols, rows: Math.ceil(count / cols) };
}

/** The CSS column template: columns that may shrink below their content so no chart pushes the grid wider. */
export function gridColumns(count: number): string {
  return Array.from({ length: tileGrid(count).cols }, () => 'minmax(0, 1fr)').join(' ');
}

/** Tiled only in tile mode with more than one window; otherwise the active window alone fills the area. */
export function isTiled(tileMode: boolean, count: number): boolean {
  return tileMode && count > 1;
}
