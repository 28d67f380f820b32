// Which Navigator folders are open, as stored under `qv_nav_open`.

import { isRecord, parseJson } from './storage';

export const NAV_OPEN_KEY = 'qv_nav_open';

export type FolderState = Record<string, boolean>;

export const DEFAULT_FOLDER_STATE: Readonly<FolderState> = { acc: true, ind: true, ea: true, sc: true };

/** The stored record with only its boolean entries; missing or unreadable gives the four top folders open. */
export function parseFolderState(text: string | null): FolderState {
  const value = parseJson(text);
  if (!isRecord(value)) return { ...DEFAULT_FOLDER_STATE };
  const state: FolderState = {};
  for (const [key, open] of Object.entries(value)) if (typeof open === 'boolean') state[key] = open;
  return state;
}
