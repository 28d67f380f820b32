// The parts of a chart's canvas that the elements laid over it hide: the header, the expert badges and the
// one-click panel, every child of the chart but the canvas box. The chart keeps its trade-level labels out of them.
// They are measured after layout, when one of them changes its size, comes, goes or changes its class (the panel
// moves to the bottom), and when the box changes its size; never for a tick, which leaves the header's width as
// it was (its figures are of one width).
import type { Rect } from './geometry';

/** Each element's box relative to the canvas box's top-left corner, in CSS pixels; empty boxes left out. */
function coveredParts(elements: Iterable<Element>, box: Element): Rect[] {
  const origin = box.getBoundingClientRect();
  const parts: Rect[] = [];
  for (const element of elements) {
    if (element === box) continue;
    const r = element.getBoundingClientRect();
    if (r.width > 0 && r.height > 0) parts.push({ x: r.left - origin.left, y: r.top - origin.top, w: r.width, h: r.height });
  }
  return parts;
}

function sameParts(a: readonly Rect[], b: readonly Rect[]): boolean {
  return a.length === b.length && a.every((r, i) => r.x === b[i].x && r.y === b[i].y && r.w === b[i].w && r.h === b[i].h);
}

/**
 * Tells `onChange` the parts of `box` that the other children of `root` cover once the page has laid them out, and
 * again whenever they change (see the module comment); returns the function that stops watching. Without a size
 * observer (tests without a browser) it tells them at once.
 */
export function watchCoveredParts(root: Element, box: Element, onChange: (parts: Rect[]) => void): () => void {
  let last: Rect[] | null = null;
  const measure = () => {
    const parts = coveredParts(root.children, box);
    if (last !== null && sameParts(last, parts)) return;
    last = parts;
    onChange(parts);
  };
  const sizes = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
  const changes =
    typeof MutationObserver === 'function'
      ? new MutationObserver(() => {
          watchChildren();
          measure();
        })
      : null;
  function watchChildren(): void {
    sizes?.observe(box);
    changes?.observe(root, { childList: true });
    for (const element of root.children) {
      if (element === box) continue;
      sizes?.observe(element);
      changes?.observe(element, { attributes: true, attributeFilter: ['class'] });
    }
  }
  watchChildren();
  // The observer tells the first sizes itself, after the page's next layout: no layout forced here.
  if (!sizes) measure();
  return () => {
    sizes?.disconnect();
    changes?.disconnect();
  };
}
