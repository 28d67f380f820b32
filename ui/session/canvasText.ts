// The fonts the charts write in, one cache of the measures of their texts (the chart's recorder answers the
// drawing code's measures from it, and a tick's partial repaint finds where a text puts ink with it), and bounds
// of how far a text in these fonts can reach, measured from the fonts the page really has.

/** The labels of the chart and of the studies drawn on it: axes, tags, legends, the data window. */
export const LABEL_FONT = '11px Segoe UI, Arial';
/** The chart's text objects. */
export const NOTE_FONT = '13px Segoe UI, Arial';
const CHART_FONTS = [LABEL_FONT, NOTE_FONT];

/** What the charts read of a text's measures: its advance and where its glyphs put ink. */
export type TextMeasures = Pick<
  TextMetrics,
  'width' | 'actualBoundingBoxLeft' | 'actualBoundingBoxRight' | 'actualBoundingBoxAscent' | 'actualBoundingBoxDescent'
>;

/** What a text's measures depend on besides the text. */
export interface TextSettings {
  readonly font: string;
  readonly textAlign: CanvasTextAlign;
  readonly textBaseline: CanvasTextBaseline;
  readonly direction: CanvasDirection;
}

let pageContext: OffscreenCanvasRenderingContext2D | null | undefined;

/** A 2D context of the page's own, off screen, for measuring; null where there is none (tests without a browser). */
export function measuringContext(): OffscreenCanvasRenderingContext2D | null {
  if (pageContext === undefined) pageContext = typeof OffscreenCanvas === 'undefined' ? null : new OffscreenCanvas(1, 1).getContext('2d');
  return pageContext;
}

/** Measures a text as a canvas with these settings does, on the page's own context. */
export function measureOnPage(settings: TextSettings, text: string): TextMetrics {
  const m = measuringContext();
  if (m === null) throw new Error('no context to measure text with');
  if (m.font !== settings.font) m.font = settings.font;
  if (m.textAlign !== settings.textAlign) m.textAlign = settings.textAlign;
  if (m.textBaseline !== settings.textBaseline) m.textBaseline = settings.textBaseline;
  if (m.direction !== settings.direction) m.direction = settings.direction;
  return m.measureText(text);
}

/** Measures by settings and text, up to this many; then the cache starts afresh. */
export const KEPT_MEASURES = 4096;
/** The measures by the settings' key (`settingsKey`), then by text. */
const measures = new Map<string, Map<string, TextMeasures>>();
let keptCount = 0;

const settingsKey = (s: TextSettings): string => `${s.font}\u0000${s.textAlign}\u0000${s.textBaseline}\u0000${s.direction}`;

/** The settings last asked with and their texts' measures: a paint asks with the same settings many times in a row. */
let lastSettings: TextSettings | null = null;
let lastTexts: Map<string, TextMeasures> | null = null;

/** The measures kept for texts with these settings. */
function textsFor(s: TextSettings): Map<string, TextMeasures> {
  const last = lastSettings;
  if (
    lastTexts !== null &&
    last !== null &&
    s.font === last.font &&
    s.textAlign === last.textAlign &&
    s.textBaseline === last.textBaseline &&
    s.direction === last.direction
  ) {
    return lastTexts;
  }
  const key = settingsKey(s);
  let texts = measures.get(key);
  if (texts === undefined) {
    texts = new Map();
    measures.set(key, texts);
  }
  // A copy: the settings given may be a context's own, which changes as it draws.
  lastSettings = { font: s.font, textAlign: s.textAlign, textBaseline: s.textBaseline, direction: s.direction };
  lastTexts = texts;
  return texts;
}

/**
 * The measures of a text with these settings, taken by `measure` the first time and kept: a chart measures the
 * same labels, prices and legend texts at every paint, and the page's fonts do not change. They are kept as a
 * plain record: each read of a canvas's own measures is a call into the browser. They are found by the text
 * itself among those of its settings rather than by a key joined from both, which would be a new text to hash at
 * every call: a tick measures every position's label of its chart a few times.
 */
export function rememberedMeasures<S extends TextSettings>(settings: S, text: string, measure: (settings: S, text: string) => TextMeasures): TextMeasures {
  const found = textsFor(settings).get(text);
  if (found !== undefined) return found;
  const m = measure(settings, text);
  const kept: TextMeasures = {
    width: m.width,
    actualBoundingBoxLeft: m.actualBoundingBoxLeft,
    actualBoundingBoxRight: m.actualBoundingBoxRight,
    actualBoundingBoxAscent: m.actualBoundingBoxAscent,
    actualBoundingBoxDescent: m.actualBoundingBoxDescent,
  };
  if (keptCount >= KEPT_MEASURES) {
    measures.clear();
    lastTexts = null;
    keptCount = 0;
  }
  textsFor(settings).set(text, kept);
  keptCount++;
  return kept;
}

