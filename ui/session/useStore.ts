import { useSyncExternalStore } from 'react';
import { getState, subscribe } from './store';
import type { StoreState } from './types';

/**
 * Reads a part of the terminal store; the component re-renders when the selected value changes identity.
 * The selector must return a stored value or a primitive, never a newly built object.
 */
export function useStore<T>(selector: (state: StoreState) => T): T {
  const snapshot = () => selector(getState());
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}
