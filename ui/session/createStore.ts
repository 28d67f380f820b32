// The small store that the terminal's shared state is made of: one record, replaced on every write. Writes take
// effect at once; subscribers hear of them at most once per animation frame, so a burst of stream ticks costs
// one re-render. The terminal store is one instance; the terminal window keeps its own record in another.

export interface Store<S extends object> {
  /** The current record, including writes whose notification has not run yet. */
  getState(): S;
  /** Replaces the given keys at once; subscribers are told at the next animation frame. */
  setState(partial: Partial<S>): void;
  /**
   * Replaces the given keys and tells subscribers at once, for writes that answer the user's own action (a
   * click, a key) and must show in the same frame, as a component's own state would.
   */
  setStateNow(partial: Partial<S>): void;
  /** Returns the function that ends the subscription. */
  subscribe(callback: () => void): () => void;
}

function nextFrame(callback: () => void): void {
  if (typeof globalThis.requestAnimationFrame === 'function') globalThis.requestAnimationFrame(callback);
  // Outside a page (tools, tests without a stub) a short timer stands in for the frame.
  else setTimeout(callback, 16);
}

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const subscribers = new Set<() => void>();
  let notificationScheduled = false;

  const notify = (): void => {
    // Cleared first, so that a write made by a subscriber's reaction schedules the next frame.
    notificationScheduled = false;
    for (const callback of [...subscribers]) callback();
  };

  return {
    getState: () => state,
    setState(partial) {
      state = { ...state, ...partial };
      if (notificationScheduled) return;
      notificationScheduled = true;
      nextFrame(notify);
    },
    setStateNow(partial) {
      state = { ...state, ...partial };
      notify();
    },
    subscribe(callback) {
      subscribers.add(callback);
      return () => {
        subscribers.delete(callback);
      };
    },
  };
}

/**
 * Calls `show` now, and again at each notification where one of the given parts of the store changed identity;
 * returns the end of the watch. For text that the stream rewrites many times a second, where rendering the
 * component that shows it would cost more than writing the text.
 */
export function watchStore<S extends object>(
  store: Store<S>,
  parts: readonly ((state: S) => unknown)[],
  show: () => void,
): () => void {
  let shown = parts.map((part) => part(store.getState()));
  show();
  return store.subscribe(() => {
    const state = store.getState();
    if (parts.every((part, i) => Object.is(part(state), shown[i]))) return;
    shown = parts.map((part) => part(state));
    show();
  });
}
