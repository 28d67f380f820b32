import { resolveObjectURL } from 'node:buffer';

/**
 * A worker that runs the script it is given (the reader's own source) in this thread, a message at a time; what
 * either side sends is cloned and what it transfers is taken from it, as between a page and its worker.
 */
export class ScriptWorker {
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
      const post = (data: unknown, transfer: Transferable[] = []) => this.onmessage?.({ data: structuredClone(data, { transfer }) });
      return new Function('postMessage', `let onmessage;\n${source}\nreturn onmessage;`)(post) as (event: { data: unknown }) => void;
    });
  }

  postMessage(data: unknown, transfer: Transferable[] = []): void {
    this.posted++;
    const sent = structuredClone(data, { transfer });
    void this.handler.then((handle) => handle({ data: sent }));
  }

  terminate(): void {
    this.terminated = true;
  }

  fail(): void {
    this.onerror?.({ preventDefault: () => undefined });
  }
}
