import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { candleRecords } from './candles';
import { ScriptWorker } from './scriptWorker.test-util';

type Reader = typeof import('./candleReader');

const T0 = 1_765_000_800_000;
/** A reply of n plain candles, large enough for the worker from about 3,000 on. */
function reply(n: number, extra = ''): string {
  const records: string[] = [];
  for (let k = 0; k < n; k++) records.push(`{"time":${T0 + k * 3_600_000},"o":1.005,"h":2.675,"l":1.00${k % 10},"c":1.01,"v":${k}${extra}}`);
  return `{"data":[${records.join(',')}]}`;
}

async function loadReader(): Promise<Reader> {
  vi.resetModules();
  return import('./candleReader');
}

beforeEach(() => {
  ScriptWorker.made = [];
  vi.stubGlobal('Worker', ScriptWorker);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const bytesOf = (text: string): ArrayBuffer => new TextEncoder().encode(text).buffer;

describe('readCandleBytes', () => {
  it('reads a large reply in the worker into the candles the JSON reader makes, with its length in characters', async () => {
    const { readCandleBytes, WORKER_FROM_BYTES } = await loadReader();
    const text = reply(5000);
    expect(text.length).toBeGreaterThanOrEqual(WORKER_FROM_BYTES);
    const bytes = bytesOf(text);
    const read = await readCandleBytes(bytes);
    expect(ScriptWorker.made).toHaveLength(1);
    // Handed over, not copied.
    expect(bytes.byteLength).toBe(0);
    expect(read).not.toBeNull();
    if (read === null || !('cols' in read)) throw new Error('not read in the worker');
    expect(candleRecords(read.cols)).toEqual((JSON.parse(text) as { data: unknown }).data);
    expect(read.chars).toBe(text.length);
    // One worker for the page's life.
    await readCandleBytes(bytesOf(reply(4000)));
    expect(ScriptWorker.made).toHaveLength(1);
    expect(ScriptWorker.made[0].posted).toBe(2);
  });

  // The page reads these itself, from the same text that the reply's text would have been.
  it.each([
    ['a small reply', reply(100)],
    ['a large reply with a member of its own', reply(5000, ',"spread":2')],
    ['a large reply that is no JSON', `<html>${'x'.repeat(300_000)}</html>`],
    ['a large reply with a text of other scripts', reply(5000, ',"note":"Zürich — 東京"')],
  ])('hands %s back as its text', async (_name, text) => {
    const { readCandleBytes } = await loadReader();
    expect(await readCandleBytes(bytesOf(text))).toEqual({ text });
  });

  it('reads the bytes as a reply text: a byte-order mark dropped, a broken character replaced', async () => {
    const { replyText } = await loadReader();
    const bytes = new Uint8Array([0xef, 0xbb, 0xbf, ...new TextEncoder().encode('[1,'), 0xff, ...new TextEncoder().encode('2]')]);
    expect(replyText(bytes.buffer)).toBe('[1,\uFFFD2]');
  });

  it('loses the replies the worker holds when it fails, and reads every later one on the page', async () => {
    const { readCandleBytes } = await loadReader();
    const first = readCandleBytes(bytesOf(reply(5000)));
    const worker = ScriptWorker.made[0];
    worker.fail();
    expect(await first).toBeNull();
    expect(worker.terminated).toBe(true);
    const text = reply(5000);
    expect(await readCandleBytes(bytesOf(text))).toEqual({ text });
    expect(ScriptWorker.made).toHaveLength(1);
    expect(worker.posted).toBe(1);
  });

  it('loses the reply a worker keeps waiting too long, and reads every later one on the page', async () => {
    vi.useFakeTimers();
    const { readCandleBytes, WORKER_ANSWER_MS } = await loadReader();
    const text = reply(5000);
    // The first answer comes in time, through the worker's own script.
    const inTime = readCandleBytes(bytesOf(text));
    await vi.advanceTimersByTimeAsync(0);
    expect(await inTime).not.toBeNull();
    const worker = ScriptWorker.made[0];
    const silent = vi.spyOn(worker, 'postMessage').mockImplementation(() => undefined);
    const late = readCandleBytes(bytesOf(text));
    await vi.advanceTimersByTimeAsync(WORKER_ANSWER_MS - 1);
    let settled = false;
    void late.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await late).toBeNull();
    expect(worker.terminated).toBe(true);
    expect(await readCandleBytes(bytesOf(text))).toEqual({ text });
    expect(silent).toHaveBeenCalledTimes(1);
  });

  it('reads every reply on the page where no worker can be made', async () => {
    vi.stubGlobal('Worker', class {
      constructor() {
        throw new DOMException('refused', 'SecurityError');
      }
    });
    const { readCandleBytes } = await loadReader();
    const text = reply(5000);
    expect(await readCandleBytes(bytesOf(text))).toEqual({ text });
  });
});
