import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore, watchStore } from './createStore';

interface Fixture {
  selected: string;
  connected: boolean;
  ping: number | null;
  ticks: Record<string, number>;
}

let frames: (() => void)[] = [];

function runFrame() {
  const pending = frames;
  frames = [];
  for (const callback of pending) callback();
}

const fresh = () => createStore<Fixture>({ selected: 'EURUSD', connected: false, ping: null, ticks: {} });

beforeEach(() => {
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: () => void) => {
    frames.push(callback);
    return frames.length;
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('notification', () => {
  it('batches three writes into one call per subscriber, which then sees the third record', () => {
    const store = fresh();
    const seen: [string, string][] = [];
    store.subscribe(() => seen.push(['a', store.getState().selected]));
    store.subscribe(() => seen.push(['b', store.getState().selected]));
    store.setState({ selected: 'GBPUSD' });
    store.setState({ selected: 'USDJPY' });
    store.setState({ selected: 'XAUUSD' });
    expect(frames).toHaveLength(1);
    expect(seen).toEqual([]);
    runFrame();
    expect(seen).toEqual([
      ['a', 'XAUUSD'],
      ['b', 'XAUUSD'],
    ]);
  });

  it('makes a write visible to getState at once and replaces the record', () => {
    const store = fresh();
    const before = store.getState();
    store.setState({ connected: true });
    expect(store.getState().connected).toBe(true);
    expect(store.getState()).not.toBe(before);
    expect(before.connected).toBe(false);
    expect(store.getState().ticks).toBe(before.ticks);
  });

  it('schedules the next frame for a write made by a subscriber', () => {
    const store = fresh();
    let calls = 0;
    store.subscribe(() => {
      calls += 1;
      if (calls === 1) store.setState({ ping: 12.5 });
    });
    store.setState({ connected: true });
    runFrame();
    expect(frames).toHaveLength(1);
    runFrame();
    expect(calls).toBe(2);
    expect(frames).toHaveLength(0);
  });

  it('stops calling a subscriber that unsubscribed', () => {
    const store = fresh();
    const callback = vi.fn();
    const unsubscribe = store.subscribe(callback);
    unsubscribe();
    store.setState({ connected: true });
    runFrame();
    expect(callback).not.toHaveBeenCalled();
  });

  it('keeps two stores apart: each has its own record, subscribers and frame', () => {
    const terminal = fresh();
    const other = fresh();
    const seen: string[] = [];
    terminal.subscribe(() => seen.push(`terminal ${terminal.getState().selected}`));
    other.subscribe(() => seen.push(`other ${other.getState().selected}`));
    terminal.setState({ selected: 'GBPUSD' });
    other.setState({ selected: 'XAUUSD' });
    expect(frames).toHaveLength(2);
    runFrame();
    expect(seen).toEqual(['terminal GBPUSD', 'other XAUUSD']);
    other.setStateNow({ selected: 'USDJPY' });
    expect(seen).toEqual(['terminal GBPUSD', 'other XAUUSD', 'other USDJPY']);
    expect(terminal.getState().selected).toBe('GBPUSD');
  });
});

describe('writes that answer the user', () => {
  it('setStateNow tells subscribers at once, without waiting for a frame', () => {
    const store = fresh();
    const seen: string[] = [];
    store.subscribe(() => seen.push(store.getState().selected));
    store.setStateNow({ selected: 'XAUUSD' });
    expect(seen).toEqual(['XAUUSD']);
  });
});

describe('watching parts of the store', () => {
  it('shows at once, then once a frame in which a watched part changed, and never after the end', () => {
    const store = fresh();
    const shown: string[] = [];
    const show = () => shown.push(`${store.getState().selected} ${JSON.stringify(store.getState().ticks)}`);
    const end = watchStore(store, [(s) => s.selected, (s) => s.ticks], show);
    expect(shown).toEqual(['EURUSD {}']);
    store.setState({ ping: 12, connected: true });
    runFrame();
    store.setState({ selected: 'GBPUSD' });
    store.setState({ ticks: { GBPUSD: 1.265 } });
    runFrame();
    store.setState({ ticks: { GBPUSD: 1.266 } });
    runFrame();
    // a part that changes and changes back within a frame shows nothing new
    const ticks = store.getState().ticks;
    store.setState({ ticks: {} });
    store.setState({ ticks });
    runFrame();
    end();
    store.setState({ selected: 'USDJPY' });
    runFrame();
    expect(shown).toEqual(['EURUSD {}', 'GBPUSD {"GBPUSD":1.265}', 'GBPUSD {"GBPUSD":1.266}']);
  });
});
