// Where a chart's canvases are drawn. In a browser that lets a canvas be drawn from a worker, the chart's drawing
// code runs on the page as before, against a context that records its calls, and one worker shared by every
// chart replays them on the canvas: the canvas's raster and its hand-over to the compositor, most of a tick's
// frame, leave the page's thread, and a canvas drawn from a worker is not copied at every frame the page draws.
// Elsewhere (tests without a browser, a page that refuses workers) and once the painter has failed, the chart
// draws on its canvas directly.
import type { DrawingContext } from '../session/drawingContext';
import { DrawRecorder } from './drawRecorder';
import { pagePainter, painterCanvases, type Painter } from './painter';
import { PAINTER_CANVASES_EVENT, PICTURE_EVENT } from './surfaceEvents';

export interface ChartSurface {
  /**
   * A context for the canvas at `w`×`h` CSS pixels and `ratio` device pixels to one, scaled to CSS pixels; the
   * canvas keeps what it holds unless its size changes. Null without a context.
   */
  begin(w: number, h: number, ratio: number): DrawingContext | null;
  /** What was drawn since `begin` goes to the screen. */
  end(): void;
  /** The canvas as a PNG data URL once everything drawn so far is in it; null when there is none. */
  picture(): Promise<string | null>;
  /** Called when the canvas lost what it held (a drawing the worker could not finish): paint it whole again. */
  onLost: (() => void) | null;
  /**
   * The chart is done with the canvas: the worker lets go of it at once and the surface draws no more. A canvas
   * handed to the worker cannot be drawn by anyone afterwards.
   */
  release(): void;
  /** The canvas on the page: the one the surface was made for, or the fresh one that took its place (below). */
  readonly canvas: HTMLCanvasElement;
}

/** How a surface draws at the moment: on the canvas from the page, or through the painter. */
interface Drawing {
  begin(w: number, h: number, ratio: number): DrawingContext | null;
  end(): void;
  /** Null when there is no picture; undefined when the painter failed before it answered. */
  picture(): Promise<string | null | undefined>;
  release(): void;
}

/** The canvas element's box in CSS pixels; its pixels are the drawing side's. */
function setBox(canvas: HTMLCanvasElement, w: number, h: number): void {
  const width = `${w}px`;
  const height = `${h}px`;
  if (canvas.style.width !== width) canvas.style.width = width;
  if (canvas.style.height !== height) canvas.style.height = height;
}

function pageDrawing(canvas: HTMLCanvasElement): Drawing {
  return {
    begin(w, h, ratio) {
      const pw = Math.round(w * ratio);
      const ph = Math.round(h * ratio);
      if (canvas.width !== pw || canvas.height !== ph) {
        canvas.width = pw;
        canvas.height = ph;
      }
      setBox(canvas, w, h);
      const ctx = canvas.getContext('2d');
      ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
      return ctx;
    },
    end() {},
    picture() {
      return Promise.resolve(canvas.toDataURL('image/png'));
    },
    release() {},
  };
}

function dataUrl(blob: Blob): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
    reader.onerror = () => resolve(null);
    reader.readAsDataURL(blob);
  });
}

/** Drawing through the painter: the canvas is handed over, and each paint's calls recorded for it. */
function workerDrawing(canvas: HTMLCanvasElement, painter: Painter, events: { lost(): void; failed(): void }): Drawing {
  const recorder = new DrawRecorder(painter.book);
  let width = canvas.width;
  let height = canvas.height;
  let open = false;
  /** The worker lost the drawing: the next paint, the whole chart, goes as one to start from. */
  let afresh = false;
  const id = painter.adopt(canvas.transferControlToOffscreen(), {
    lost() {
      recorder.resetState();
      afresh = true;
      events.lost();
    },
    failed: events.failed,
  });
  return {
    begin(w, h, ratio) {
      const pw = Math.round(w * ratio);
      const ph = Math.round(h * ratio);
      if (pw !== width || ph !== height) {
        width = pw;
        height = ph;
        recorder.resetState();
      }
      setBox(canvas, w, h);
      // A paint begun and never ended (it found nothing to draw) leaves nothing behind.
      recorder.discard();
      open = true;
      recorder.setTransform(ratio, 0, 0, ratio, 0, 0);
      return recorder;
    },
    end() {
      if (!open) return;
      open = false;
      const { ops, images } = recorder.take();
      painter.paint({ kind: 'paint', id, width, height, ops, images, afresh });
      afresh = false;
    },
    picture() {
      return painter.picture(id).then((blob) => (blob instanceof Blob ? dataUrl(blob) : blob));
    },
    release() {
      open = false;
      recorder.discard();
      painter.drop(id);
    },
  };
}

