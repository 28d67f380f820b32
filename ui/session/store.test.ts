import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from './memoryStorage';
import type * as StoreModule from './store';

// Each test loads a fresh store so that initial values read from storage at load can be varied.
async function loadStore(stored: Record<string, string> = {}): Promise<typeof StoreModule> {
  vi.stubGlobal('localStorage', memoryStorage(stored));
  vi.resetModules();
  return import('./store');
}

beforeEach(() => {
  vi.stubGlobal('requestAnimationFrame', () => 0);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('initial values', () => {
  it('has the seventeen keys with their defaults', async () => {
    const store = await loadStore();
    expect(store.getState()).toEqual({
      session: null,
      instruments: {},
      order: [],
      ticks: {},
      dir: {},
      selected: 'EURUSD',
      account: null,
      positions: [],
      unreadablePositions: [],
      bots: [],
      connected: false,
      ping: null,
      saved: [],
      theme: 'light',
      journal: [],
      tickHist: {},
      alerts: [],
    });
  });

  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['purple', 'light'],
    ['', 'light'],
  ])('a stored theme %j starts the page %s', async (stored, theme) => {
    const store = await loadStore({ qv_theme: stored });
    expect(store.getState().theme).toBe(theme);
  });

  it('starts light when storage cannot be read', async () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('denied');
      },
    });
    vi.resetModules();
    const store = await import('./store');
    expect(store.getState().theme).toBe('light');
    expect(store.getState().alerts).toEqual([]);
  });

  const rule = { id: 'r1', symbol: 'EURUSD', field: 'bid', cond: '>', value: 1.1, enabled: true };
  it.each([
    ['a valid list', JSON.stringify([rule]), [rule]],
    ['not JSON', '[{', []],
    ['an object', JSON.stringify({ rule }), []],
    ['null', 'null', []],
    ['malformed entries are left out', JSON.stringify([rule, { id: 'r2' }, null, { ...rule, value: '1.1' }]), [rule]],
  ])('reads stored alert rules: %s', async (_name, stored, alerts) => {
    const store = await loadStore({ qv_alerts: stored });
    expect(store.getState().alerts).toEqual(alerts);
  });
});

describe('journal', () => {
  it('prefixes the local time and two blanks, newest first', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-01T12:34:56Z'));
    const store = await loadStore();
    store.addJournal('first');
    store.addJournal('second');
    // 12:34:56 UTC is 13:34:56 in Berlin, written in the platform's default time format.
    expect(store.getState().journal[0]).toMatch(/^(13:34:56|1:34:56\sPM) {2}second$/);
    expect(store.getState().journal[1].endsWith('  first')).toBe(true);
  });

  it('keeps 300 lines, dropping the oldest', async () => {
    const store = await loadStore();
    for (let i = 1; i <= 301; i++) store.addJournal(`line ${i}`);
    const journal = store.getState().journal;
    expect(journal).toHaveLength(300);
    expect(journal[0].endsWith('  line 301')).toBe(true);
    expect(journal[299].endsWith('  line 2')).toBe(true);
  });
});

describe('setters', () => {
  it('setTheme stores and sets the theme', async () => {
    const store = await loadStore();
    store.setTheme('dark');
    expect(localStorage.getItem('qv_theme')).toBe('dark');
    expect(store.getState().theme).toBe('dark');
  });

  it('setTheme lets a failing write reach the caller', async () => {
    const store = await loadStore();
    vi.stubGlobal('localStorage', {
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    });
    expect(() => store.setTheme('dark')).toThrow('QuotaExceededError');
    expect(store.getState().theme).toBe('light');
  });

  it('selectSymbol sets the selection', async () => {
    const store = await loadStore();
    store.selectSymbol('GBPJPY');
    expect(store.getState().selected).toBe('GBPJPY');
  });
});
