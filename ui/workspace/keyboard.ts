// The terminal window's keyboard shortcuts as one table, tested top to bottom; the first matching row acts.

export type ShortcutAction =
  | 'chartProperties'
  | 'newOrder'
  | 'toggleFullScreen'
  | 'leaveFullScreen'
  | 'toggleMarketWatch'
  | 'toggleNavigator'
  | 'toggleToolbox'
  | 'indicatorsList'
  | 'toggleGrid'
  | 'toggleVolumes'
  | 'toggleTile'
  | 'barChart'
  | 'candles'
  | 'lineChart';

export interface Shortcut {
  /** The key, lower case for letters. */
  key: string;
  modifier?: 'ctrl' | 'alt';
  /** Also acts while typing in an input, text area or select. */
  inFields: boolean;
  /** Acts only in full-screen mode. */
  onlyFullScreen?: boolean;
  action: ShortcutAction;
  preventDefault: boolean;
}

export const SHORTCUTS: readonly Shortcut[] = [
  { key: 'f8', inFields: true, action: 'chartProperties', preventDefault: true },
  { key: 'f9', inFields: true, action: 'newOrder', preventDefault: true },
  { key: 'f11', inFields: true, action: 'toggleFullScreen', preventDefault: true },
  // Escape only ever leaves full screen: it must never switch the mode on.
  { key: 'escape', inFields: true, onlyFullScreen: true, action: 'leaveFullScreen', preventDefault: false },
  { key: 'm', modifier: 'ctrl', inFields: false, action: 'toggleMarketWatch', preventDefault: true },
  { key: 'n', modifier: 'ctrl', inFields: false, action: 'toggleNavigator', preventDefault: true },
  { key: 't', modifier: 'ctrl', inFields: false, action: 'toggleToolbox', preventDefault: true },
  { key: 'i', modifier: 'ctrl', inFields: true, action: 'indicatorsList', preventDefault: true },
  { key: 'g', modifier: 'ctrl', inFields: false, action: 'toggleGrid', preventDefault: true },
  { key: 'l', modifier: 'ctrl', inFields: false, action: 'toggleVolumes', preventDefault: true },
  { key: 'r', modifier: 'alt', inFields: true, action: 'toggleTile', preventDefault: true },
  { key: '1', modifier: 'alt', inFields: true, action: 'barChart', preventDefault: true },
  { key: '2', modifier: 'alt', inFields: true, action: 'candles', preventDefault: true },
  { key: '3', modifier: 'alt', inFields: true, action: 'lineChart', preventDefault: true },
];

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  /** The event's target is an input, a text area or a select. */
  inField: boolean;
}

/** The first row that matches; further modifiers held at the same time do not stop a match. */
export function matchShortcut(press: KeyPress, fullScreen: boolean): Shortcut | null {
  const key = press.key.toLowerCase();
  for (const row of SHORTCUTS) {
    if (row.key !== key) continue;
    if (row.modifier === 'ctrl' && !press.ctrlKey) continue;
    if (row.modifier === 'alt' && !press.altKey) continue;
    if (press.inField && !row.inFields) continue;
    if (row.onlyFullScreen && !fullScreen) continue;
    return row;
  }
  return null;
}

/** Whether an event target is a place where text is typed (shortcuts that edit text then stay out). */
export function isTextField(target: { tagName?: unknown } | null): boolean {
  const tag = typeof target?.tagName === 'string' ? target.tagName.toUpperCase() : '';
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT';
}

/** Full-screen flag after the document's full-screen state changed: leaving it by any means clears the flag. */
export function fullScreenAfterDocumentChange(flag: boolean, documentIsFullScreen: boolean): boolean {
  return documentIsFullScreen ? flag : false;
}
