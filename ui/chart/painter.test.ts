import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FIRST_PAINT_MS, PAINTER_FAILED_LINE, startPainter, type CanvasWatch, type Painter } from './painter';
import type { FromWorker, Paint } from './painterMessages';

// The page's end of the painter against a stand-in worker that answers (or not) as each test tells it, over a
// real message port, with the page's timers faked.

/** A worker that keeps the port it is handed, and what comes over it. */
class StandInWorker {
  onerror: ((event: { preventDefault(): void }) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  port: MessagePort | null = null;
  heard: { kind: string }[] = [];
  terminated = false;
  postMessage(message: { kind: string; port?: MessagePort }): void {
    if (message.kind !== 'port' || !message.port) return;
    this.port = message.port;
    this.port.onmessage = (event: MessageEvent<{ kind: string }>) => this.heard.push(event.data);
  }
  answer(message: FromWorker): void {
    this.port?.postMessage(message);
  }
  terminate(): void {
    this.terminated = true;
  }
}

/** Lets messages between the ports arrive. */
const delivered = () => new Promise<void>((resolve) => setImmediate(resolve));

const paintOf = (id: number): Paint => ({ kind: 'paint', id, width: 10, height: 10, ops: { codes: [], values: [] }, images: [], afresh: false });

function setUp() {
  const worker = new StandInWorker();
  const journal: string[] = [];
  const painter = startPainter({ makeWorker: () => worker as unknown as Worker, journal: (line) => journal.push(line) }) as Painter;
  const events: string[] = [];
  const watch = (name: string): CanvasWatch => ({ lost: () => events.push(`${name} lost`), failed: () => events.push(`${name} to the page`) });
  // A transferable stands in for the canvas handed over.
  const adopt = (name: string) => painter.adopt(new ArrayBuffer(8) as unknown as OffscreenCanvas, watch(name));
  return { worker, journal, painter, events, adopt };
}

beforeEach(() => {
  vi.stubGlobal('OffscreenCanvas', class {});
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('the page’s painter', () => {
  it('is given up when it has not answered its first paint within 3 s: the canvases go to the page, the journal says so, a picture asked answers', async () => {
    const { worker, journal, painter, events, adopt } = setUp();
    const id = adopt('base');
    adopt('pointer');
    painter.paint(paintOf(id));
    await Promise.resolve();
    const picture = painter.picture(id);
    vi.advanceTimersByTime(FIRST_PAINT_MS - 1);
    expect([painter.failed, events, journal]).toEqual([false, [], []]);
    vi.advanceTimersByTime(1);
    expect([painter.failed, events, journal, worker.terminated]).toEqual([true, ['base to the page', 'pointer to the page'], [PAINTER_FAILED_LINE], true]);
    await expect(picture).resolves.toBeUndefined();
  });

  it('is kept when it answers its first paint in time', async () => {
    const { worker, painter, events, adopt } = setUp();
    painter.paint(paintOf(adopt('base')));
    await Promise.resolve();
    await delivered();
    worker.answer({ painted: true });
    await delivered();
    vi.advanceTimersByTime(10 * FIRST_PAINT_MS);
    expect([painter.failed, events]).toEqual([false, []]);
    expect(worker.heard.map((m) => m.kind)).toEqual(['adopt', 'paint']);
  });

  it.each<[string, (worker: StandInWorker) => void]>([
    ['fails to start or throws on a message (an error event)', (w) => w.onerror?.({ preventDefault: () => undefined })],
    ['cannot read a message', (w) => w.onmessageerror?.()],
  ])('is given up at once when it %s, and says so once', async (_name, failure) => {
    const { worker, journal, painter, events, adopt } = setUp();
    adopt('base');
    failure(worker);
    failure(worker);
    expect([painter.failed, events, journal]).toEqual([true, ['base to the page'], [PAINTER_FAILED_LINE]]);
    // Nothing more goes to a painter given up, and nothing is waited for.
    painter.paint(paintOf(1));
    await expect(painter.count()).resolves.toBeNull();
  });

  it('has a canvas painted whole after its first lost drawing, and is given up at the second in a row', async () => {
    const { worker, journal, painter, events, adopt } = setUp();
    const base = adopt('base');
    adopt('pointer');
    await delivered();
    worker.answer({ painted: true });
    worker.answer({ lost: base, inARow: 1 });
    await delivered();
    expect([events, painter.failed]).toEqual([['base lost'], false]);
    worker.answer({ lost: base, inARow: 2 });
    await delivered();
    expect([events, painter.failed, journal]).toEqual([['base lost', 'base to the page', 'pointer to the page'], true, [PAINTER_FAILED_LINE]]);
  });

  it('pays no heed to a lost drawing of a canvas it let go', async () => {
    const { worker, painter, events, adopt } = setUp();
    const base = adopt('base');
    painter.drop(base);
    worker.answer({ lost: base, inARow: 2 });
    await delivered();
    expect([events, painter.failed]).toEqual([[], false]);
  });

  it('is none where no worker can be made, and says nothing', () => {
    const journal: string[] = [];
    const made = startPainter({
      makeWorker: () => {
        throw new Error('refused by the page');
      },
      journal: (line) => journal.push(line),
    });
    expect([made, journal]).toEqual([null, []]);
  });
});
