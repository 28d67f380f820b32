// Large candle replies are decoded and read as JSON in a worker, which is handed the reply's bytes and hands the
// candles back as columns, neither side copying: decoding a page of 50,000 records and reading it as JSON take
// longer than the chart's whole first render, and the page's thread has the chart to draw. Small replies, pages
// without workers (tests, a browser that refuses one) and anything the worker cannot read as plain candles are
// read by the page as before.
import { candleColumnsOf, type CandleColumns } from './candles';
import { inlineWorker } from './inlineWorker';

/** Below this many bytes (about 3,500 candles) the page reads a reply faster than a trip to the worker. */
export const WORKER_FROM_BYTES = 200_000;
/**
 * A worker that has not answered within this time (it reads 50,000 candles in well under a tenth of it) is taken
 * for one that never will: every later reply is read by the page.
 */
export const WORKER_ANSWER_MS = 3000;

/**
 * What became of a reply's bytes: candles read in the worker (with the length of the reply's text), the reply's
 * text for the page to read, or nothing when the worker failed or fell silent while holding the bytes.
 */
export type CandleRead = { cols: CandleColumns; chars: number } | { text: string } | null;

interface Answer {
  id: number;
  cols: CandleColumns | null;
  chars: number;
  text?: string;
}

/** The worker once made; null once it cannot be made or has failed, for the rest of the page's life. */
let worker: Worker | null | undefined;
let nextId = 0;
const waiting = new Map<number, (read: CandleRead) => void>();
const timers = new Map<number, ReturnType<typeof setTimeout>>();

/** No worker from now on; the replies it holds are lost to the page. */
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
  // The worker's script is the reader's own source.
  const source =
    `const read = (${candleColumnsOf.toString()});\n` +
    'onmessage = (e) => {\n' +
    '  const text = new TextDecoder().decode(e.data.bytes);\n' +
    '  const cols = read(text);\n' +
    '  if (cols) postMessage({ id: e.data.id, cols, chars: text.length }, [cols.time.buffer, cols.o.buffer, cols.h.buffer, cols.l.buffer, cols.c.buffer, cols.v.buffer]);\n' +
    '  else postMessage({ id: e.data.id, cols: null, chars: text.length, text });\n' +
    '};\n';
  const made = inlineWorker(source);
  // Workers refused: the page reads every reply itself.
  worker = made;
  if (made !== null) {
    made.onmessage = (event: MessageEvent<Answer>) => {
      const { id, cols, chars, text } = event.data;
      const resolve = waiting.get(id);
      waiting.delete(id);
      clearTimeout(timers.get(id));
      timers.delete(id);
      resolve?.(cols !== null ? { cols, chars } : { text: text ?? '' });
    };
    made.onerror = (event) => {
      // A worker that cannot start or fails: the page reads every reply itself from now on.
      event.preventDefault();
      giveUp();
    };
    made.onmessageerror = giveUp;
  }
  return worker;
}

/** A reply's bytes as the page reads a reply's text (UTF-8, a byte-order mark dropped, bad bytes replaced). */
export function replyText(bytes: ArrayBuffer): string {
  return new TextDecoder().decode(bytes);
}

/**
 * The candles of a successful reply's bytes as columns, read off the page's thread, or the reply's text for the
 * page to read (a small reply, no worker, or no plain candles in it). The bytes go to the worker whole (they are
 * no longer the page's afterwards); null when the worker fails or falls silent with them: ask for the reply anew.
 */
export function readCandleBytes(bytes: ArrayBuffer): Promise<CandleRead> {
  if (bytes.byteLength < WORKER_FROM_BYTES) return Promise.resolve({ text: replyText(bytes) });
  const reader = readerWorker();
  if (reader === null) return Promise.resolve({ text: replyText(bytes) });
  const id = ++nextId;
  return new Promise((resolve) => {
    waiting.set(id, resolve);
    timers.set(id, setTimeout(giveUp, WORKER_ANSWER_MS));
    reader.postMessage({ id, bytes }, [bytes]);
  });
}
