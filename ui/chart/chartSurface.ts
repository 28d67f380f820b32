// Where a chart's canvases are drawn. In a browser that lets a canvas be drawn from a worker, the chart's drawing
// code runs on the page as before, against a context that records its calls, and one worker shared by every
// chart replays them on the canvas: the canvas's raster and its hand-over to the compositor, most of a tick's
// frame, leave the page's thread, and a canvas drawn from a worker is not copied at every frame the page draws.
// Elsewhere (tests without a browser, a page that refuses workers) the chart draws on its canvas directly.
import { inlineWorker } from '../session/inlineWorker';

export interface ChartSurface {
  /**
   * A context for the canvas at `w`×`h` CSS pixels and `ratio` device pixels to one, scaled to CSS pixels; the
   * canvas keeps what it holds unless its size changes. Null without a context.
   */
  begin(w: number, h: number, ratio: number): CanvasRenderingContext2D | null;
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
}

/** The canvas element's box in CSS pixels; its pixels are the drawing side's. */
function setBox(canvas: HTMLCanvasElement, w: number, h: number): void {
  const width = `${w}px`;
  const height = `${h}px`;
  if (canvas.style.width !== width) canvas.style.width = width;
  if (canvas.style.height !== height) canvas.style.height = height;
}

function directSurface(canvas: HTMLCanvasElement, forget: () => void): ChartSurface {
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
    onLost: null,
    release: forget,
  };
}

/** The surface of a canvas that was handed to the worker and let go again: nothing can draw it any more. */
const spentSurface: ChartSurface = {
  begin: () => null,
  end() {},
  picture: () => Promise.resolve(null),
  onLost: null,
  release() {},
};

// ---- The recording context --------------------------------------------------------------------------------------

/**
 * Recorded calls, packed for the trip to the worker: each call is its code and its arguments in `codes`, where a
 * text (or any value that is no number) stands as its place in `values`. (A plain list: a typed one costs more to
 * make than it saves on the way, at a few hundred numbers a paint.)
 */
export interface DrawOps {
  codes: number[];
  values: unknown[];
}

// Calls by code; a call's arguments follow its code.
const SAVE = 0;
const RESTORE = 1;
const BEGIN_PATH = 2;
const CLOSE_PATH = 3;
const FILL = 4;
const STROKE = 5;
const CLIP = 6;
const MOVE_TO = 7;
const LINE_TO = 8;
export const RECT = 9;
export const FILL_RECT = 10;
const STROKE_RECT = 11;
export const CLEAR_RECT = 12;
const SET_TRANSFORM = 13;
const ARC = 14;
export const FILL_TEXT = 15;
export const FILL_TEXT_SQUEEZED = 16;
const SET_LINE_DASH = 17;
const DRAW_IMAGE = 18;
/** A property set to a value of `values`: the property's place in `PROPERTIES`, the value's place. */
const SET_VALUE = 19;
/** A property set to a number: the property's place, the number. */
const SET_NUMBER = 20;

/** How many arguments follow each code, by code: what reads the codes without playing them needs it. */
export const CODE_ARGUMENTS: readonly number[] = [0, 0, 0, 0, 0, 0, 0, 2, 2, 4, 4, 4, 4, 6, 6, 3, 4, 1, 3, 2, 2];

const PROPERTIES = ['font', 'fillStyle', 'strokeStyle', 'lineWidth', 'globalAlpha', 'textAlign', 'textBaseline', 'direction', 'lineCap', 'lineJoin'] as const;
type Property = (typeof PROPERTIES)[number];

interface DrawState {
  font: string;
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  globalAlpha: number;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  direction: CanvasDirection;
  lineCap: CanvasLineCap;
  lineJoin: CanvasLineJoin;
  dash: number[];
  transform: [number, number, number, number, number, number];
}

const freshState = (): DrawState => ({
  font: '10px sans-serif',
  fillStyle: '#000000',
  strokeStyle: '#000000',
  lineWidth: 1,
  globalAlpha: 1,
  textAlign: 'start',
  textBaseline: 'alphabetic',
  direction: 'inherit',
  lineCap: 'butt',
  lineJoin: 'miter',
  dash: [],
  transform: [1, 0, 0, 1, 0, 0],
});

