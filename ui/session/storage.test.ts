import { afterEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from './memoryStorage';
import { parseJson, readLocal, readSession, writeLocal, writeSession } from './storage';

afterEach(() => {
  vi.unstubAllGlobals();
});

const refusing = {
  getItem: () => {
    throw new DOMException('denied', 'SecurityError');
  },
  setItem: () => {
    throw new DOMException('full', 'QuotaExceededError');
  },
  removeItem: () => {
    throw new DOMException('denied', 'SecurityError');
  },
};

const areas = [
  ['local storage', 'localStorage', readLocal, writeLocal],
  ['session storage', 'sessionStorage', readSession, writeSession],
] as const;

describe.each(areas)('%s', (_name, global, read, write) => {
  it('reads what was written and removes on null', () => {
    vi.stubGlobal(global, memoryStorage({ a: '1' }));
    expect(read('a')).toBe('1');
    expect(read('b')).toBeNull();
    expect(write('b', '2')).toBe(true);
    expect(read('b')).toBe('2');
    expect(write('a', null)).toBe(true);
    expect(read('a')).toBeNull();
  });

  it.each([
    ['a storage that refuses every call', refusing],
    ['no storage at all', undefined],
  ])('never throws with %s', (_case, storage) => {
    vi.stubGlobal(global, storage);
    expect(read('a')).toBeNull();
    expect(write('a', '1')).toBe(false);
    expect(write('a', null)).toBe(false);
  });

  it('never throws when touching the storage itself throws', () => {
    vi.stubGlobal(global, undefined);
    Object.defineProperty(globalThis, global, {
      configurable: true,
      get() {
        throw new DOMException('blocked', 'SecurityError');
      },
    });
    try {
      expect(read('a')).toBeNull();
      expect(write('a', '1')).toBe(false);
    } finally {
      Object.defineProperty(globalThis, global, { configurable: true, value: undefined, writable: true });
    }
  });
});

describe('parseJson', () => {
  it.each([
    ['no text', null, undefined],
    ['an empty text', '', undefined],
    ['a cut-off text', '[{"a":1}', undefined],
    ['a list', '[1,2]', [1, 2]],
    ['an object', '{"a":"b"}', { a: 'b' }],
    ['null', 'null', null],
    ['a bare text', '"dark"', 'dark'],
  ])('%s', (_name, text, value) => {
    expect(parseJson(text)).toEqual(value);
  });
});
