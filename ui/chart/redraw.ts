// When a chart repaints: requests made within one animation frame become one paint, and a paint whose inputs
// are those of the last full paint repaints only the pointer layer. Mouse moves, the store's once-a-frame
// notifications, timers and data replies all ask for a redraw; only the ones that changed what the chart
// shows cost a full paint.

export interface FrameScheduler {
  /** Asks for a paint in the next frame; `full` forces the chart itself to repaint (the countdown ticks). */
  request(full?: boolean): void;
  /** Paints now if a paint is pending (a test, or a caller that needs the new layout at once). */
  flush(): void;
  /** Paints now, and not again in the next frame for what was asked before (the store's own frame has come). */
  paintNow(): void;
  /** No more paints. */
  cancel(): void;
}

type Frame = (callback: () => void) => number;
type CancelFrame = (id: number) => void;

/**
 * Frames shared by many callers: everything asked for one frame runs in one callback of the frame below. The
 * charts' paints of a frame then reach the painter in one message, and each request for a frame the page has not
 * asked for yet, which wakes the compositor, is made once.
 */
export function sharedFrames(frame: Frame, cancelFrame: CancelFrame): { frame: Frame; cancel: CancelFrame } {
  const waiting = new Map<number, () => void>();
  let next = 1;
  let pending: number | null = null;
  const run = () => {
    pending = null;
    const callbacks = [...waiting.values()];
    waiting.clear();
    for (const callback of callbacks) {
      try {
        callback();
      } catch (error) {
        // One chart's fault leaves the other charts' paints alone; it is reported as its own frame's would be.
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  };
  return {
    frame(callback) {
      const id = next++;
      waiting.set(id, callback);
      if (pending === null) pending = frame(run);
      return id;
    },
    cancel(id) {
      waiting.delete(id);
      if (waiting.size > 0 || pending === null) return;
      cancelFrame(pending);
      pending = null;
    },
  };
}

const browser = sharedFrames(
  (cb) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => cb()) : (setTimeout(cb, 16) as unknown as number)),
  (id) => (typeof cancelAnimationFrame === 'function' ? cancelAnimationFrame(id) : clearTimeout(id)),
);
const browserFrame: Frame = browser.frame;
const browserCancel: CancelFrame = browser.cancel;

/**
 * One timer for every caller that repaints each `interval` ms: the charts' countdowns move in one frame,
 * where a timer each would cost the page a frame each. It keeps a phase of its own, apart from the Market Watch
 * clock's and the status bar's timers: one beat at each whole second for all of them, so that one frame a second
 * changed them all, saved the browser nothing measurable under the live stream and cost the desktop window's web
 * process about one point of a core more.
 */
export function sharedInterval(interval: number): (callback: () => void) => () => void {
  const callbacks = new Set<() => void>();
  let timer: ReturnType<typeof setInterval> | undefined;
  return (callback) => {
    callbacks.add(callback);
    timer ??= setInterval(() => {
      for (const each of [...callbacks]) each();
    }, interval);
    return () => {
      callbacks.delete(callback);
      if (callbacks.size > 0 || timer === undefined) return;
      clearInterval(timer);
      timer = undefined;
    };
  };
}

/** Calls `paint(full)` at most once per frame; `full` when any request of the frame asked for it. */
export function frameScheduler(
  paint: (full: boolean) => void,
  frame: Frame = browserFrame,
  cancelFrame: CancelFrame = browserCancel,
): FrameScheduler {
  let pending: number | null = null;
  let full = false;
  const run = () => {
    pending = null;
    const wasFull = full;
    full = false;
    paint(wasFull);
  };
  return {
    request(forceFull = false) {
      if (forceFull) full = true;
      if (pending === null) pending = frame(run);
    },
    flush() {
      if (pending === null) return;
      cancelFrame(pending);
      run();
    },
    paintNow() {
      if (pending !== null) cancelFrame(pending);
      run();
    },
    cancel() {
      if (pending !== null) cancelFrame(pending);
      pending = null;
    },
  };
}

/** For the inputs that may change without a full paint, the rule that tells whether they still count as the same. */
export type LiveInputs<T> = { readonly [K in keyof T]?: (before: T[K], after: T[K]) => boolean };

/**
 * Whether two records of paint inputs count as the same: every input holds the same value (`Object.is`) but those
 * named in `live`, which their own rule compares. An input that is not named counts as changed whenever its value
 * does, so a new input never slips past by being forgotten.
 */
export function sameInputs<T extends object>(before: T | null, after: T, live: LiveInputs<T> = {}): boolean {
  if (before === null) return false;
  const keys = Object.keys(after) as (keyof T & string)[];
  if (Object.keys(before).length !== keys.length) return false;
  for (const key of keys) {
    if (!Object.hasOwn(before, key)) return false;
    const same = live[key];
    if (!(same ? same(before[key], after[key]) : Object.is(before[key], after[key]))) return false;
  }
  return true;
}
