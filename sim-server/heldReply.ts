import { finished, type Writable } from 'node:stream';
import type { SimClock } from './clock';

// Replies that hold their caller's place until they are taken. A reply of several megabytes is kept in the
// server's memory for as long as the caller takes to read it, so it counts against what the caller may have
// under way (its place is given back when the last byte is handed to the connection), and a caller who has not
// taken it within the time limit loses it with its connection.

/** Time a caller has to take a reply once it is being sent, in milliseconds of the server's clock. */
export const REPLY_TAKE_MS = 30_000;

/** A reply whose JSON text was written elsewhere (a script worker), with the place it holds. */
export class JsonReply {
  constructor(
    readonly bytes: Uint8Array,
    /** Gives the caller's place back; the server calls it once the reply is taken or dropped. */
    readonly release: () => void = () => undefined,
  ) {}
}

/**
 * Ends `res` with the reply. Its place is given back once the reply is taken, or once the connection is gone:
 * closed by the caller, or dropped here when the reply is still not taken `limitMs` after it began.
 */
export function endHeldReply(res: Writable, reply: JsonReply, clock: Pick<SimClock, 'after'>, limitMs = REPLY_TAKE_MS): void {
  const cancel = clock.after(limitMs, () => res.destroy());
  // Also when the caller left before the reply was ready: the stream is closed already and this runs at once.
  finished(res, () => {
    cancel();
    reply.release();
  });
  res.end(reply.bytes);
}
