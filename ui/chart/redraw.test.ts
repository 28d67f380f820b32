import { describe, expect, it } from 'vitest';
import { frameScheduler, sameInputs } from './redraw';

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
    [null, [1], false],
    [[1, 'a', NaN], [1, 'a', NaN], true],
    [[1, 2], [1, 2, 3], false],
    [[{}], [{}], false],
  ])('%j vs %j', (a, b, same) => expect(sameInputs(a, b)).toBe(same));
});
