// Large candle replies are read as JSON in a worker, which hands the candles back as columns without a copy: the
// JSON reader alone spends longer on a page of 50,000 records than the chart on everything else of its first
// render, and the page's thread has the chart to draw. Small replies, pages without workers (tests, a browser
// that refuses one) and anything the worker cannot read as plain candles are read by the page as before.
import { candleColumnsOf, type CandleColumns } from './candles';

/** Below this many characters (about 3,500 candles) the page reads a reply faster than a trip to the worker. */
export const WORKER_FROM_CHARS = 200_000;
/**
 * A worker that has not answered within this time (it reads 50,000 candles in well under a tenth of it) is taken
 * for one that never will: the page reads the reply, and every later one, itself.
 */
export const WORKER_ANSWER_MS = 3000;

interface Answer {
  id: number;
  cols: CandleColumns | null;
}

/** The worker once made; null once it cannot be made or has failed, for the rest of the page's life. */
let worker: Worker | null | undefined;
let nextId = 0;
const waiting = new Map<number, (cols: CandleColumns | null) => void>();
const timers = new Map<number, ReturnType<typeof setTimeout>>();

/** Every reply still waiting is read by the page instead. */
function giveUp(): void {
  worker?.terminate();
  worker = null;
  const pending = [...waiting.values()];
  waiting.clear();
  for (const timer of timers.values()) clearTimeout(timer);
  timers.clear();
  for (const resolve of pending) resolve(null);
}

function readerWorker(): Worker | null {
  if (worker !== undefined) return worker;
  worker = null;
  if (typeof Worker === 'undefined' || typeof Blob === 'undefined' || typeof URL.createObjectURL !== 'function') return null;
  // The worker's script is the reader's own source, so that the page stays one script file.
  const source =
    `const read = (${candleColumnsOf.toString()});\n` +
    'onmessage = (e) => {\n' +
    '  const cols = read(e.data.text);\n' +
    '  postMessage({ id: e.data.id, cols }, cols ? [cols.time.buffer, cols.o.buffer, cols.h.buffer, cols.l.buffer, cols.c.buffer, cols.v.buffer] : []);\n' +
    '};\n';
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  try {
    const made = new Worker(url);
    made.onmessage = (event: MessageEvent<Answer>) => {
      const { id, cols } = event.data;
      const resolve = waiting.get(id);
      waiting.delete(id);
      clearTimeout(timers.get(id));
      timers.delete(id);
      resolve?.(cols);
    };
    made.onerror = (event) => {
      // A worker that cannot start or fails: the page reads every reply itself from now on.
      event.preventDefault();
      giveUp();
    };
    made.onmessageerror = giveUp;
    worker = made;
  } catch {
    // Workers refused (a page policy): the page reads every reply itself.
    worker = null;
  } finally {
    URL.revokeObjectURL(url);
  }
  return worker;
}

/**
 * The candles of a successful reply's text as columns, read off the page's thread; null when the page is to read
 * the text itself (a small reply, no worker, or no plain candles in it).
 */
export function candleColumns(text: string): Promise<CandleColumns | null> {
  if (text.length < WORKER_FROM_CHARS) return Promise.resolve(null);
  const reader = readerWorker();
  if (reader === null) return Promise.resolve(null);
  const id = ++nextId;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    timers.set(id, setTimeout(giveUp, WORKER_ANSWER_MS));
    reader.postMessage({ id, text });
  });
}