/** The surface of a canvas that was handed to the worker and let go again: nothing can draw it any more. */
function spentSurface(canvas: HTMLCanvasElement): ChartSurface {
  return { begin: () => null, end() {}, picture: () => Promise.resolve(null), onLost: null, release() {}, canvas };
}

const surfaces = new WeakMap<HTMLCanvasElement, ChartSurface>();
/** Canvases handed to the worker: drawn by it alone, and by nobody once let go. */
const handedOver = new WeakSet<HTMLCanvasElement>();

function makeSurface(canvas: HTMLCanvasElement): ChartSurface {
  let shown = canvas;
  let released = false;
  /** A canvas that took the worker's place and has not been painted yet. */
  let blank = false;
  /** Pictures asked for while the canvas was blank, waiting on its first paint. */
  let afterPaint: (() => void)[] = [];
  const painted = () => {
    const waiting = afterPaint;
    afterPaint = [];
    for (const go of waiting) go();
  };

  const onPicture = (event: Event) => {
    const deliver = (event as CustomEvent<unknown>).detail;
    if (typeof deliver === 'function') void surface.picture().then((url) => deliver(url));
  };

  // Drawn on the page until handed to the painter (below).
  let drawing = pageDrawing(canvas);

  // The painter failed: the worker's canvas cannot be drawn by the page, so a fresh one takes its place on the
  // page, and the chart paints it whole. React leaves a mounted canvas alone (it sets no attribute of it again)
  // and removes the chart's whole box, whichever canvas it holds, when the window closes.
  const toPage = () => {
    const fresh = document.createElement('canvas');
    fresh.className = shown.className;
    fresh.style.cssText = shown.style.cssText;
    shown.removeEventListener(PICTURE_EVENT, onPicture);
    shown.replaceWith(fresh);
    fresh.addEventListener(PICTURE_EVENT, onPicture);
    shown = fresh;
    drawing = pageDrawing(fresh);
    blank = true;
    surface.onLost?.();
  };

  const surface: ChartSurface = {
    begin(w, h, ratio) {
      return released ? null : drawing.begin(w, h, ratio);
    },
    end() {
      drawing.end();
      blank = false;
      painted();
    },
    picture(): Promise<string | null> {
      if (released) return Promise.resolve(null);
      if (blank) return new Promise<void>((go) => afterPaint.push(go)).then(() => surface.picture());
      const asked = drawing;
      // The painter failed while it held the request: the canvas on the page answers once painted.
      return asked.picture().then((url) => (url !== undefined ? url : drawing !== asked ? surface.picture() : null));
    },
    onLost: null,
    // Nothing of the page keeps the surface, its canvas or its chart once let go: the tables here forget it, and
    // the worker drops its canvas.
    release() {
      if (released) return;
      released = true;
      drawing.release();
      surfaces.delete(canvas);
      shown.removeEventListener(PICTURE_EVENT, onPicture);
      surface.onLost = null;
      painted();
    },
    get canvas() {
      return shown;
    },
  };
  shown.addEventListener(PICTURE_EVENT, onPicture);
  const painter = typeof canvas.transferControlToOffscreen === 'function' ? pagePainter() : null;
  if (painter !== null) {
    handedOver.add(canvas);
    drawing = workerDrawing(canvas, painter, { lost: () => surface.onLost?.(), failed: toPage });
    // The painter failed as it was handed the canvas.
    if (painter.failed) toPage();
  }
  return surface;
}

let countsHeard = false;

/** Answers the count event (see PAINTER_CANVASES_EVENT) from the first surface on. */
function hearCounts(): void {
  if (countsHeard || typeof window === 'undefined') return;
  countsHeard = true;
  window.addEventListener(PAINTER_CANVASES_EVENT, (event) => {
    const deliver = (event as CustomEvent<unknown>).detail;
    if (typeof deliver === 'function') void painterCanvases().then((count) => deliver(count));
  });
}

/**
 * The surface of a canvas: drawn from the worker where the browser allows it, else directly. A canvas handed to
 * the worker is the worker's until its surface is released, so every mount of the same element till then gets the
 * same surface (a remount in strict mode).
 */
export function chartSurface(canvas: HTMLCanvasElement): ChartSurface {
  const known = surfaces.get(canvas);
  if (known !== undefined) return known;
  if (handedOver.has(canvas)) return spentSurface(canvas);
  hearCounts();
  const made = makeSurface(canvas);
  surfaces.set(canvas, made);
  return made;
}
