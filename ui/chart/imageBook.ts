// The pictures drawn into the charts (the grid's dash strips), by number, for a painter that keeps them: a
// picture's pixels go to the worker with the first paint sent that draws it, and later paints name it by number.
import { KEPT_IMAGES } from './painterMessages';

/** What the recorder asks of the book for a picture it draws. */
export interface ImageBook {
  /** The picture's number, with its pixels while the worker does not hold them; null for a picture it cannot send. */
  numberOf(image: CanvasImageSource): { id: number; fresh: ImageData | null } | null;
}

export interface PainterImageBook extends ImageBook {
  /**
   * A paint with these pictures went to the worker: it holds them now. A paint recorded and never sent (given up
   * halfway) leaves them fresh for the next one.
   */
  sent(images: readonly (readonly [number, ImageData])[]): void;
}

/** A book of the pictures a worker keeps `kept` of, forgetting the oldest first as the worker does. */
export function imageBook(kept = KEPT_IMAGES): PainterImageBook {
  const numbers = new WeakMap<object, number>();
  /** Numbers of the pictures the worker holds, oldest first. */
  const held = new Set<number>();
  let next = 0;
  return {
    numberOf(image) {
      if (!(typeof OffscreenCanvas !== 'undefined' && image instanceof OffscreenCanvas)) return null;
      let id = numbers.get(image);
      if (id === undefined) {
        id = ++next;
        numbers.set(image, id);
      }
      if (held.has(id)) return { id, fresh: null };
      const data = image.getContext('2d')?.getImageData(0, 0, image.width, image.height) ?? null;
      return data === null ? null : { id, fresh: data };
    },
    sent(images) {
      for (const [id] of images) {
        if (held.has(id)) continue;
        held.add(id);
        if (held.size > kept) held.delete(held.values().next().value as number);
      }
    },
  };
}