/** Measures a text as a canvas with these text settings would. */
export type MeasureText = (state: Readonly<Pick<DrawState, 'font' | 'textAlign' | 'textBaseline' | 'direction'>>, text: string) => TextMetrics;

let measuring: OffscreenCanvasRenderingContext2D | null | undefined;

/**
 * Keeps what `measure` answered, by text settings and text, up to `limit` answers (then starts afresh): a chart
 * measures the same labels, prices and legend texts at every paint, and the page's fonts do not change.
 */
export function rememberedMeasures(measure: MeasureText, limit: number): MeasureText {
  const known = new Map<string, TextMetrics>();
  return (state, text) => {
    const key = `${state.font}\u0000${state.textAlign}\u0000${state.textBaseline}\u0000${state.direction}\u0000${text}`;
    const found = known.get(key);
    if (found !== undefined) return found;
    const metrics = measure(state, text);
    if (known.size >= limit) known.clear();
    known.set(key, metrics);
    return metrics;
  };
}

/** Texts are measured on the page, by a context of its own with the recorder's text settings. */
const measureOnPage: MeasureText = rememberedMeasures((state, text) => {
  if (measuring === undefined) measuring = new OffscreenCanvas(1, 1).getContext('2d');
  const m = measuring;
  if (m === null) throw new Error('no context to measure text with');
  if (m.font !== state.font) m.font = state.font;
  if (m.textAlign !== state.textAlign) m.textAlign = state.textAlign;
  if (m.textBaseline !== state.textBaseline) m.textBaseline = state.textBaseline;
  if (m.direction !== state.direction) m.direction = state.direction;
  return m.measureText(text);
}, 4096);

/** Pictures drawn into a chart (grid strips), each sent to the worker once, by number. */
export interface ImageBook {
  /** The picture's number, with its pixels when the worker does not hold them yet; null for a picture it cannot send. */
  numberOf(image: CanvasImageSource): { id: number; fresh: ImageData | null } | null;
}

/**
 * Records what the chart's drawing code calls, for a canvas drawn elsewhere. It answers what that code reads back
 * (the drawing settings, the transform, the dashes, a text's measures) from its own copy of the drawing state,
 * which follows `save` and `restore` as the canvas's does.
 */
export class DrawRecorder {
  // The drawing settings, as accessors on the prototype (below).
  declare font: DrawState['font'];
  declare fillStyle: DrawState['fillStyle'];
  declare strokeStyle: DrawState['strokeStyle'];
  declare lineWidth: DrawState['lineWidth'];
  declare globalAlpha: DrawState['globalAlpha'];
  declare textAlign: DrawState['textAlign'];
  declare textBaseline: DrawState['textBaseline'];
  declare direction: DrawState['direction'];
  declare lineCap: DrawState['lineCap'];
  declare lineJoin: DrawState['lineJoin'];

  private codes: number[] = [];
  private values: unknown[] = [];
  private valueAt = new Map<unknown, number>();
  /** Pictures first drawn in these calls: number and pixels. */
  private images: [number, ImageData][] = [];
  private state: DrawState = freshState();
  private saved: DrawState[] = [];

  constructor(
    private readonly book: ImageBook | null = null,
    private readonly measure: MeasureText = measureOnPage,
  ) {}

  /** The canvas was given a new size, which resets its drawing state. */
  resetState(): void {
    this.state = freshState();
    this.saved = [];
  }

  /** Hands over the calls and pictures recorded since the last take. */
  take(): { ops: DrawOps; images: [number, ImageData][] } {
    const out = { ops: { codes: this.codes, values: this.values }, images: this.images };
    this.codes = [];
    this.values = [];
    this.valueAt.clear();
    this.images = [];
    return out;
  }

  /** The place of a value among this recording's values; a text used again keeps its place. */
  private place(value: unknown): number {
    let at = this.valueAt.get(value);
    if (at === undefined) {
      at = this.values.length;
      this.values.push(value);
      this.valueAt.set(value, at);
    }
    return at;
  }

