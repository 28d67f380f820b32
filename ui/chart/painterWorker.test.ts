import { describe, expect, it } from 'vitest';
import type { DrawingContext } from '../session/drawingContext';
import type { DrawOps } from './drawCalls';
import { DrawRecorder, type PageCanvas } from './drawRecorder';
import { painterMain, type PainterScope } from './painterWorker';

const page: PageCanvas = { measure: () => ({ width: 0 }) as TextMetrics, canonical: (_setting, value) => value };

/** The worker's side on a stand-in scope: what it posts, and canvases whose contexts write down their calls. */
function painter() {
  const posted: unknown[] = [];
  const scope: PainterScope = { onmessage: null, postMessage: (m) => posted.push(m) };
  painterMain(scope, 4);
  const send = (data: unknown) => scope.onmessage?.({ data } as MessageEvent);
  const canvas = (failOn: string | null = null) => {
    const log: string[] = [];
    const ctx = new Proxy({} as Record<string, unknown>, {
      get(_target, prop: string) {
        if (prop === failOn) {
          return () => {
            throw new Error('refused');
          };
        }
        return (...args: unknown[]) => log.push(`${prop}(${args.join(',')})`);
      },
      set: () => true,
    }) as unknown as DrawingContext;
    const sizes: number[][] = [];
    let [width, height] = [300, 150];
    const element = {
      get width() {
        return width;
      },
      set width(v: number) {
        width = v;
        sizes.push([width, height]);
      },
      get height() {
        return height;
      },
      set height(v: number) {
        height = v;
      },
      getContext: () => ctx,
      convertToBlob: () => Promise.resolve(new Blob(['png'])),
    };
    return { element, log, sizes };
  };
  return { posted, send, canvas };
}

const recorded = (paint: (r: DrawRecorder) => void): DrawOps => {
  const r = new DrawRecorder(null, page);
  paint(r);
  return r.take().ops;
};

const paint = (id: number, ops: DrawOps, afresh = false) => ({ kind: 'paint', id, width: 300, height: 150, ops, images: [], afresh });

describe('the painter worker', () => {
  it('plays a paint on the canvas it was handed, at the paint’s size, and answers for its picture', async () => {
    const { posted, send, canvas } = painter();
    const c = canvas();
    send({ kind: 'adopt', id: 1, canvas: c.element });
    send({ ...paint(1, recorded((r) => r.fillRect(1, 2, 3, 4))), width: 800, height: 400 });
    send(paint(2, recorded((r) => r.fillRect(9, 9, 9, 9))));
    expect(c.log).toEqual(['fillRect(1,2,3,4)']);
    expect([c.element.width, c.element.height]).toEqual([800, 400]);
    send({ kind: 'picture', id: 1, request: 5 });
    send({ kind: 'picture', id: 9, request: 6 });
    await Promise.resolve();
    expect(posted).toEqual([{ painted: true }, { request: 6, picture: null }, { request: 5, picture: expect.any(Blob) }]);
  });

  it('plays the paints handed over together in their order, and hears the page on the port it is given', async () => {
    const { posted, send, canvas } = painter();
    const c = canvas();
    const d = canvas();
    send({ kind: 'adopt', id: 1, canvas: c.element });
    send({ kind: 'adopt', id: 2, canvas: d.element });
    const at = (id: number, x: number) => paint(id, recorded((r) => r.fillRect(x, 0, 1, 1)));
    send({ kind: 'paints', paints: [at(1, 1), at(2, 2), at(1, 3)] });
    expect([c.log, d.log]).toEqual([['fillRect(1,0,1,1)', 'fillRect(3,0,1,1)'], ['fillRect(2,0,1,1)']]);
    const port = { onmessage: null as ((event: { data: unknown }) => void) | null, posted: [] as unknown[], postMessage(m: unknown) { this.posted.push(m); } };
    send({ kind: 'port', port });
    port.onmessage?.({ data: at(2, 4) });
    port.onmessage?.({ data: { kind: 'picture', id: 2, request: 7 } });
    await Promise.resolve();
    expect(d.log).toEqual(['fillRect(2,0,1,1)', 'fillRect(4,0,1,1)']);
    // Its first paint is answered once, where it then talked.
    expect([posted, port.posted]).toEqual([[{ painted: true }], [{ request: 7, picture: expect.any(Blob) }]]);
  });

  it('lets go of a dropped canvas at once: its pixels go, later paints pass it by, and the count leaves it out', () => {
    const { posted, send, canvas } = painter();
    const [c, d] = [canvas(), canvas()];
    send({ kind: 'adopt', id: 1, canvas: c.element });
    send({ kind: 'adopt', id: 2, canvas: d.element });
    send({ kind: 'count', request: 1 });
    send({ kind: 'drop', id: 1 });
    send(paint(1, recorded((r) => r.fillRect(1, 2, 3, 4))));
    send({ kind: 'count', request: 2 });
    expect([c.element.width, c.element.height, c.log]).toEqual([0, 0, []]);
    expect(posted).toEqual([{ request: 1, held: 2 }, { painted: true }, { request: 2, held: 1 }]);
  });

  it('starts a canvas afresh when a paint fails halfway, and waits for the whole chart before it plays on it again', () => {
    const { posted, send, canvas } = painter();
    const c = canvas('fillText');
    send({ kind: 'adopt', id: 3, canvas: c.element });
    const failing = recorded((r) => {
      r.save();
      r.rect(0, 0, 5, 5);
      r.clip();
      r.fillText('x', 1, 1);
      r.restore();
    });
    send(paint(3, failing));
    // The clip was left set when the text failed: the canvas was given its size again, which clears it.
    expect(c.log).toEqual(['save()', 'rect(0,0,5,5)', 'clip()']);
    expect(c.sizes).toEqual([[300, 150]]);
    // A part of the chart on a canvas started afresh would stand alone on it: it waits for the whole chart.
    send(paint(3, recorded((r) => r.fillRect(1, 1, 1, 1))));
    send(paint(3, recorded((r) => r.fillRect(2, 2, 2, 2)), true));
    send(paint(3, failing, true));
    send(paint(3, recorded((r) => r.fillRect(3, 3, 3, 3)), true));
    send(paint(3, failing));
    expect(c.log.slice(3)).toEqual(['fillRect(2,2,2,2)', 'save()', 'rect(0,0,5,5)', 'clip()', 'fillRect(3,3,3,3)', 'save()', 'rect(0,0,5,5)', 'clip()']);
    // Failures are counted while no paint plays whole between them.
    expect(posted).toEqual([{ painted: true }, { lost: 3, inARow: 1 }, { lost: 3, inARow: 1 }, { lost: 3, inARow: 1 }]);
  });

  it('counts the failures of a paint that fails every time it is painted whole', () => {
    const { posted, send, canvas } = painter();
    const c = canvas('stroke');
    send({ kind: 'adopt', id: 4, canvas: c.element });
    const failing = recorded((r) => r.stroke());
    send(paint(4, failing));
    send(paint(4, failing, true));
    expect(posted).toEqual([{ painted: true }, { lost: 4, inARow: 1 }, { lost: 4, inARow: 2 }]);
  });
});