/**
 * Puts into the cache the measures of a text written left to right from its start, taken from those of its two
 * parts, split at a blank (`splitAt`): the page measures a text word by word, the blanks between words on their
 * own, so the two parts side by side measure as the whole. A text whose end changes at every tick (a position's
 * profit) is then not laid out anew to be measured; its parts mostly are known already. A text aligned otherwise
 * is measured whole when asked.
 */
export function rememberJoined<S extends TextSettings & { measureText(text: string): TextMeasures }>(ctx: S, text: string, splitAt: number): void {
  const fromLeft = ctx.textAlign === 'left' || (ctx.textAlign === 'start' && ctx.direction !== 'rtl');
  if (!fromLeft || splitAt <= 0 || splitAt >= text.length) return;
  rememberedMeasures(ctx, text, () => {
    const head = ctx.measureText(text.slice(0, splitAt));
    const tail = ctx.measureText(text.slice(splitAt));
    return {
      width: head.width + tail.width,
      actualBoundingBoxLeft: Math.max(head.actualBoundingBoxLeft, tail.actualBoundingBoxLeft - head.width),
      actualBoundingBoxRight: Math.max(head.actualBoundingBoxRight, head.width + tail.actualBoundingBoxRight),
      actualBoundingBoxAscent: Math.max(head.actualBoundingBoxAscent, tail.actualBoundingBoxAscent),
      actualBoundingBoxDescent: Math.max(head.actualBoundingBoxDescent, tail.actualBoundingBoxDescent),
    };
  });
}

/**
 * Where a text of printable ASCII characters in any of the chart's fonts, on an alphabetic baseline, can put ink,
 * px: each character advances at most `advance`; ink reaches at most `overhang` past the text's advance on either
 * side, `above` over the baseline and `below` under it. `wideAdvance` bounds the advance of any character at all.
 */
export interface TextBounds {
  advance: number;
  overhang: number;
  above: number;
  below: number;
  wideAdvance: number;
}

let bounds: TextBounds | undefined;

const PRINTABLE = Array.from({ length: 0x7f - 0x20 }, (_, i) => String.fromCharCode(0x20 + i));
const fontSize = (font: string) => Number(/(\d+(?:\.\d+)?)px/.exec(font)?.[1] ?? 16);

/** The chart's text bounds, measured once from its fonts. */
export function textBounds(): TextBounds {
  if (bounds !== undefined) return bounds;
  const largest = Math.max(...CHART_FONTS.map(fontSize));
  // Any glyph of a fallback font (a symbol, an ideograph, an emoji) advances less than two of the font's ems.
  const wideAdvance = 2 * largest;
  const m = measuringContext();
  if (m === null) {
    // Without a canvas, bounds from the fonts' sizes: a stand-in generous for the usual sans-serif faces.
    bounds = { advance: Math.ceil(largest * 1.25), overhang: 2, above: largest, below: Math.ceil(largest * 0.4), wideAdvance };
    return bounds;
  }
  let advance = 0;
  let overhang = 0;
  let above = 0;
  let below = 0;
  m.textAlign = 'left';
  m.textBaseline = 'alphabetic';
  for (const font of CHART_FONTS) {
    m.font = font;
    for (const char of PRINTABLE) {
      const t = m.measureText(char);
      advance = Math.max(advance, t.width);
      overhang = Math.max(overhang, t.actualBoundingBoxLeft, t.actualBoundingBoxRight - t.width);
      above = Math.max(above, t.actualBoundingBoxAscent);
      below = Math.max(below, t.actualBoundingBoxDescent);
    }
  }
  bounds = { advance: Math.ceil(advance), overhang: Math.ceil(overhang), above: Math.ceil(above), below: Math.ceil(below), wideAdvance };
  return bounds;
}

const PLAIN = /^[\x20-\x7e]*$/;

/**
 * A bound of how far a text in any of the chart's fonts advances, px; `plainOnly` gives null for a text with a
 * character outside printable ASCII instead of the wide bound.
 */
export function textReach(text: string, plainOnly = false): number | null {
  const b = textBounds();
  if (PLAIN.test(text)) return text.length * b.advance;
  return plainOnly ? null : text.length * b.wideAdvance;
}