  // Each drawing setting reads from the recording's state and is recorded as it is set.
  static {
    for (const name of PROPERTIES) {
      Object.defineProperty(this.prototype, name, {
        get(this: DrawRecorder) {
          return this.state[name];
        },
        set(this: DrawRecorder, value: unknown) {
          this.setProperty(name, value);
        },
      });
    }
  }

  private setProperty(name: Property, value: unknown): void {
    (this.state as unknown as Record<Property, unknown>)[name] = value;
    const index = PROPERTIES.indexOf(name);
    if (typeof value === 'number') this.codes.push(SET_NUMBER, index, value);
    else this.codes.push(SET_VALUE, index, this.place(value));
  }

  save(): void {
    this.saved.push({ ...this.state, dash: [...this.state.dash] });
    this.codes.push(SAVE);
  }
  restore(): void {
    const previous = this.saved.pop();
    if (previous) this.state = previous;
    this.codes.push(RESTORE);
  }
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    this.state.transform = [a, b, c, d, e, f];
    this.codes.push(SET_TRANSFORM, a, b, c, d, e, f);
  }
  getTransform(): { a: number; b: number; c: number; d: number; e: number; f: number } {
    const [a, b, c, d, e, f] = this.state.transform;
    return { a, b, c, d, e, f };
  }
  setLineDash(segments: number[]): void {
    this.state.dash = [...segments];
    this.codes.push(SET_LINE_DASH, this.values.length);
    this.values.push([...segments]);
  }
  getLineDash(): number[] {
    return [...this.state.dash];
  }
  measureText(text: string): TextMetrics {
    return this.measure(this.state, text);
  }

  beginPath(): void {
    this.codes.push(BEGIN_PATH);
  }
  closePath(): void {
    this.codes.push(CLOSE_PATH);
  }
  moveTo(x: number, y: number): void {
    this.codes.push(MOVE_TO, x, y);
  }
  lineTo(x: number, y: number): void {
    this.codes.push(LINE_TO, x, y);
  }
  rect(x: number, y: number, w: number, h: number): void {
    this.codes.push(RECT, x, y, w, h);
  }
  arc(x: number, y: number, r: number, start: number, end: number, counterclockwise = false): void {
    this.codes.push(ARC, x, y, r, start, end, counterclockwise ? 1 : 0);
  }
  fill(): void {
    this.codes.push(FILL);
  }
  stroke(): void {
    this.codes.push(STROKE);
  }
  clip(): void {
    this.codes.push(CLIP);
  }
  fillRect(x: number, y: number, w: number, h: number): void {
    this.codes.push(FILL_RECT, x, y, w, h);
  }
  strokeRect(x: number, y: number, w: number, h: number): void {
    this.codes.push(STROKE_RECT, x, y, w, h);
  }
  clearRect(x: number, y: number, w: number, h: number): void {
    this.codes.push(CLEAR_RECT, x, y, w, h);
  }
  fillText(text: string, x: number, y: number, maxWidth?: number): void {
    const at = this.place(String(text));
    if (maxWidth === undefined) this.codes.push(FILL_TEXT, at, x, y);
    else this.codes.push(FILL_TEXT_SQUEEZED, at, x, y, maxWidth);
  }
  drawImage(image: CanvasImageSource, x: number, y: number): void {
    const entry = this.book?.numberOf(image) ?? null;
    if (entry === null) return;
    if (entry.fresh !== null) this.images.push([entry.id, entry.fresh]);
    this.codes.push(DRAW_IMAGE, entry.id, x, y);
  }
}

/**
 * Plays recorded calls on a context. It runs in the worker as its own source, so it uses nothing from around it:
 * the codes are spelled out again here, in the order the recorder's constants give them.
 */
