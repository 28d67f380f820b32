// What the page and the painter worker say to each other.
import type { DrawOps } from './drawCalls';

/** Pictures the worker keeps; the page and the worker forget the oldest alike beyond this. */
export const KEPT_IMAGES = 64;

/** One paint of one canvas, at the canvas's size in device pixels, with the pictures the worker does not hold yet. */
export interface Paint {
  kind: 'paint';
  id: number;
  width: number;
  height: number;
  ops: DrawOps;
  images: [number, ImageData][];
  /**
   * The first paint since the worker said it lost the canvas's drawing (the whole chart): the worker plays nothing
   * else on that canvas until it comes.
   */
  afresh: boolean;
}

export type ToWorker =
  | { kind: 'port'; port: MessagePort }
  | { kind: 'adopt'; id: number; canvas: OffscreenCanvas }
  | Paint
  | { kind: 'paints'; paints: Paint[] }
  | { kind: 'picture'; id: number; request: number }
  | { kind: 'drop'; id: number }
  | { kind: 'count'; request: number };

export type FromWorker =
  | { request: number; picture: Blob | null }
  | { request: number; held: number }
  /** A paint of the canvas failed halfway, `inARow` times since one played whole: it was started afresh. */
  | { lost: number; inARow: number }
  /** The worker has its first paint: it runs. */
  | { painted: true };
