// Plays a recording on a canvas's context, each code by its entry in the table of drawing calls.
import type { DrawingContext } from '../session/drawingContext';
import { CODE_ARGUMENTS, PLAYS, type DrawOps } from './drawCalls';

/** Makes the recorded calls on `ctx`; `images` are the pictures the recording draws, by number. */
export function replayOps(ctx: DrawingContext, ops: DrawOps, images: ReadonlyMap<number, CanvasImageSource>): void {
  const { codes, values } = ops;
  let i = 0;
  while (i < codes.length) {
    const code = codes[i++];
    const play = PLAYS[code];
    // Not a code of the table: the rest cannot be read.
    if (play === undefined) return;
    play(ctx, codes, i, values, images);
    i += CODE_ARGUMENTS[code];
  }
}
