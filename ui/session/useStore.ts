import { useSyncExternalStore } from 'react';
import type { Store } from './createStore';
import { terminalStore } from './store';
import type { StoreState } from './types';

/** The selector hook of a store: like `useStore`, for any store made by `createStore`. */
export function selectorHook<S extends object>(store: Store<S>): <T>(selector: (state: S) => T) => T {
  return function useSelected<T>(selector: (state: S) => T): T {
    const snapshot = () => selector(store.getState());
    return useSyncExternalStore(store.subscribe, snapshot, snapshot);
  };
}

/**
 * Reads a part of the terminal store; the component re-renders when the selected value changes identity.
 * The selector must return a stored value or a primitive, never a newly built object.
 */
export const useStore: <T>(selector: (state: StoreState) => T) => T = selectorHook(terminalStore);
