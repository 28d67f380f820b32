// The page's end of the painter worker: one worker shared by every chart, started with the first canvas handed to
// it and talked to over a port of its own; the paints of one turn of the page's work go to it as one message.
// A painter that fails (it cannot start, has not answered its first paint within 3 s, fails on a message, or
// loses a canvas's drawing twice in a row) is given up for the page's life: every canvas handed to it is told,
// the charts are drawn on the page from then on, and the journal says so once.
import { addJournal } from '../session/store';
import { imageBook, type ImageBook } from './imageBook';
import type { FromWorker, Paint, ToWorker } from './painterMessages';
import PainterWorker from './painterWorker?worker&inline';

/** A painter that has not answered its first paint within this time (ms) is taken for one that never will. */
export const FIRST_PAINT_MS = 3000;

/** The journal's line when the charts go back to being drawn on the page. */
export const PAINTER_FAILED_LINE = 'Charts are drawn on the page: the chart painter did not answer.';

/** What becomes of a canvas handed to the painter. */
export interface CanvasWatch {
  /** A paint failed halfway and the canvas was started afresh: its next paint must be whole. */
  lost(): void;
  /** The painter is gone, and the canvas with it. */
  failed(): void;
}

export interface Painter {
  /** The pictures the worker holds. */
  readonly book: ImageBook;
  /** Hands a canvas over; returns its number. */
  adopt(canvas: OffscreenCanvas, watch: CanvasWatch): number;
  /** Goes with the other paints of this turn of the page's work. */
  paint(paint: Paint): void;
  /** The canvas's picture; null when it has none, undefined when the painter failed before answering. */
  picture(id: number): Promise<Blob | null | undefined>;
  /** The worker lets go of the canvas at once. */
  drop(id: number): void;
  /** How many canvases the worker holds; null when it cannot answer. */
  count(): Promise<number | null>;
  readonly failed: boolean;
}

export interface PainterDeps {
  /** A new worker running the painter; null, or a throw, where none can be made. */
  makeWorker(): Worker | null;
  journal(line: string): void;
}

type Answer = Blob | number | null | undefined;

/** A painter, or null where the page cannot have one (no canvas off the page, no workers). */
export function startPainter(deps: PainterDeps): Painter | null {
  if (typeof OffscreenCanvas === 'undefined' || typeof MessageChannel === 'undefined') return null;
  let worker: Worker | null;
  try {
    worker = deps.makeWorker();
  } catch {
    // Workers refused (a page policy): the charts draw on their canvases themselves, as if there were none.
    worker = null;
  }
  if (worker === null) return null;
  const running = worker;
  const book = imageBook();
  const watches = new Map<number, CanvasWatch>();
  const requests = new Map<number, (answer: Answer) => void>();
  let nextCanvas = 0;
  let nextRequest = 0;
  let failed = false;
  let answered = false;
  let firstPaintTimer: ReturnType<typeof setTimeout> | undefined;
  let waiting: Paint[] = [];
  // A message over a port costs the page less than one to the worker itself, and a worker woken once a frame
  // less than once a chart: each wakes a thread that sleeps between frames.
  const { port1, port2 } = new MessageChannel();

  const fail = () => {
    if (failed) return;
    failed = true;
    clearTimeout(firstPaintTimer);
    waiting = [];
    port1.onmessage = null;
    port1.close();
    running.terminate();
    deps.journal(PAINTER_FAILED_LINE);
    // The canvases go to the page first: what was asked of the worker is then asked of the page.
    const canvases = [...watches.values()];
    watches.clear();
    for (const watch of canvases) watch.failed();
    const asked = [...requests.values()];
    requests.clear();
    for (const resolve of asked) resolve(undefined);
  };

  const post = (message: ToWorker, transfer: Transferable[]) => {
    if (failed) return;
    try {
      port1.postMessage(message, transfer);
    } catch {
      // A message the port refuses would leave a canvas without its drawing for good.
      fail();
    }
  };

  const flush = () => {
    const paints = waiting;
    waiting = [];
    if (paints.length === 0 || failed) return;
    const transfer = paints.flatMap((p) => p.images.map(([, data]) => data.data.buffer));
    post(paints.length === 1 ? paints[0] : { kind: 'paints', paints }, transfer);
    if (failed) return;
    for (const p of paints) book.sent(p.images);
    if (!answered && firstPaintTimer === undefined) firstPaintTimer = setTimeout(fail, FIRST_PAINT_MS);
  };

  const send = (message: ToWorker, transfer: Transferable[] = []) => {
    flush();
    post(message, transfer);
  };

  const ask = (message: (request: number) => ToWorker): Promise<Answer> => {
    if (failed) return Promise.resolve(undefined);
    const request = ++nextRequest;
    return new Promise((resolve) => {
      requests.set(request, resolve);
      send(message(request));
    });
  };

  running.onerror = (event) => {
    // The worker cannot run, or threw: what it was asked for never comes.
    event.preventDefault();
    fail();
  };
  running.onmessageerror = fail;
  port1.onmessageerror = fail;
  port1.onmessage = (event: MessageEvent<FromWorker>) => {
    const answer = event.data;
    if ('painted' in answer) {
      answered = true;
      clearTimeout(firstPaintTimer);
    } else if ('lost' in answer) {
      const watch = watches.get(answer.lost);
      // A call that fails at every paint would leave the chart blank, repainted in vain frame after frame.
      if (watch !== undefined && answer.inARow >= 2) fail();
      else watch?.lost();
    } else {
      const resolve = requests.get(answer.request);
      requests.delete(answer.request);
      resolve?.('held' in answer ? answer.held : answer.picture);
    }
  };
  try {
    running.postMessage({ kind: 'port', port: port2 } satisfies ToWorker, [port2]);
  } catch {
    fail();
  }

  return {
    book,
    adopt(canvas, watch) {
      const id = ++nextCanvas;
      send({ kind: 'adopt', id, canvas }, [canvas]);
      // A painter that failed on the way is not the canvas's: whoever handed it over finds it failed.
      if (!failed) watches.set(id, watch);
      return id;
    },
    paint(message) {
      if (failed) return;
      if (waiting.length === 0) queueMicrotask(flush);
      waiting.push(message);
    },
    picture: (id) => ask((request) => ({ kind: 'picture', id, request })) as Promise<Blob | null | undefined>,
    drop(id) {
      watches.delete(id);
      send({ kind: 'drop', id });
    },
    count: () => ask((request) => ({ kind: 'count', request })).then((held) => (typeof held === 'number' ? held : null)),
    get failed() {
      return failed;
    },
  };
}

let shared: Painter | null | undefined;

/** The page's painter, started at the first call; null where there is none, or once it failed. */
export function pagePainter(): Painter | null {
  if (shared === undefined) {
    shared = startPainter({
      makeWorker: () => (typeof Worker === 'undefined' ? null : new PainterWorker({ name: 'chart painter' })),
      journal: addJournal,
    });
  }
  return shared === null || shared.failed ? null : shared;
}

/** How many canvases the page's painter holds; null without one (none started, or it failed). */
export function painterCanvases(): Promise<number | null> {
  return shared && !shared.failed ? shared.count() : Promise.resolve(null);
}
