import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SimClock } from './clock';

const START = Date.UTC(2026, 2, 3, 9, 0, 0);

describe('server clock', () => {
  let real: number;
  let clock: SimClock;
  beforeEach(() => {
    real = START;
    clock = new SimClock(() => real);
  });

  it.each([
    ['set to a later time', (c: SimClock) => c.set(START + 90_000), START + 90_000],
    ['set to the time it shows', (c: SimClock) => c.set(START), START],
    ['advanced', (c: SimClock) => c.advance(61_000), START + 61_000],
    ['advanced by nothing', (c: SimClock) => c.advance(0), START],
  ])('stands still once %s', (_name, move, expected) => {
    expect(move(clock)).toBe(expected);
    real += 5_000;
    expect(clock.now()).toBe(expected);
    expect(clock.isRunning).toBe(false);
  });

  it('stops a running clock by "advance 0" even when the real time moves between two readings', () => {
    // Every reading of the real clock is a millisecond later, as on a busy machine.
    const ticking = new SimClock(() => ++real);
    expect(() => ticking.advance(0)).not.toThrow();
    expect(ticking.isRunning).toBe(false);
  });

  it.each([
    ['a time before its own', (c: SimClock) => c.set(START - 1), /never runs back/],
    ['a time that is no number', (c: SimClock) => c.set(Number.NaN), /finite number/],
    ['a negative step', (c: SimClock) => c.advance(-1), /0 or more/],
    ['an endless step', (c: SimClock) => c.advance(Number.POSITIVE_INFINITY), /0 or more/],
  ])('refuses %s and keeps its time', (_name, move, message) => {
    clock.advance(10_000);
    expect(() => move(clock)).toThrow(message);
    expect(clock.now()).toBe(START + 10_000);
  });

  it('runs on from where it stood, and a reset returns it to real time even when that is earlier', () => {
    clock.advance(30_000);
    real += 1_000;
    expect(clock.run()).toBe(START + 30_000);
    real += 2_000;
    expect(clock.now()).toBe(START + 32_000);
    expect(clock.isRunning).toBe(true);
    clock.reset();
    expect(clock.now()).toBe(real);
  });

  it('wakes a sleeper of a stopped clock only when it is moved past its time, and all of them on reset', async () => {
    clock.advance(0);
    const woken: string[] = [];
    void clock.sleep(1_500).then(() => woken.push('first'));
    void clock.sleep(3_000).then(() => woken.push('second'));
    void clock.sleep(60_000).then(() => woken.push('third'));
    expect(clock.sleeping).toBe(3);
    real += 10_000;
    clock.advance(1_499);
    await Promise.resolve();
    expect(woken).toEqual([]);
    clock.advance(1);
    await Promise.resolve();
    expect(woken).toEqual(['first']);
    expect(clock.sleeping).toBe(2);
    clock.set(START + 5_000);
    await Promise.resolve();
    expect(woken).toEqual(['first', 'second']);
    clock.reset();
    await Promise.resolve();
    expect(woken).toEqual(['first', 'second', 'third']);
  });

  it('forgets a timer that was cancelled: moved past its time, the clock wakes only the others', () => {
    clock.advance(0);
    const woken: string[] = [];
    const cancel = clock.after(30_000, () => woken.push('cancelled'));
    clock.after(30_000, () => woken.push('kept'));
    cancel();
    expect(clock.sleeping).toBe(1);
    clock.advance(30_000);
    expect(woken).toEqual(['kept']);
    cancel();
    expect(clock.sleeping).toBe(0);
  });

  it('answers a sleep of no time at once', async () => {
    clock.advance(0);
    await expect(clock.sleep(0)).resolves.toBeUndefined();
  });
});

describe('server clock on real timers', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: START });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('wakes a sleeper of a running clock when the time comes, and one held meanwhile only when moved on', async () => {
    const clock = new SimClock();
    let woken = 0;
    void clock.sleep(1_000).then(() => (woken += 1));
    await vi.advanceTimersByTimeAsync(999);
    expect(woken).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(woken).toBe(1);

    void clock.sleep(1_000).then(() => (woken += 1));
    clock.advance(0);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(woken).toBe(1);
    clock.run();
    await vi.advanceTimersByTimeAsync(999);
    expect(woken).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(woken).toBe(2);
  });

  it('leaves no real timer behind for a cancelled timer of a running clock', async () => {
    const clock = new SimClock();
    let woken = 0;
    const cancel = clock.after(30_000, () => (woken += 1));
    expect(vi.getTimerCount()).toBe(1);
    cancel();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(woken).toBe(0);
  });
});
