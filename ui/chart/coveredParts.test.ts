// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { watchCoveredParts } from './coveredParts';

// The page's size observer as far as the watcher uses it: the test says when the laid-out sizes are told, as the
// browser does after a layout (the first time for every element it begins to observe).
const observers = new Set<() => void>();
class TestResizeObserver {
  private readonly tell: () => void;
  constructor(callback: () => void) {
    this.tell = () => callback();
  }
  observe() {
    observers.add(this.tell);
  }
  disconnect() {
    observers.delete(this.tell);
  }
}
const layOut = () => {
  for (const tell of observers) tell();
};

// A chart's elements as the page lays them out: the canvas box at (100, 50) of the page, the header and the panel
// over it. The layout is the test's: each element reports the box it is given.
function chart() {
  const root = document.createElement('div');
  const place = (element: HTMLElement, x: number, y: number, w: number, h: number) => {
    element.getBoundingClientRect = () => ({ left: x, top: y, width: w, height: h }) as DOMRect;
    return element;
  };
  const header = place(document.createElement('div'), 108, 54, 257.5, 14);
  const box = place(document.createElement('div'), 100, 50, 800, 400);
  root.append(header, box);
  document.body.append(root);
  return { root, box, header, place };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('watchCoveredParts', () => {
  beforeEach(() => vi.stubGlobal('ResizeObserver', TestResizeObserver));
  afterEach(() => {
    vi.unstubAllGlobals();
    observers.clear();
  });

  it('tells the parts of the canvas box under the other elements, relative to the box, and again when they change', async () => {
    const { root, box, header, place } = chart();
    const onChange = vi.fn();
    const stop = watchCoveredParts(root, box, onChange);
    // Nothing is measured before the page has laid the elements out.
    expect(onChange).not.toHaveBeenCalled();
    layOut();
    expect(onChange).toHaveBeenLastCalledWith([{ x: 8, y: 4, w: 257.5, h: 14 }]);

    // The one-click panel comes (a master login), then moves to the bottom.
    const panel = place(document.createElement('div'), 108, 72, 248, 38);
    root.insertBefore(panel, box);
    await flush();
    expect(onChange).toHaveBeenLastCalledWith([
      { x: 8, y: 4, w: 257.5, h: 14 },
      { x: 8, y: 22, w: 248, h: 38 },
    ]);
    place(panel, 108, 386, 248, 38);
    panel.className = 'oneclick bottom';
    await flush();
    expect(onChange).toHaveBeenLastCalledWith([
      { x: 8, y: 4, w: 257.5, h: 14 },
      { x: 8, y: 336, w: 248, h: 38 },
    ]);
    expect(onChange).toHaveBeenCalledTimes(3);

    // The box grows taller: the panel at its bottom goes down with it.
    place(box, 100, 50, 800, 500);
    place(panel, 108, 486, 248, 38);
    layOut();
    expect(onChange).toHaveBeenLastCalledWith([
      { x: 8, y: 4, w: 257.5, h: 14 },
      { x: 8, y: 436, w: 248, h: 38 },
    ]);
    expect(onChange).toHaveBeenCalledTimes(4);

    // A change that moves nothing tells nothing; an element with no box covers nothing.
    header.className = 'chart-head';
    root.insertBefore(place(document.createElement('div'), 0, 0, 0, 0), box);
    await flush();
    layOut();
    expect(onChange).toHaveBeenCalledTimes(4);

    stop();
    panel.remove();
    await flush();
    layOut();
    expect(onChange).toHaveBeenCalledTimes(4);
    root.remove();
  });
});
