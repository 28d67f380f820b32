import { Writable } from 'node:stream';
import { describe, expect, it } from 'vitest';
import { SimClock } from './clock';
import { JsonReply, REPLY_TAKE_MS, endHeldReply } from './heldReply';

/** A connection whose caller reads everything at once (`reads`) or nothing at all. */
function connection(reads: boolean): Writable {
  return new Writable({
    highWaterMark: 1024,
    write(_chunk, _encoding, taken) {
      if (reads) taken();
    },
  });
}

/** Closed before the whole reply was taken. */
const droppedUnread = (res: Writable) => res.destroyed && !res.writableFinished;

/** Lets the stream's events of this turn run. */
const settle = () => new Promise((r) => setImmediate(r));

describe('a reply that holds its caller\'s place', () => {
  it.each([
    ['taken at once: its place is given back and the time limit leaves the connection alone', true, [true, true], false],
    ['never taken: its place is held until the time limit, then the connection is dropped', false, [false, true], true],
  ])('%s', async (_name, reads, givenBackAt, dropped) => {
    const clock = new SimClock(() => Date.UTC(2026, 2, 3, 9, 0, 0));
    clock.advance(0);
    const res = connection(reads);
    let givenBack = 0;
    endHeldReply(res, new JsonReply(new Uint8Array(64 * 1024), () => (givenBack += 1)), clock);
    await settle();
    clock.advance(REPLY_TAKE_MS - 1);
    await settle();
    expect(givenBack === 1).toBe(givenBackAt[0]);
    expect(droppedUnread(res)).toBe(false);
    clock.advance(1);
    await settle();
    expect(givenBack === 1).toBe(givenBackAt[1]);
    expect(droppedUnread(res)).toBe(dropped);
    expect(clock.sleeping).toBe(0);
  });

  it('gives the place back at once when the caller left before the reply was ready', async () => {
    const clock = new SimClock();
    const res = connection(true);
    res.destroy();
    await settle();
    let givenBack = 0;
    endHeldReply(res, new JsonReply(new Uint8Array(16), () => (givenBack += 1)), clock);
    await settle();
    expect(givenBack).toBe(1);
    expect(clock.sleeping).toBe(0);
  });
});
