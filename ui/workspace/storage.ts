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
