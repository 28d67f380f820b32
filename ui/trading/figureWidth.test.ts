// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SETTLED, measureFiguresAgain, setFigure, textShape } from './figureWidth';

// A figure's box is measured when its text changes shape and keeps its width while only digits change; it never
// holds a width that could cut a text it has not been measured for.

/** Widths the page would lay the texts out at: a digit and a point 7 px, a blank 3 px, a minus 4 px. */
const laidOutWidth = (text: string) => [...text].reduce((sum, c) => sum + (c === ' ' ? 3 : c === '-' ? 4 : 7), 0);

let drawn = true;
let measured: string[] = [];
/** The font's size against the one the widths above are for: a narrow panel takes a smaller font. */
let scale = 1;

beforeEach(() => {
  drawn = true;
  measured = [];
  scale = 1;
  vi.spyOn(Element.prototype, 'getClientRects').mockImplementation(function (this: Element) {
    return (drawn ? [this.getBoundingClientRect()] : []) as unknown as DOMRectList;
  });
  vi.spyOn(Range.prototype, 'getBoundingClientRect').mockImplementation(function (this: Range) {
    const text = this.startContainer.textContent ?? '';
    measured.push(text);
    return { width: laidOutWidth(text) * scale } as DOMRect;
  });
});

afterEach(() => {
  vi.restoreAllMocks();
  document.body.replaceChildren();
});

function figure(): HTMLElement {
  const element = document.createElement('span');
  document.body.append(element);
  return element;
}

/** The figure's text, its width and whether its box is measured. */
const state = (element: HTMLElement) => [element.textContent, element.style.width, element.hasAttribute(SETTLED)];

/** Lets the waiting figures be measured, as the page does before it draws the frame. */
const settle = () => Promise.resolve();

describe('textShape', () => {
  it.each([
    ['1 234.56', '0 000.00'],
    ['-5.00', '-0.00'],
    ['1.08500 ⇡', '0.00000 ⇡'],
    ['Balance: 10 000.00 USD', 'Balance: 00 000.00 USD'],
    ['', ''],
  ])('%j has the shape %j', (text, shape) => {
    expect(textShape(text)).toBe(shape);
  });
});

describe('a figure box', () => {
  it('is a plain box until measured, then keeps its width while only digits change', async () => {
    const element = figure();
    setFigure(element, '1.00');
    expect(state(element)).toEqual(['1.00', '', false]);
    await settle();
    expect(state(element)).toEqual(['1.00', '28px', true]);
    setFigure(element, '9.75');
    await settle();
    expect(state(element)).toEqual(['9.75', '28px', true]);
    expect(measured).toEqual(['1.00']);
  });

  it.each([
    ['a sign', '-5.00', '32px'],
    ['a digit more', '10.00', '35px'],
    ['no text', '', '0px'],
  ])('is measured again when the text gains %s, with no width while it waits', async (_name, text, width) => {
    const element = figure();
    setFigure(element, '5.00');
    await settle();
    setFigure(element, text);
    expect(state(element)).toEqual([text, '', false]);
    await settle();
    expect(state(element)).toEqual([text, width, true]);
  });

  it('measures every waiting figure before it sets any width, so the page lays out once for them', async () => {
    const elements = [figure(), figure(), figure()];
    const settledAtMeasure: number[] = [];
    vi.mocked(Range.prototype.getBoundingClientRect).mockImplementation(function (this: Range) {
      settledAtMeasure.push(elements.filter((e) => e.hasAttribute(SETTLED)).length);
      return { width: laidOutWidth(this.startContainer.textContent ?? '') } as DOMRect;
    });
    elements.forEach((element, i) => setFigure(element, `${i}.00`));
    await settle();
    expect(settledAtMeasure).toEqual([0, 0, 0]);
    expect(elements.map((e) => e.style.width)).toEqual(['28px', '28px', '28px']);
  });

  it.each([
    ['not drawn', () => (drawn = false)],
    ['taken off the page', (element: HTMLElement) => element.remove()],
  ])('stays a plain box while %s, and is measured with its next text of the same shape', async (_name, hide) => {
    const element = figure();
    setFigure(element, '1.00');
    hide(element);
    await settle();
    expect(state(element)).toEqual(['1.00', '', false]);
    drawn = true;
    document.body.append(element);
    setFigure(element, '2.00');
    await settle();
    expect(state(element)).toEqual(['2.00', '28px', true]);
  });

  it('is measured again, once, when its panel gives its text another width, and only if it was ever written', async () => {
    const panel = document.createElement('div');
    const written = Object.assign(document.createElement('span'), { className: 'fig' });
    const empty = Object.assign(document.createElement('span'), { className: 'fig' });
    panel.append(written, empty);
    document.body.append(panel);
    setFigure(written, '1.00');
    await settle();
    // A smaller font: the text keeps its shape, so no write would measure it again.
    scale = 0.75;
    measureFiguresAgain(panel);
    measureFiguresAgain(panel);
    expect(state(written)).toEqual(['1.00', '', false]);
    await settle();
    expect(state(written)).toEqual(['1.00', '21px', true]);
    expect(state(empty)).toEqual(['', '', false]);
    expect(measured).toEqual(['1.00', '1.00']);
  });
});