export function replayOps(ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D, ops: DrawOps, images: Map<number, CanvasImageSource>): void {
  const properties = ['font', 'fillStyle', 'strokeStyle', 'lineWidth', 'globalAlpha', 'textAlign', 'textBaseline', 'direction', 'lineCap', 'lineJoin'];
  const target = ctx as unknown as Record<string, unknown>;
  const { codes: c, values } = ops;
  let i = 0;
  while (i < c.length) {
    switch (c[i++]) {
      case 0:
        ctx.save();
        break;
      case 1:
        ctx.restore();
        break;
      case 2:
        ctx.beginPath();
        break;
      case 3:
        ctx.closePath();
        break;
      case 4:
        ctx.fill();
        break;
      case 5:
        ctx.stroke();
        break;
      case 6:
        ctx.clip();
        break;
      case 7:
        ctx.moveTo(c[i], c[i + 1]);
        i += 2;
        break;
      case 8:
        ctx.lineTo(c[i], c[i + 1]);
        i += 2;
        break;
      case 9:
        ctx.rect(c[i], c[i + 1], c[i + 2], c[i + 3]);
        i += 4;
        break;
      case 10:
        ctx.fillRect(c[i], c[i + 1], c[i + 2], c[i + 3]);
        i += 4;
        break;
      case 11:
        ctx.strokeRect(c[i], c[i + 1], c[i + 2], c[i + 3]);
        i += 4;
        break;
      case 12:
        ctx.clearRect(c[i], c[i + 1], c[i + 2], c[i + 3]);
        i += 4;
        break;
      case 13:
        ctx.setTransform(c[i], c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5]);
        i += 6;
        break;
      case 14:
        ctx.arc(c[i], c[i + 1], c[i + 2], c[i + 3], c[i + 4], c[i + 5] === 1);
        i += 6;
        break;
      case 15:
        ctx.fillText(values[c[i]] as string, c[i + 1], c[i + 2]);
        i += 3;
        break;
      case 16:
        ctx.fillText(values[c[i]] as string, c[i + 1], c[i + 2], c[i + 3]);
        i += 4;
        break;
      case 17:
        ctx.setLineDash(values[c[i]] as number[]);
        i += 1;
        break;
      case 18: {
        const image = images.get(c[i]);
        if (image !== undefined) ctx.drawImage(image, c[i + 1], c[i + 2]);
        i += 3;
        break;
      }
      case 19:
        target[properties[c[i]]] = values[c[i + 1]];
        i += 2;
        break;
      case 20:
        target[properties[c[i]]] = c[i + 1];
        i += 2;
        break;
      default:
        // Not a code this player knows: the rest cannot be read.
        return;
    }
  }
}

// ---- The worker ------------------------------------------------------------------------------------------------

/** Pictures the worker keeps; the page and the worker forget the oldest alike beyond this. */
export const KEPT_IMAGES = 64;

type Paint = { kind: 'paint'; id: number; width: number; height: number; ops: DrawOps; images: [number, ImageData][] };

type ToWorker =
  | { kind: 'port'; port: MessagePort }
  | { kind: 'adopt'; id: number; canvas: OffscreenCanvas }
  | Paint
  | { kind: 'paints'; paints: Paint[] }
  | { kind: 'picture'; id: number; request: number }
  | { kind: 'drop'; id: number }
  | { kind: 'count'; request: number };

type FromWorker = { request: number; picture: Blob | null } | { request: number; held: number } | { lost: number };

