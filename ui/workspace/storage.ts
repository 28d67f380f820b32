// Local-storage access for the workspace's settings. Reads never throw (storage can be switched off or absent,
// as in unit tests); a failed write (a full quota) keeps the setting for this run only.

export function readStored(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    // storage blocked by the web view's policy: behave as if nothing was stored
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // quota exceeded or storage blocked: the value lives on in memory until the window closes
  }
}

/** The parsed JSON value of a text, or undefined when there is no text or it is not JSON. */
export function parseJson(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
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
