import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { startDrag } from './startDrag';

// A window and a body just large enough for the drag: listeners, the body's cursor and its class list.
class FakeBody {
  style = { cursor: '' };
  classes = new Set<string>();
  classList = { add: (c: string) => this.classes.add(c), remove: (c: string) => this.classes.delete(c) };
}

let win: EventTarget;
let body: FakeBody;
const listenerCount = new Map<string, number>();

beforeEach(() => {
  win = new EventTarget();
  const add = win.addEventListener.bind(win);
  const remove = win.removeEventListener.bind(win);
  listenerCount.clear();
  win.addEventListener = (type: string, fn: EventListenerOrEventListenerObject | null) => {
    listenerCount.set(type, (listenerCount.get(type) ?? 0) + 1);
    add(type, fn);
  };
  win.removeEventListener = (type: string, fn: EventListenerOrEventListenerObject | null) => {
    listenerCount.set(type, (listenerCount.get(type) ?? 0) - 1);
    remove(type, fn);
  };
  body = new FakeBody();
  Object.assign(globalThis, { window: win, document: { body } });
});

afterEach(() => {
  Reflect.deleteProperty(globalThis, 'window');
  Reflect.deleteProperty(globalThis, 'document');
});

function mouse(type: string, x: number, y: number, buttons = 1): Event {
  return Object.assign(new Event(type), { clientX: x, clientY: y, buttons });
}

function begin() {
  const moves: [number, number][] = [];
  let prevented = false;
  const end = startDrag({ clientX: 100, clientY: 50, preventDefault: () => (prevented = true) }, 'row-resize', (dx, dy) =>
    moves.push([dx, dy]),
  );
  return { moves, end, prevented: () => prevented };
}

const held = () => [...listenerCount.values()].reduce((a, b) => a + b, 0);

describe('splitter drag', () => {
  it('reports offsets from the press point while the button is down', () => {
    const d = begin();
    expect(d.prevented()).toBe(true);
    expect(body.style.cursor).toBe('row-resize');
    expect(body.classes.has('dragging')).toBe(true);
    win.dispatchEvent(mouse('mousemove', 130, 20));
    win.dispatchEvent(mouse('mousemove', 90, 70));
    expect(d.moves).toEqual([
      [30, -30],
      [-10, 20],
    ]);
  });

  it.each([
    ['a release anywhere', () => win.dispatchEvent(mouse('mouseup', 0, 0, 0))],
    ['a cancelled pointer', () => win.dispatchEvent(new Event('pointercancel'))],
    ['the window losing focus', () => win.dispatchEvent(new Event('blur'))],
    ['a move with no button down (released outside the page)', () => win.dispatchEvent(mouse('mousemove', 500, 500, 0))],
  ])('ends on %s', (_name, finish) => {
    const d = begin();
    finish();
    win.dispatchEvent(mouse('mousemove', 140, 90));
    expect(d.moves).toEqual([]);
    expect(body.style.cursor).toBe('');
    expect(body.classes.has('dragging')).toBe(false);
    expect(held()).toBe(0);
  });

  it('can be ended by its owner, once', () => {
    const d = begin();
    d.end();
    d.end();
    expect(held()).toBe(0);
    expect(body.classes.size).toBe(0);
  });
});
