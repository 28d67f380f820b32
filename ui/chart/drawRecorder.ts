// Records what the chart's drawing code calls, for a canvas the painter worker draws. It answers what that code
// reads back (the settings, the transform, a text's measures) from its own copy of the drawing state, which keeps
// the canvas's rules: what a canvas ignores (an odd value, a line width of 0) the copy ignores and the recording
// leaves out, and fonts and colours read back as the canvas writes them.
import { measureOnPage, rememberedMeasures, type TextMeasures, type TextSettings } from '../session/canvasText';
import type { DrawingContext } from '../session/drawingContext';
import { CODE, SETTINGS, type DrawOps, type Setting } from './drawCalls';
import type { ImageBook } from './imageBook';

/** What the recorder asks of a canvas of the page's own. */
export interface PageCanvas {
  /** A text's measures with these settings. */
  measure(settings: TextSettings, text: string): TextMeasures;
  /** A font or colour text as a canvas reads it back once set; null for one a canvas refuses. */
  canonical(setting: 'font' | 'fillStyle' | 'strokeStyle', value: string): string | null;
}

interface DrawState extends TextSettings {
  font: string;
  fillStyle: string;
  strokeStyle: string;
  lineWidth: number;
  globalAlpha: number;
  textAlign: CanvasTextAlign;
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
  dash: [],
  transform: [1, 0, 0, 1, 0, 0],
});

/** The dash list of a solid line, shared by the state and the recording, which never change it. */
const SOLID: number[] = [];

const TEXT_ALIGNS: ReadonlySet<unknown> = new Set<CanvasTextAlign>(['start', 'end', 'left', 'right', 'center']);

/**
 * A setting's value as the canvas keeps it, or null for one the canvas ignores. Numbers are read as a canvas
 * reads them (a text of digits is its number); a gradient or pattern, which cannot go to the worker, is ignored.
 */
function accepted(page: PageCanvas, setting: Setting, value: unknown): string | number | null {
  switch (setting) {
    case 'font':
    case 'fillStyle':
    case 'strokeStyle':
      return typeof value === 'string' ? page.canonical(setting, value) : null;
    case 'lineWidth': {
      const width = Number(value);
      return Number.isFinite(width) && width > 0 ? width : null;
    }
    case 'globalAlpha': {
      const alpha = Number(value);
      return Number.isFinite(alpha) && alpha >= 0 && alpha <= 1 ? alpha : null;
    }
    case 'textAlign':
      return TEXT_ALIGNS.has(value) ? (value as CanvasTextAlign) : null;
  }
}

/** Canonical texts of fonts and of colours, each up to this many (then started afresh): a chart uses a few dozen. */
const KEPT_CANONICAL = 1024;
const canonicalFonts = new Map<string, string | null>();
const canonicalColours = new Map<string, string | null>();

/**
 * The page's own canvases: measures from the one cache of text measures, and fonts and colours as a canvas writes
 * them, found by setting each on a canvas of its own (after a value it differs from) and reading it back.
 */
export const pageCanvas: PageCanvas = {
  measure: (settings, text) => rememberedMeasures(settings, text, measureOnPage),
  canonical(setting, value) {
    const texts = setting === 'font' ? canonicalFonts : canonicalColours;
    const known = texts.get(value);
    if (known !== undefined) return known;
    const probe = pageProbe();
    // Without a canvas (tests without a browser) texts stand as given.
    if (probe === null) return value;
    const target = probe as unknown as Record<string, string>;
    const readBack = (before: string) => {
      target[setting] = before;
      const start = target[setting];
      target[setting] = value;
      const after = target[setting];
      return after === start ? null : after;
    };
    // A value equal to the first one tried reads back unchanged: the second tells it from one refused.
    const [first, second] = setting === 'font' ? ['10px serif', '12px monospace'] : ['#000000', '#ffffff'];
    const result = readBack(first) ?? readBack(second);
    if (texts.size >= KEPT_CANONICAL) texts.clear();
    texts.set(value, result);
    return result;
  },
};

let probeContext: OffscreenCanvasRenderingContext2D | null | undefined;

/** A context only for reading settings back, apart from the measuring one, whose settings it leaves alone. */
function pageProbe(): OffscreenCanvasRenderingContext2D | null {
  if (probeContext === undefined) probeContext = typeof OffscreenCanvas === 'undefined' ? null : new OffscreenCanvas(1, 1).getContext('2d');
  return probeContext;
}

export class DrawRecorder implements DrawingContext {
  // The settings, as accessors on the prototype (below).
  declare font: string;
  declare fillStyle: string;
  declare strokeStyle: string;
  declare lineWidth: number;
  declare globalAlpha: number;
  declare textAlign: CanvasTextAlign;
  readonly textBaseline: CanvasTextBaseline = 'alphabetic';
  readonly direction: CanvasDirection = 'inherit';

  private codes: number[] = [];
  private values: unknown[] = [];
  private valueAt = new Map<unknown, number>();
  /** Pictures first drawn in these calls: number and pixels. */
  private images: [number, ImageData][] = [];
  private state: DrawState = freshState();
  private saved: DrawState[] = [];
  /** The drawing state as the canvas holds it once it has played every call handed over so far. */
  private handed: { state: DrawState; saved: DrawState[] } = { state: freshState(), saved: [] };

  constructor(
    private readonly book: ImageBook | null = null,
    private readonly page: PageCanvas = pageCanvas,
  ) {}

