import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { imageBook } from './imageBook';

// Pictures stand in for the grid's strips: each has one pixel row and reads back fresh pixels every time.
class Strip {
  width = 4;
  height = 1;
  getContext() {
    return { getImageData: (_x: number, _y: number, w: number, h: number) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }) };
  }
}

beforeEach(() => vi.stubGlobal('OffscreenCanvas', Strip));
afterEach(() => vi.unstubAllGlobals());

const image = () => new Strip() as unknown as OffscreenCanvas;

describe('the book of pictures the painter holds', () => {
  it('sends a picture’s pixels until a paint carrying them has gone, not merely been recorded', () => {
    const book = imageBook(2);
    const strip = image();
    const recorded = book.numberOf(strip)!;
    expect(recorded.fresh).not.toBeNull();
    // The paint was given up before it went: the next one carries the pixels again, under the same number.
    const again = book.numberOf(strip)!;
    expect([again.id, again.fresh !== null]).toEqual([recorded.id, true]);
    book.sent([[again.id, again.fresh!]]);
    expect(book.numberOf(strip)).toEqual({ id: recorded.id, fresh: null });
  });

  it('forgets the oldest pictures beyond its limit, as the worker does', () => {
    const book = imageBook(2);
    const [a, b, c] = [image(), image(), image()];
    for (const strip of [a, b, c]) {
      const entry = book.numberOf(strip)!;
      book.sent([[entry.id, entry.fresh!]]);
    }
    expect([a, b, c].map((strip) => book.numberOf(strip)!.fresh !== null)).toEqual([true, false, false]);
  });

  it('has no number for a picture it cannot send', () => {
    expect(imageBook().numberOf({} as CanvasImageSource)).toBeNull();
  });
});
