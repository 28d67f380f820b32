import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameScheduler, sameInputs, sharedFrames, sharedInterval } from './redraw';

function manualFrames() {
  const queue = new Map<number, () => void>();
  let next = 1;
  return {
    frame: (cb: () => void) => {
      queue.set(next, cb);
      return next++;
    },
    cancel: (id: number) => void queue.delete(id),
    run: () => {
      const cbs = [...queue.values()];
      queue.clear();
      cbs.forEach((cb) => cb());
    },
  };
}

describe('frameScheduler', () => {
  it('paints once per frame, full when any request of the frame asked for it', () => {
    const frames = manualFrames();
    const paints: boolean[] = [];
    const s = frameScheduler((full) => paints.push(full), frames.frame, frames.cancel);
    s.request();
    s.request(true);
    s.request();
    frames.run();
    s.request();
    frames.run();
    frames.run();
    expect(paints).toEqual([true, false]);
  });

  it('flushes a pending paint at once and paints nothing after cancel', () => {
    const frames = manualFrames();
    const paints: boolean[] = [];
    const s = frameScheduler((full) => paints.push(full), frames.frame, frames.cancel);
    s.request();
    s.flush();
    frames.run();
    s.request();
    s.cancel();
    frames.run();
    expect(paints).toEqual([false]);
  });

  it.each([
    ['with a paint asked for (full)', (s: ReturnType<typeof frameScheduler>) => s.request(true), [true]],
    ['with none asked for', () => undefined, [false]],
  ])('paints at once when told to, and not again in the next frame: %s', (_name, before, expected) => {
    const frames = manualFrames();
    const paints: boolean[] = [];
    const s = frameScheduler((full) => paints.push(full), frames.frame, frames.cancel);
    before(s);
    s.paintNow();
    frames.run();
    expect(paints).toEqual(expected);
  });
});

describe('sameInputs', () => {
  it.each([
    [null, { a: 1 }, false],
    [{ a: 1, b: 'a', c: NaN }, { a: 1, b: 'a', c: NaN }, true],
    [{ a: 1, b: 2 }, { a: 1, b: 2, c: 3 }, false],
    [{ a: 1, b: 2 }, { a: 1, c: 2 }, false],
    [{ a: {} }, { a: {} }, false],
    [{ a: 0 }, { a: -0 }, false],
  ])('%j vs %j', (a, b, same) => expect(sameInputs<object>(a, b)).toBe(same));

  // `quote` is live (any value will do), `bar` only as far as its time: the rest of it changes in place.
  const live = { quote: () => true, bar: (x: { time: number }, y: { time: number }) => x.time === y.time };
  it.each([
    ['a live input that changed', { size: 1, quote: 2, bar: { time: 5, c: 1 } }, true],
    ['a live input that changed beyond its rule', { size: 1, quote: 1, bar: { time: 6, c: 1 } }, false],
    ['an input that is not named live', { size: 2, quote: 1, bar: { time: 5, c: 1 } }, false],
  ])('holds the live inputs to their own rules: %s', (_name, after, same) => {
    expect(sameInputs({ size: 1, quote: 1, bar: { time: 5, c: 0 } }, after, live)).toBe(same);
  });
});

describe('frames and timers shared by the charts', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('asks the frame below once for all callers of a frame, and leaves out a cancelled one', () => {
    const below = manualFrames();
    const asked: number[] = [];
    const shared = sharedFrames((cb) => {
      const id = below.frame(cb);
      asked.push(id);
      return id;
    }, below.cancel);
    const ran: string[] = [];
    shared.frame(() => ran.push('a'));
    const b = shared.frame(() => ran.push('b'));
    shared.frame(() => ran.push('c'));
    shared.cancel(b);
    expect(asked).toHaveLength(1);
    below.run();
    expect(ran).toEqual(['a', 'c']);
    // a frame whose callers all cancelled is given back
    const d = shared.frame(() => ran.push('d'));
    shared.cancel(d);
    below.run();
    shared.frame(() => ran.push('e'));
    below.run();
    expect(ran).toEqual(['a', 'c', 'e']);
    expect(asked).toHaveLength(3);
  });

  it('runs the other callers of a frame when one fails, and reports the failure after them', () => {
    const below = manualFrames();
    const reported: (() => void)[] = [];
    vi.stubGlobal('queueMicrotask', (cb: () => void) => reported.push(cb));
    const shared = sharedFrames(below.frame, below.cancel);
    const ran: string[] = [];
    shared.frame(() => {
      throw new Error('no paint');
    });
    shared.frame(() => ran.push('b'));
    below.run();
    expect(ran).toEqual(['b']);
    expect(reported).toHaveLength(1);
    expect(() => reported[0]()).toThrow('no paint');
  });

  it('calls every caller from one timer, and stops the timer with the last caller', () => {
    vi.useFakeTimers();
    const every = sharedInterval(1000);
    const calls: string[] = [];
    const endA = every(() => calls.push('a'));
    const endB = every(() => calls.push('b'));
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(1000);
    endA();
    vi.advanceTimersByTime(1000);
    expect(calls).toEqual(['a', 'b', 'b']);
    endB();
    expect(vi.getTimerCount()).toBe(0);
    every(() => calls.push('c'));
    vi.advanceTimersByTime(1000);
    expect(calls).toEqual(['a', 'b', 'b', 'c']);
  });
});
