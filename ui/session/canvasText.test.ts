import { describe, expect, it } from 'vitest';
import { KEPT_MEASURES, rememberedMeasures, textBounds, textReach, type TextSettings } from './canvasText';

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
