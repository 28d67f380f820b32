// Local-storage access for the workspace's settings, on the page's one storage access (session/storage.ts):
// reads never throw (storage can be switched off or absent, as in unit tests); a failed write (a full quota)
// keeps the setting for this run only.

import { isRecord, parseJson, readLocal, writeLocal } from '../session/storage';

export { isRecord, parseJson };

export const readStored = readLocal;

export function writeStored(key: string, value: string): void {
  // A refused write leaves the value in memory until the window closes.
  writeLocal(key, value);
}

/**
 * The entries of a stored list that are records with a non-empty text under `keyField` not taken by an earlier
 * kept entry, each turned into a value by `build` (null drops the entry and leaves its key free); null when the
 * value is not a list at all, so the caller can tell "nothing stored" from "nothing usable".
 */
export function uniqueEntries<T>(
  value: unknown,
  keyField: string,
  build: (entry: Record<string, unknown>, key: string) => T | null,
): T[] | null {
  if (!Array.isArray(value)) return null;
  const seen = new Set<string>();
  const kept: T[] = [];
  for (const entry of value) {
    if (!isRecord(entry)) continue;
    const key = entry[keyField];
    if (typeof key !== 'string' || key === '' || seen.has(key)) continue;
    const built = build(entry, key);
    if (built === null) continue;
    seen.add(key);
    kept.push(built);
  }
  return kept;
}
