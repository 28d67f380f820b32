import { beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../session/memoryStorage';
import { makeObject } from './objects';
import {
  addObject,
  clearObjects,
  loadObjects,
  objectsKey,
  removeObject,
  resetObjectLists,
  subscribeObjects,
  updateObject,
} from './objectsStore';

let storage: Storage;
beforeEach(() => {
  storage = memoryStorage();
  vi.stubGlobal('localStorage', storage);
  resetObjectLists();
});

const stored = (symbol: string) => JSON.parse(storage.getItem(objectsKey(symbol)) ?? 'null');

describe('per-symbol object lists', () => {
  it('reads a stored list once and keys it by the upper-case symbol', () => {
    storage.setItem('qv_obj_EURUSD', JSON.stringify([{ id: 'a', kind: 'hline', t1: 1, p1: 1.1 }]));
    expect(loadObjects('eurusd').map((o) => o.id)).toEqual(['a']);
    storage.setItem('qv_obj_EURUSD', '[]');
    expect(loadObjects('EURUSD').map((o) => o.id)).toEqual(['a']);
  });

  it.each(['not json', '{"a":1}', '5'])('an unreadable stored value %s is an empty list', (text) => {
    storage.setItem('qv_obj_GBPUSD', text);
    expect(loadObjects('GBPUSD')).toEqual([]);
  });

  it('two windows of a symbol keep each other’s objects: every change is by id on the one list', () => {
    const seenByA = vi.fn();
    const seenByB = vi.fn();
    subscribeObjects('EURUSD', seenByA);
    const stopB = subscribeObjects('EURUSD', seenByB);
    const a = makeObject('trend', 1, 1.1, undefined, 'a');
    const b = makeObject('hline', 2, 1.2, undefined, 'b');
    addObject('EURUSD', a); // window A
    addObject('EURUSD', b); // window B
    updateObject('EURUSD', { ...a, p2: 1.3 }); // A moves its line after B drew
    expect(stored('EURUSD')).toEqual([{ ...a, p2: 1.3 }, b]);
    expect(seenByA).toHaveBeenCalledTimes(3);
    expect(seenByB).toHaveBeenCalledTimes(3);
    stopB();
    removeObject('EURUSD', 'b');
    expect(seenByB).toHaveBeenCalledTimes(3);
    expect(loadObjects('EURUSD')).toEqual([{ ...a, p2: 1.3 }]);
  });

  it('keeps drag steps in memory until saved, and ignores a change to an object deleted meanwhile', () => {
    const a = makeObject('hline', 1, 1.1, undefined, 'a');
    addObject('USDJPY', a);
    updateObject('USDJPY', { ...a, p1: 1.5 }, false);
    expect(stored('USDJPY')).toEqual([a]);
    expect(loadObjects('USDJPY')[0].p1).toBe(1.5);
    removeObject('USDJPY', 'a');
    updateObject('USDJPY', { ...a, p1: 2 });
    expect(loadObjects('USDJPY')).toEqual([]);
    expect(stored('USDJPY')).toEqual([]);
  });

  it('never changes a list in place, so readers see changes by identity', () => {
    addObject('XAUUSD', makeObject('vline', 1, 1, undefined, 'v'));
    const before = loadObjects('XAUUSD');
    clearObjects('XAUUSD');
    expect(before).toHaveLength(1);
    expect(loadObjects('XAUUSD')).toEqual([]);
    expect(stored('XAUUSD')).toEqual([]);
  });

  it('keeps working in memory when storage refuses the write', () => {
    storage.setItem = () => {
      throw new Error('quota');
    };
    addObject('EURUSD', makeObject('hline', 1, 1, undefined, 'q'));
    expect(loadObjects('EURUSD').map((o) => o.id)).toEqual(['q']);
  });
});
