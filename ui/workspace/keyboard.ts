// The terminal window's keyboard shortcuts, drawn from the command table and tested top to bottom; the first
// matching row acts.

import { COMMANDS, command, type CommandId, type CommandKey } from './commands';

export interface Shortcut extends CommandKey {
  action: CommandId;
}

export const SHORTCUTS: readonly Shortcut[] = (Object.keys(COMMANDS) as CommandId[]).flatMap((action) => {
  const keys = command(action).keys;
  return keys ? [{ ...keys, action }] : [];
});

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

/** Full-screen flag after the document's full-screen state changed: leaving it by any means clears the flag. */
export function fullScreenAfterDocumentChange(flag: boolean, documentIsFullScreen: boolean): boolean {
  return documentIsFullScreen ? flag : false;
}