  /** The canvas was given a new size, which resets its drawing state. */
  resetState(): void {
    this.state = freshState();
    this.saved = [];
    this.handed = { state: freshState(), saved: [] };
  }

  /** Hands over the calls and pictures recorded since the last take. */
  take(): { ops: DrawOps; images: [number, ImageData][] } {
    const out = { ops: { codes: this.codes, values: this.values }, images: this.images };
    this.clearRecording();
    // The state is shared by nothing else: settings replace it, save and restore copy it.
    this.handed = { state: this.state, saved: [...this.saved] };
    this.state = { ...this.state };
    return out;
  }

  /**
   * Drops the calls and pictures recorded since the last take, which the canvas will never play: the state goes
   * back to what the canvas holds, so that a setting made only in the dropped calls is not taken as made.
   */
  discard(): void {
    this.clearRecording();
    this.state = { ...this.handed.state };
    this.saved = [...this.handed.saved];
  }

  private clearRecording(): void {
    this.codes = [];
    this.values = [];
    this.valueAt.clear();
    this.images = [];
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

  // Each setting reads from the recording's state and is recorded as it is set.
  static {
    for (const name of SETTINGS) {
      Object.defineProperty(this.prototype, name, {
        get(this: DrawRecorder) {
          return this.state[name];
        },
        set(this: DrawRecorder, value: unknown) {
          this.setSetting(name, value);
        },
      });
    }
  }

  private setSetting(name: Setting, value: unknown): void {
    const kept = accepted(this.page, name, value);
    if (kept === null) return;
    (this.state as unknown as Record<Setting, unknown>)[name] = kept;
    const index = SETTINGS.indexOf(name);
    if (typeof kept === 'number') this.codes.push(CODE.setNumber, index, kept);
    else this.codes.push(CODE.setValue, index, this.place(kept));
  }

  save(): void {
    this.saved.push({ ...this.state, dash: [...this.state.dash] });
    this.codes.push(CODE.save);
  }
  restore(): void {
    const previous = this.saved.pop();
    if (previous) this.state = previous;
    this.codes.push(CODE.restore);
  }
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    const m: DrawState['transform'] = [a, b, c, d, e, f];
    if (!m.every(Number.isFinite)) return;
    this.state.transform = m;
    this.codes.push(CODE.setTransform, a, b, c, d, e, f);
  }
  getTransform(): { a: number; b: number; c: number; d: number; e: number; f: number } {
    const [a, b, c, d, e, f] = this.state.transform;
    return { a, b, c, d, e, f };
  }
  setLineDash(segments: number[]): void {
    // A solid line, set once or twice for each of a chart's trade levels: one list for all of them.
    if (segments.length === 0) {
      this.state.dash = SOLID;
      this.codes.push(CODE.setLineDash, this.place(SOLID));
      return;
    }
    const dash = Array.from(segments, Number);
    if (!dash.every((v) => Number.isFinite(v) && v >= 0)) return;
    // A canvas repeats an odd list to make it even.
    if (dash.length % 2 === 1) dash.push(...dash);
    // The state and the recording share the list: neither changes it.
    this.state.dash = dash;
    this.codes.push(CODE.setLineDash, this.values.length);
    this.values.push(dash);
  }
  getLineDash(): number[] {
    return [...this.state.dash];
  }
  measureText(text: string): TextMeasures {
    return this.page.measure(this.state, String(text));
  }

  beginPath(): void {
    this.codes.push(CODE.beginPath);
  }
  closePath(): void {
    this.codes.push(CODE.closePath);
  }
  moveTo(x: number, y: number): void {
    this.codes.push(CODE.moveTo, x, y);
  }
  lineTo(x: number, y: number): void {
    this.codes.push(CODE.lineTo, x, y);
  }
  rect(x: number, y: number, w: number, h: number): void {
    this.codes.push(CODE.rect, x, y, w, h);
  }
  arc(x: number, y: number, radius: number, startAngle: number, endAngle: number, counterclockwise = false): void {
    this.codes.push(CODE.arc, x, y, radius, startAngle, endAngle, counterclockwise ? 1 : 0);
  }
  fill(): void {
    this.codes.push(CODE.fill);
  }
  stroke(): void {
    this.codes.push(CODE.stroke);
  }
  clip(): void {
    this.codes.push(CODE.clip);
  }
  fillRect(x: number, y: number, w: number, h: number): void {
    this.codes.push(CODE.fillRect, x, y, w, h);
  }
  strokeRect(x: number, y: number, w: number, h: number): void {
    this.codes.push(CODE.strokeRect, x, y, w, h);
  }
  clearRect(x: number, y: number, w: number, h: number): void {
    this.codes.push(CODE.clearRect, x, y, w, h);
  }
  fillText(text: string, x: number, y: number, maxWidth?: number): void {
    const at = this.place(String(text));
    if (maxWidth === undefined) this.codes.push(CODE.fillText, at, x, y);
    else this.codes.push(CODE.fillTextSqueezed, at, x, y, maxWidth);
  }
  drawImage(image: CanvasImageSource, x: number, y: number): void {
    const entry = this.book?.numberOf(image) ?? null;
    if (entry === null) return;
    if (entry.fresh !== null) this.images.push([entry.id, entry.fresh]);
    this.codes.push(CODE.drawImage, entry.id, x, y);
  }
}
