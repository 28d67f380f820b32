// The painter worker, shared by every chart of the page: it holds the canvases the page handed it, by number, and
// the pictures drawn into them (grid strips), and plays each paint's recorded calls on its canvas. The bundler
// packs this module, with what it imports, into the page's script as the worker's own source.
import { replayOps } from './drawPlayer';
import { KEPT_IMAGES, type FromWorker, type ToWorker } from './painterMessages';

/** The worker's global scope, as far as the painter uses it. */
export interface PainterScope {
  onmessage: ((event: MessageEvent<ToWorker>) => void) | null;
  postMessage(message: FromWorker): void;
}

interface HeldCanvas {
  canvas: OffscreenCanvas;
  ctx: OffscreenCanvasRenderingContext2D | null;
  /** Paints that failed since one played whole; the canvas waits for a paint afresh while any did. */
  failures: number;
}

export function painterMain(scope: PainterScope, keptImages = KEPT_IMAGES): void {
  const canvases = new Map<number, HeldCanvas>();
  const images = new Map<number, CanvasImageSource>();
  let firstPaint = true;
  // The page talks to the painter over a port of its own once it has handed one over, and hears it there.
  let answer = (message: FromWorker) => scope.postMessage(message);
  const take = (event: MessageEvent<ToWorker>) => handle(event.data);
  scope.onmessage = take;
  const handle = (m: ToWorker): void => {
    if (m.kind === 'port') {
      const port = m.port;
      port.onmessage = take;
      answer = (message) => port.postMessage(message);
    } else if (m.kind === 'paints') {
      for (const paint of m.paints) handle(paint);
    } else if (m.kind === 'adopt') {
      canvases.set(m.id, { canvas: m.canvas, ctx: m.canvas.getContext('2d'), failures: 0 });
    } else if (m.kind === 'drop') {
      // Its pixels go now, not when the worker next collects its garbage.
      const held = canvases.get(m.id);
      canvases.delete(m.id);
      if (held) held.canvas.width = held.canvas.height = 0;
    } else if (m.kind === 'count') {
      answer({ request: m.request, held: canvases.size });
    } else if (m.kind === 'paint') {
      if (firstPaint) {
        firstPaint = false;
        answer({ painted: true });
      }
      for (const [id, data] of m.images) {
        const image = new OffscreenCanvas(data.width, data.height);
        image.getContext('2d')?.putImageData(data, 0, 0);
        images.set(id, image);
        if (images.size > keptImages) images.delete(images.keys().next().value as number);
      }
      const held = canvases.get(m.id);
      if (!held || !held.ctx || (held.failures > 0 && !m.afresh)) return;
      if (held.canvas.width !== m.width || held.canvas.height !== m.height) {
        held.canvas.width = m.width;
        held.canvas.height = m.height;
      }
      try {
        replayOps(held.ctx, m.ops, images);
        held.failures = 0;
      } catch {
        // A call the canvas refuses ends this paint halfway, a clip or a transform perhaps still set: the canvas
        // starts afresh, and the page paints it whole again.
        const { width } = held.canvas;
        held.canvas.width = width;
        held.failures++;
        answer({ lost: m.id, inARow: held.failures });
      }
    } else if (m.kind === 'picture') {
      const held = canvases.get(m.id);
      if (!held || held.canvas.width === 0 || held.canvas.height === 0) {
        answer({ request: m.request, picture: null });
        return;
      }
      held.canvas.convertToBlob({ type: 'image/png' }).then(
        (blob) => answer({ request: m.request, picture: blob }),
        () => answer({ request: m.request, picture: null }),
      );
    }
  };
}

// Started where this module is the worker's script; elsewhere (the tests) it is only imported.
if (typeof (globalThis as { WorkerGlobalScope?: unknown }).WorkerGlobalScope !== 'undefined') painterMain(self as unknown as PainterScope);