/** The worker's side, as its source: the canvases it was handed, by number, and the pictures. */
export function painterMain(replay: typeof replayOps, keptImages: number): void {
  const canvases = new Map<number, { canvas: OffscreenCanvas; ctx: OffscreenCanvasRenderingContext2D | null }>();
  const images = new Map<number, CanvasImageSource>();
  const scope = self as unknown as {
    onmessage: ((event: MessageEvent<ToWorker>) => void) | null;
    postMessage(message: FromWorker): void;
  };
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
      canvases.set(m.id, { canvas: m.canvas, ctx: m.canvas.getContext('2d') });
    } else if (m.kind === 'drop') {
      // Its pixels go now, not when the worker next collects its garbage.
      const held = canvases.get(m.id);
      canvases.delete(m.id);
      if (held) held.canvas.width = held.canvas.height = 0;
    } else if (m.kind === 'count') {
      answer({ request: m.request, held: canvases.size });
    } else if (m.kind === 'paint') {
      for (const [id, data] of m.images) {
        const image = new OffscreenCanvas(data.width, data.height);
        image.getContext('2d')?.putImageData(data, 0, 0);
        images.set(id, image);
        if (images.size > keptImages) images.delete(images.keys().next().value as number);
      }
      const held = canvases.get(m.id);
      if (!held || !held.ctx) return;
      if (held.canvas.width !== m.width || held.canvas.height !== m.height) {
        held.canvas.width = m.width;
        held.canvas.height = m.height;
      }
      try {
        replay(held.ctx as unknown as CanvasRenderingContext2D, m.ops, images);
      } catch {
        // A call the canvas refuses ends this paint halfway, a clip or a transform perhaps still set: the canvas
        // starts afresh, and the page paints it whole again.
        const { width } = held.canvas;
        held.canvas.width = width;
        answer({ lost: m.id });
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

/** The page's end of the painter: messages go over one port, the paints of a frame's callbacks as one. */
interface Painter {
  /** Sends at once, after the paints waiting. */
  send(message: ToWorker, transfer?: Transferable[]): void;
  /** Sends with the other paints of this turn of the page's work. */
  paint(message: Paint): void;
}

let painter: Painter | null | undefined;
let nextCanvas = 0;
let nextRequest = 0;
/** What waits on the worker's answer to a request (a picture, a count), by the request's number. */
const requests = new Map<number, (answer: Blob | number | null) => void>();
/** What to do when the worker lost a canvas's drawing, by the canvas's number; only for canvases not let go. */
const lostCanvas = new Map<number, () => void>();
const imageNumbers = new WeakMap<object, number>();
/** Numbers of the pictures the worker holds, oldest first. */
const sentImages = new Set<number>();
let nextImage = 0;

const book: ImageBook = {
  numberOf(image) {
    if (!(typeof OffscreenCanvas !== 'undefined' && image instanceof OffscreenCanvas)) return null;
    let id = imageNumbers.get(image);
    if (id === undefined) {
      id = ++nextImage;
      imageNumbers.set(image, id);
    }
    if (sentImages.has(id)) return { id, fresh: null };
    const data = image.getContext('2d')?.getImageData(0, 0, image.width, image.height) ?? null;
    if (data === null) return null;
    sentImages.add(id);
    if (sentImages.size > KEPT_IMAGES) sentImages.delete(sentImages.values().next().value as number);
    return { id, fresh: data };
  },
};

function painterWorker(): Painter | null {
  if (painter !== undefined) return painter;
  painter = null;
  if (typeof OffscreenCanvas === 'undefined' || typeof MessageChannel === 'undefined') return null;
  // Workers refused: the charts draw on their canvases themselves.
  const worker = inlineWorker(`(${painterMain.toString()})((${replayOps.toString()}), ${KEPT_IMAGES});\n`);
  if (worker === null) return null;
  worker.onerror = (event) => {
    // The painter cannot run: what it was asked for never comes.
    event.preventDefault();
    const waiting = [...requests.values()];
    requests.clear();
    for (const resolve of waiting) resolve(null);
  };
  // A message over a port costs the page less than one to the worker itself, and a worker woken once a frame
  // less than once a chart: each wakes a thread that sleeps between frames.
  const { port1, port2 } = new MessageChannel();
  worker.postMessage({ kind: 'port', port: port2 } satisfies ToWorker, [port2]);
  port1.onmessage = (event: MessageEvent<FromWorker>) => {
    const answer = event.data;
    if ('lost' in answer) {
      lostCanvas.get(answer.lost)?.();
      return;
    }
    const resolve = requests.get(answer.request);
    requests.delete(answer.request);
    resolve?.('held' in answer ? answer.held : answer.picture);
  };
  let waiting: Paint[] = [];
  const flush = () => {
    if (waiting.length === 0) return;
    const paints = waiting;
    waiting = [];
    const transfer = paints.flatMap((p) => p.images.map(([, data]) => data.data.buffer));
    port1.postMessage(paints.length === 1 ? paints[0] : ({ kind: 'paints', paints } satisfies ToWorker), transfer);
  };
  painter = {
    send(message, transfer = []) {
      flush();
      port1.postMessage(message, transfer);
    },
    paint(message) {
      if (waiting.length === 0) queueMicrotask(flush);
      waiting.push(message);
    },
  };
  return painter;
}

/** Asks the worker; null without one, or when it cannot answer. */
function ask(worker: Painter, message: (request: number) => ToWorker): Promise<Blob | number | null> {
  const request = ++nextRequest;
  return new Promise((resolve) => {
    requests.set(request, resolve);
    worker.send(message(request));
  });
}

function dataUrl(blob: Blob): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
    reader.onerror = () => resolve(null);
    reader.readAsDataURL(blob);
  });
}

