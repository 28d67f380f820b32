import { resolveObjectURL } from 'node:buffer';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { candleRecords } from './candles';

type Reader = typeof import('./candleReader');

/** A worker that runs the script it is given (the reader's own source) in this thread, a message at a time. */
class ScriptWorker {
  static made: ScriptWorker[] = [];
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: ((event: { preventDefault: () => void }) => void) | null = null;
  onmessageerror: (() => void) | null = null;
  posted = 0;
  terminated = false;
  private readonly handler: Promise<(event: { data: unknown }) => void>;

  constructor(url: string) {
    ScriptWorker.made.push(this);
    const blob = resolveObjectURL(url);
    if (!blob) throw new Error('no script behind the address');
    this.handler = blob.text().then((source) => {
      const post = (data: unknown) => this.onmessage?.({ data });
      return new Function('postMessage', `let onmessage;\n${source}\nreturn onmessage;`)(post) as (event: { data: unknown }) => void;
    });
  }

  postMessage(data: unknown): void {
    this.posted++;
    void this.handler.then((handle) => handle({ data }));
  }

  terminate(): void {
    this.terminated = true;
  }

  fail(): void {
    this.onerror?.({ preventDefault: () => undefined });
  }
}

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

describe('candleColumns', () => {
  it('reads a large reply in the worker into the candles the JSON reader makes', async () => {
    const { candleColumns, WORKER_FROM_CHARS } = await loadReader();
    const text = reply(5000);
    expect(text.length).toBeGreaterThanOrEqual(WORKER_FROM_CHARS);
    const cols = await candleColumns(text);
    expect(ScriptWorker.made).toHaveLength(1);
    expect(candleRecords(cols!)).toEqual((JSON.parse(text) as { data: unknown }).data);
    // One worker for the page's life.
    await candleColumns(reply(4000));
    expect(ScriptWorker.made).toHaveLength(1);
    expect(ScriptWorker.made[0].posted).toBe(2);
  });

  it.each([
    ['a small reply', reply(100)],
    ['a large reply with a member of its own', reply(5000, ',"spread":2')],
  ])('leaves %s to the page', async (_name, text) => {
    const { candleColumns } = await loadReader();
    expect(await candleColumns(text)).toBeNull();
  });

  it('leaves every reply to the page once the worker has failed, the ones waiting too', async () => {
    const { candleColumns } = await loadReader();
    const first = candleColumns(reply(5000));
    const worker = ScriptWorker.made[0];
    worker.fail();
    expect(await first).toBeNull();
    expect(worker.terminated).toBe(true);
    expect(await candleColumns(reply(5000))).toBeNull();
    expect(ScriptWorker.made).toHaveLength(1);
    expect(worker.posted).toBe(1);
  });

  it('leaves every reply to the page once the worker has kept one waiting too long', async () => {
    vi.useFakeTimers();
    const { candleColumns, WORKER_ANSWER_MS } = await loadReader();
    const text = reply(5000);
    // The first answer comes in time, through the worker's own script.
    const inTime = candleColumns(text);
    await vi.advanceTimersByTimeAsync(0);
    expect(await inTime).not.toBeNull();
    const worker = ScriptWorker.made[0];
    const silent = vi.spyOn(worker, 'postMessage').mockImplementation(() => undefined);
    const late = candleColumns(text);
    await vi.advanceTimersByTimeAsync(WORKER_ANSWER_MS - 1);
    let settled = false;
    void late.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await late).toBeNull();
    expect(worker.terminated).toBe(true);
    expect(await candleColumns(text)).toBeNull();
    expect(silent).toHaveBeenCalledTimes(1);
  });

  it('leaves every reply to the page where no worker can be made', async () => {
    vi.stubGlobal('Worker', class {
      constructor() {
        throw new DOMException('refused', 'SecurityError');
      }
    });
    const { candleColumns } = await loadReader();
    expect(await candleColumns(reply(5000))).toBeNull();
  });
});
