// One in-memory list of drawing objects per symbol, shared by every chart window of that symbol and written
// through to local storage. Two windows of one symbol therefore draw the same list, and a change made in one can
// never be overwritten by the other's older copy. Writers replace the list (never change it in place) and change
// objects by id, so concurrent edits in two windows touch only their own objects.

import { parseJson, readLocal, writeLocal } from '../session/storage';
import { parseObjects, type DrawingObject } from './objects';

export const objectsKey = (symbol: string): string => `qv_obj_${symbol.toUpperCase()}`;

const lists = new Map<string, readonly DrawingObject[]>();
const listeners = new Map<string, Set<() => void>>();

/** The symbol's list: read from storage the first time it is asked for, then the shared one. */
export function loadObjects(symbol: string): readonly DrawingObject[] {
  const key = symbol.toUpperCase();
  let list = lists.get(key);
  if (!list) {
    list = parseObjects(parseJson(readLocal(objectsKey(key))));
    lists.set(key, list);
  }
  return list;
}

/** Writes the symbol's list to storage as it stands; false when storage refused it (the list lives on in memory). */
export function saveObjects(symbol: string): boolean {
  return writeLocal(objectsKey(symbol), JSON.stringify(loadObjects(symbol)));
}

/** Calls back after every change of the symbol's list; returns the unsubscribe. */
export function subscribeObjects(symbol: string, callback: () => void): () => void {
  const key = symbol.toUpperCase();
  let set = listeners.get(key);
  if (!set) {
    set = new Set();
    listeners.set(key, set);
  }
  set.add(callback);
  return () => {
    set.delete(callback);
  };
}

/**
 * Replaces the symbol's list. `persist` false keeps a change in memory only, for the steps of a drag that is
 * saved when the pointer is released.
 */
function replace(symbol: string, next: readonly DrawingObject[], persist: boolean): void {
  const key = symbol.toUpperCase();
  lists.set(key, next);
  if (persist) saveObjects(key);
  for (const callback of [...(listeners.get(key) ?? [])]) callback();
}

export function addObject(symbol: string, obj: DrawingObject, persist = true): void {
  replace(symbol, [...loadObjects(symbol), obj], persist);
}

/** Puts the object in place of the one with its id; nothing happens when that one is gone (deleted elsewhere). */
export function updateObject(symbol: string, obj: DrawingObject, persist = true): void {
  const list = loadObjects(symbol);
  if (!list.some((o) => o.id === obj.id)) return;
  replace(symbol, list.map((o) => (o.id === obj.id ? obj : o)), persist);
}

export function removeObject(symbol: string, id: string, persist = true): void {
  const list = loadObjects(symbol);
  if (!list.some((o) => o.id === id)) return;
  replace(symbol, list.filter((o) => o.id !== id), persist);
}

export function clearObjects(symbol: string): void {
  replace(symbol, [], true);
}

export const findObject = (symbol: string, id: string | null): DrawingObject | undefined =>
  id === null ? undefined : loadObjects(symbol).find((o) => o.id === id);

/** Forgets every list held in memory (the next read goes to storage); for tests. */
export function resetObjectLists(): void {
  lists.clear();
  listeners.clear();
}
