// Drags of Navigator items onto charts. Only a drag that this page's own Navigator started is acted on: the
// Navigator registers the item when the drag begins, and a chart accepts a drop only when its data is exactly
// that item. Text dropped from another page or program, even under the same data type, is ignored.

import { isRecord } from './storage';

export const NAV_DRAG_TYPE = 'text/qv-nav';

export type NavigatorItemType = 'ind' | 'custom' | 'ea' | 'script';

export interface NavigatorItem {
  type: NavigatorItemType;
  /** Registry id, server script id or trade-script id; absent for library scripts. */
  id?: string;
  name?: string;
  source?: string;
}

const ITEM_TYPES: readonly string[] = ['ind', 'custom', 'ea', 'script'];

/** The item in the exact shape the terminal acts on, or null. Indicators and trade scripts need their id. */
export function parseNavigatorItem(value: unknown): NavigatorItem | null {
  if (!isRecord(value)) return null;
  const { type, id, name, source } = value;
  if (typeof type !== 'string' || !ITEM_TYPES.includes(type)) return null;
  for (const field of [id, name, source]) if (field !== undefined && typeof field !== 'string') return null;
  if ((type === 'ind' || type === 'script') && (typeof id !== 'string' || id === '')) return null;
  const item: NavigatorItem = { type: type as NavigatorItemType };
  if (typeof id === 'string') item.id = id;
  if (typeof name === 'string') item.name = name;
  if (typeof source === 'string') item.source = source;
  return item;
}

/** The item the Navigator is dragging, taken from its own server-loaded lists, with the text it set. */
let pendingDrag: { item: NavigatorItem; text: string } | null = null;

/** Called by the Navigator when a drag starts: returns the drag data to set under `NAV_DRAG_TYPE`. */
export function beginNavigatorDrag(item: NavigatorItem): string {
  const text = JSON.stringify(item);
  pendingDrag = { item, text };
  return text;
}

/** Called by the Navigator when its drag ends, dropped or not. */
export function endNavigatorDrag(): void {
  pendingDrag = null;
}

/**
 * The item of a chart drop, or null when the drop did not come from this page's Navigator or is malformed.
 * The item is the Navigator's own record (its source is the one the Navigator loaded from the server); the
 * drop's text only has to name it exactly.
 */
export function acceptChartDrop(text: string): NavigatorItem | null {
  if (pendingDrag === null || text !== pendingDrag.text) return null;
  return parseNavigatorItem(pendingDrag.item);
}