function workerSurface(canvas: HTMLCanvasElement, worker: Painter, forget: () => void): ChartSurface {
  const id = ++nextCanvas;
  const offscreen = canvas.transferControlToOffscreen();
  worker.send({ kind: 'adopt', id, canvas: offscreen }, [offscreen]);
  const recorder = new DrawRecorder(book);
  let width = canvas.width;
  let height = canvas.height;
  let open = false;
  let released = false;
  const surface: ChartSurface = {
    begin(w, h, ratio) {
      if (released) return null;
      const pw = Math.round(w * ratio);
      const ph = Math.round(h * ratio);
      if (pw !== width || ph !== height) {
        width = pw;
        height = ph;
        recorder.resetState();
      }
      setBox(canvas, w, h);
      recorder.take();
      open = true;
      recorder.setTransform(ratio, 0, 0, ratio, 0, 0);
      return recorder as unknown as CanvasRenderingContext2D;
    },
    end() {
      if (!open) return;
      open = false;
      const { ops, images } = recorder.take();
      worker.paint({ kind: 'paint', id, width, height, ops, images });
    },
    picture() {
      if (released) return Promise.resolve(null);
      return ask(worker, (request) => ({ kind: 'picture', id, request })).then((blob) => (blob instanceof Blob ? dataUrl(blob) : null));
    },
    onLost: null,
    // Nothing of the page keeps the surface, its canvas or its chart once let go: the module's own tables forget
    // it here, and the worker drops its canvas.
    release() {
      if (released) return;
      released = true;
      open = false;
      recorder.take();
      lostCanvas.delete(id);
      surface.onLost = null;
      forget();
      worker.send({ kind: 'drop', id });
    },
  };
  lostCanvas.set(id, () => {
    recorder.resetState();
    surface.onLost?.();
  });
  return surface;
}

const surfaces = new WeakMap<HTMLCanvasElement, ChartSurface>();
/** Canvases handed to the worker: drawn by it alone, and by nobody once let go. */
const handedOver = new WeakSet<HTMLCanvasElement>();

/**
 * Browser tests read a chart's canvas through this event: dispatched on the canvas with a function as its detail,
 * the function is handed the canvas's picture (a PNG data URL) once everything drawn so far is in it. What a canvas
 * drawn from the worker shows on the page follows as the compositor takes its frames, later than the page can tell.
 */
export const PICTURE_EVENT = 'chartpicture';

/**
 * Browser tests and the memory bench count the canvases the worker holds through this event: dispatched on the
 * window with a function as its detail, the function is handed the count, or null without a worker.
 */
export const PAINTER_CANVASES_EVENT = 'chartpaintercanvases';

let countsHeard = false;

function hearCounts(): void {
  if (countsHeard || typeof window === 'undefined') return;
  countsHeard = true;
  window.addEventListener(PAINTER_CANVASES_EVENT, (event) => {
    const deliver = (event as CustomEvent<unknown>).detail;
    if (typeof deliver !== 'function') return;
    if (!painter) deliver(null);
    else void ask(painter, (request) => ({ kind: 'count', request })).then((held) => deliver(typeof held === 'number' ? held : null));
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
  if (handedOver.has(canvas)) return spentSurface;
  hearCounts();
  const onPicture = (event: Event) => {
    const deliver = (event as CustomEvent<unknown>).detail;
    if (typeof deliver === 'function') void made.picture().then((url) => deliver(url));
  };
  const forget = () => {
    surfaces.delete(canvas);
    canvas.removeEventListener(PICTURE_EVENT, onPicture);
  };
  const worker = typeof canvas.transferControlToOffscreen === 'function' ? painterWorker() : null;
  if (worker !== null) handedOver.add(canvas);
  const made = worker !== null ? workerSurface(canvas, worker, forget) : directSurface(canvas, forget);
  canvas.addEventListener(PICTURE_EVENT, onPicture);
  surfaces.set(canvas, made);
  return made;
}
