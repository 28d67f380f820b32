import { afterEach, describe, expect, it, vi } from 'vitest';
import { openToken, sealToken, setKeyStore, type KeyStore } from './secureStore';

function memoryKeyStore(): KeyStore & { keys: Map<string, CryptoKey> } {
  const keys = new Map<string, CryptoKey>();
  return {
    keys,
    load: async () => keys.get('k'),
    add: async (key) => {
      if (!keys.has('k')) keys.set('k', key);
      return keys.get('k') as CryptoKey;
    },
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('sealed tokens', () => {
  it('round-trips a token without showing it, under a non-extractable key', async () => {
    const store = memoryKeyStore();
    setKeyStore(store);
    const sealed = await sealToken('secret-access-token');
    expect(sealed).not.toBeNull();
    expect(sealed).not.toContain('secret');
    expect(sealed).toMatch(/^qv1\.[A-Za-z0-9+/=]+\.[A-Za-z0-9+/=]+$/);
    expect(await openToken(sealed as string)).toBe('secret-access-token');
    const key = store.keys.get('k') as CryptoKey;
    expect(key.extractable).toBe(false);
    await expect(crypto.subtle.exportKey('raw', key)).rejects.toThrow();
  });

  it('seals the same token differently each time', async () => {
    setKeyStore(memoryKeyStore());
    expect(await sealToken('t')).not.toBe(await sealToken('t'));
  });

  it('keeps one key across calls and reuses a stored key', async () => {
    const store = memoryKeyStore();
    setKeyStore(store);
    const sealed = await sealToken('abc');
    // A new page load with the same key store opens what the last one sealed.
    setKeyStore(store);
    expect(await openToken(sealed as string)).toBe('abc');
  });

  it.each([
    ['a token sealed under another key', async () => (await sealToken('abc')) as string, true],
    ['a plain token', async () => 'plain-token', false],
    ['a damaged sealed text', async () => ((await sealToken('abc')) as string).slice(0, -4) + 'AAAA', false],
    ['a sealed text with a short iv', async () => 'qv1.AAAA.AAAAAAAAAAAAAAAAAAAAAA==', false],
    ['a text with too many parts', async () => 'qv1.a.b.c', false],
    ['bad base64', async () => 'qv1.%%%.%%%', false],
  ])('opens %s as none', async (_name, makeSealed, switchKey) => {
    setKeyStore(memoryKeyStore());
    const sealed = await makeSealed();
    if (switchKey) setKeyStore(memoryKeyStore());
    expect(await openToken(sealed)).toBeNull();
  });

  it('rejects opening while the key is out of reach, and opens once it is back', async () => {
    const store = memoryKeyStore();
    setKeyStore(store);
    const sealed = (await sealToken('abc')) as string;
    setKeyStore({
      load: () => Promise.reject(new Error('IndexedDB blocked')),
      add: () => Promise.reject(new Error('IndexedDB blocked')),
    });
    // Not null: a token that merely cannot be checked now must not be taken for a broken one.
    await expect(openToken(sealed)).rejects.toThrow('IndexedDB blocked');
    setKeyStore(store);
    expect(await openToken(sealed)).toBe('abc');
  });

  it('does not seal when no key can be kept', async () => {
    setKeyStore({
      load: () => Promise.reject(new Error('IndexedDB blocked')),
      add: () => Promise.reject(new Error('IndexedDB blocked')),
    });
    expect(await sealToken('abc')).toBeNull();
    // The failure is not remembered: once storage works again, sealing works.
    const store = memoryKeyStore();
    setKeyStore(store);
    expect(await sealToken('abc')).not.toBeNull();
  });
});
