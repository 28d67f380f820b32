// Saved access tokens are credentials: at rest they are kept only in sealed form, encrypted with an AES-GCM key
// that the browser generates as non-extractable and keeps in IndexedDB. The page can use the key but never read
// it, so a copy of local storage alone does not give the tokens away.

/** Where the one sealing key lives between runs. */
export interface KeyStore {
  load(): Promise<CryptoKey | undefined>;
  /** Adds the key unless one is there already; resolves to the key that is kept. */
  add(key: CryptoKey): Promise<CryptoKey>;
}

const DB_NAME = 'qv_secure';
const DB_STORE = 'keys';
const KEY_ID = 'saved-tokens';
const SEALED_PREFIX = 'qv1.';
const IV_BYTES = 12;

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error('IndexedDB request failed'));
  });
}

function openDatabase(): Promise<IDBDatabase> {
  const open = globalThis.indexedDB.open(DB_NAME, 1);
  open.onupgradeneeded = () => {
    if (!open.result.objectStoreNames.contains(DB_STORE)) open.result.createObjectStore(DB_STORE);
  };
  return request(open);
}

/** The key in the page's IndexedDB (CryptoKey objects are stored as they are, still non-extractable). */
export const indexedDbKeyStore: KeyStore = {
  async load() {
    const db = await openDatabase();
    try {
      const found: unknown = await request(db.transaction(DB_STORE, 'readonly').objectStore(DB_STORE).get(KEY_ID));
      return found instanceof CryptoKey ? found : undefined;
    } finally {
      db.close();
    }
  },
  async add(key) {
    const db = await openDatabase();
    try {
      try {
        await request(db.transaction(DB_STORE, 'readwrite').objectStore(DB_STORE).add(key, KEY_ID));
        return key;
      } catch {
        // Another window of the page stored its key first: use that one, so both seal alike.
        const kept: unknown = await request(db.transaction(DB_STORE, 'readonly').objectStore(DB_STORE).get(KEY_ID));
        if (kept instanceof CryptoKey) return kept;
        throw new Error('no sealing key could be stored');
      }
    } finally {
      db.close();
    }
  },
};

let keyStore: KeyStore = indexedDbKeyStore;
let keyPromise: Promise<CryptoKey> | null = null;

/** Replaces where the key is kept (tests use an in-memory store); forgets the key in use. */
export function setKeyStore(store: KeyStore): void {
  keyStore = store;
  keyPromise = null;
}

async function loadOrCreateKey(): Promise<CryptoKey> {
  const existing = await keyStore.load();
  if (existing) return existing;
  const created = await globalThis.crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, false, [
    'encrypt',
    'decrypt',
  ]);
  return keyStore.add(created);
}

function sealingKey(): Promise<CryptoKey> {
  if (!keyPromise) {
    keyPromise = loadOrCreateKey();
    // A failed attempt (storage blocked for a moment) must not poison every later one.
    keyPromise.catch(() => {
      keyPromise = null;
    });
  }
  return keyPromise;
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The token in sealed form, or null when the platform cannot seal (then the token is not to be kept). */
export async function sealToken(token: string): Promise<string | null> {
  try {
    const key = await sealingKey();
    const iv = globalThis.crypto.getRandomValues(new Uint8Array(IV_BYTES));
    const cipher = await globalThis.crypto.subtle.encrypt({ name: 'AES-GCM', iv }, key, new TextEncoder().encode(token));
    return `${SEALED_PREFIX}${toBase64(iv)}.${toBase64(new Uint8Array(cipher))}`;
  } catch {
    // No IndexedDB or no WebCrypto here: keeping the token in the clear is not an option.
    return null;
  }
}

/**
 * The token back from its sealed form, or null when it cannot be opened (another key, damaged, plain text).
 * Rejects when the key itself is out of reach (storage blocked for the moment): that says nothing about the
 * token, which must then be kept for a later try rather than forgotten.
 */
export async function openToken(sealed: string): Promise<string | null> {
  if (!sealed.startsWith(SEALED_PREFIX)) return null;
  const [ivText, cipherText, ...rest] = sealed.slice(SEALED_PREFIX.length).split('.');
  if (!ivText || !cipherText || rest.length > 0) return null;
  let iv: Uint8Array<ArrayBuffer>;
  let cipher: Uint8Array<ArrayBuffer>;
  try {
    iv = fromBase64(ivText);
    cipher = fromBase64(cipherText);
  } catch {
    // Not base64: a damaged text, which no key opens.
    return null;
  }
  if (iv.length !== IV_BYTES) return null;
  const key = await sealingKey();
  try {
    const plain = await globalThis.crypto.subtle.decrypt({ name: 'AES-GCM', iv }, key, cipher);
    const token = new TextDecoder().decode(plain);
    return token === '' ? null : token;
  } catch {
    // Wrong key or tampered text: the token counts as none and the account needs its password again.
    return null;
  }
}
