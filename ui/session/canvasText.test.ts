import { describe, expect, it } from 'vitest';
import { KEPT_MEASURES, rememberedMeasures, rememberJoined, textBounds, textReach, type TextMeasures, type TextSettings } from './canvasText';

const metrics = (font: string, text: string) => ({ width: text.length * Number(/(\d+)px/.exec(font)?.[1] ?? 10) }) as TextMetrics;

describe('measures of the charts’ texts', () => {
  it('measures a text once for the same settings, again for other settings, and starts afresh at its limit', () => {
    const asked: string[] = [];
    const measure = (s: TextSettings, text: string) => {
      asked.push(`${s.font} ${s.textAlign} ${text}`);
      return metrics(s.font, text);
    };
    const settings: TextSettings = { font: '11px Arial', textAlign: 'left', textBaseline: 'middle', direction: 'ltr' };
    const first = rememberedMeasures(settings, '1.08345', measure);
    expect(rememberedMeasures(settings, '1.08345', measure)).toBe(first);
    rememberedMeasures({ ...settings, textAlign: 'right' }, '1.08345', measure);
    rememberedMeasures({ ...settings, font: '13px Arial' }, '1.08345', measure);
    expect(asked).toEqual(['11px Arial left 1.08345', '11px Arial right 1.08345', '13px Arial left 1.08345']);
    // Filling the cache starts it afresh: the first text is measured again afterwards.
    for (let i = asked.length; i < KEPT_MEASURES + 1; i++) rememberedMeasures(settings, `text ${i}`, measure);
    const before = asked.length;
    expect(rememberedMeasures(settings, '1.08345', measure).width).toBe(first.width);
    expect(asked.length).toBe(before + 1);
  });
});

describe('measures of a text with the settings a context holds', () => {
  it('follows the settings as the context changes them', () => {
    const asked: string[] = [];
    const measure = (s: TextSettings, text: string) => (asked.push(`${s.font} ${s.textAlign} ${text}`), metrics(s.font, text));
    // A context's own settings, changed in place as it draws.
    const ctx = { font: '11px Own', textAlign: 'left' as CanvasTextAlign, textBaseline: 'alphabetic' as CanvasTextBaseline, direction: 'ltr' as CanvasDirection };
    expect(rememberedMeasures(ctx, 'ab', measure).width).toBe(22);
    ctx.font = '13px Own';
    expect(rememberedMeasures(ctx, 'ab', measure).width).toBe(26);
    ctx.textAlign = 'right';
    rememberedMeasures(ctx, 'ab', measure);
    ctx.font = '11px Own';
    ctx.textAlign = 'left';
    expect(rememberedMeasures(ctx, 'ab', measure).width).toBe(22);
    expect(asked).toEqual(['11px Own left ab', '13px Own left ab', '13px Own right ab']);
  });
});

describe('measures of a text put together from its parts', () => {
  // Parts as a canvas measures them: 6 px a character; ink from half a pixel left of the first character's start
  // (none before leading blanks) to a pixel short of the last one's end, 8 px above and 2 px below the baseline.
  const part = (text: string): TextMeasures => {
    const lead = text.length - text.trimStart().length;
    return {
      width: text.length * 6,
      actualBoundingBoxLeft: 0.5 - lead * 6,
      actualBoundingBoxRight: text.length * 6 - 1,
      actualBoundingBoxAscent: /[A-Z#]/.test(text) ? 8 : 6,
      actualBoundingBoxDescent: /[,gpy]/.test(text) ? 2 : 0,
    };
  };
  const context = (textAlign: CanvasTextAlign, direction: CanvasDirection, font: string) => {
    const asked: string[] = [];
    const ctx = { font, textAlign, textBaseline: 'alphabetic' as CanvasTextBaseline, direction, measureText: (text: string) => (asked.push(text), part(text)) };
    return { ctx, asked };
  };

  it.each([
    ['left', 'ltr'],
    ['start', 'inherit'],
  ] as const)('knows a text aligned %s (%s) by the measures of its parts, side by side', (align, direction) => {
    const { ctx, asked } = context(align, direction, `11px Joined ${align}`);
    rememberJoined(ctx, '#A1 buy 0.10  +1.25', 12);
    expect(asked).toEqual(['#A1 buy 0.10', '  +1.25']);
    const joined = rememberedMeasures(ctx, '#A1 buy 0.10  +1.25', () => {
      throw new Error('measured again');
    });
    expect(joined).toEqual({ width: 114, actualBoundingBoxLeft: 0.5, actualBoundingBoxRight: 113, actualBoundingBoxAscent: 8, actualBoundingBoxDescent: 2 });
  });

  it.each([
    ['right', 'ltr', 12],
    ['start', 'rtl', 12],
    ['left', 'ltr', 0],
    ['left', 'ltr', 19],
  ] as const)('leaves a text aligned %s (%s) or split at %d to be measured whole', (align, direction, splitAt) => {
    const { ctx, asked } = context(align, direction, `11px Whole ${align} ${direction} ${splitAt}`);
    rememberJoined(ctx, '#A1 buy 0.10  +1.25', splitAt);
    expect(asked).toEqual([]);
  });
});

describe('bounds of the charts’ texts', () => {
  it.each([
    ['digits and letters, by the widest of them', '1.08345', 7],
    ['nothing at all', '', 0],
  ])('bounds the advance of %s', (_name, text, characters) => {
    expect(textReach(text)).toBe(characters * textBounds().advance);
    expect(textReach(text, true)).toBe(characters * textBounds().advance);
  });

  it.each([
    ['an accented letter', 'Café'],
    ['an ideograph', '注'],
    ['an emoji', 'note 😀'],
  ])('bounds a text with %s by the wide advance, or leaves it to be measured', (_name, text) => {
    expect(textReach(text)).toBe(text.length * textBounds().wideAdvance);
    expect(textReach(text, true)).toBeNull();
    expect(textBounds().wideAdvance).toBeGreaterThan(textBounds().advance);
  });
});
