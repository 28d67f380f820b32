// Renders components into a page made by happy-dom for tests that count renders or type into fields, with the
// animation frames in the test's hand: `frame()` runs what the page asked for (the store's notification among
// it) as the browser would at the next frame. Test files that use it run under `@vitest-environment happy-dom`.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach } from 'vitest';

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean | undefined;
}

let queued: { id: number; callback: () => void }[] = [];
let nextId = 1;

/** Runs the frame callbacks asked for so far; callbacks asked for meanwhile wait for the next frame. */
export function frame(): void {
  const callbacks = queued;
  queued = [];
  act(() => {
    for (const { callback } of callbacks) callback();
  });
}

/** Lets replies that are already settled reach their callers, inside React's act. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  });
}

export interface Rendered {
  container: HTMLElement;
  root: Root;
  rerender: (node: ReactNode) => void;
}

const mounted: Root[] = [];

export function render(node: ReactNode): Rendered {
  const container = document.createElement('div');
  document.body.appendChild(container);
  const root = createRoot(container);
  mounted.push(root);
  act(() => root.render(node));
  return { container, root, rerender: (next) => act(() => root.render(next)) };
}

/** Clicks an element as a user would. */
export function click(element: Element | null | undefined): void {
  if (!element) throw new Error('nothing to click');
  act(() => (element as HTMLElement).click());
}

/** Types a text into a field as a user would, so that React's change handler sees it. */
export function typeInto(input: HTMLInputElement, text: string): void {
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input) as object, 'value')?.set;
  act(() => {
    setter?.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** Frames under the test's control and an unmounted page after each test of the file. */
export function setUpRenderHarness(): void {
  beforeEach(() => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    queued = [];
    globalThis.requestAnimationFrame = (callback: FrameRequestCallback) => {
      const id = nextId++;
      queued.push({ id, callback: () => callback(performance.now()) });
      return id;
    };
    globalThis.cancelAnimationFrame = (id: number) => {
      queued = queued.filter((entry) => entry.id !== id);
    };
  });
  afterEach(() => {
    // The frames a test asked for still come: a store whose notification was left waiting would hear no later
    // write in the next test.
    frame();
    for (const root of mounted.splice(0)) act(() => root.unmount());
    document.body.innerHTML = '';
  });
}
