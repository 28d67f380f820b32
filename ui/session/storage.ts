// Reads and writes of the page's local and session storage for subsystem 1. Storage may be switched off or
// refused by the web view's policy (and is absent outside a page), so reads never throw: a value that cannot be
// read is a missing one, and its reader falls back to its default.

type Area = 'localStorage' | 'sessionStorage';

function area(name: Area): Storage | undefined {
  try {
    return globalThis[name];
  } catch {
    // Merely touching the property throws where storage is blocked.
    return undefined;
  }
}

function read(name: Area, key: string): string | null {
  try {
    return area(name)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes the value (null removes the key); false when the storage refused it (full, blocked or absent). */
function write(name: Area, key: string, value: string | null): boolean {
  const storage = area(name);
  if (!storage) return false;
  try {
    if (value === null) storage.removeItem(key);
    else storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export const readLocal = (key: string): string | null => read('localStorage', key);
export const writeLocal = (key: string, value: string | null): boolean => write('localStorage', key, value);
export const readSession = (key: string): string | null => read('sessionStorage', key);
export const writeSession = (key: string, value: string | null): boolean => write('sessionStorage', key, value);

/** The value of a JSON text, or undefined when there is no text or it is not JSON. */
export function parseJson(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** A JSON object (not null, not a list): the shape every stored or received record must have before its fields are read. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
