import type { BrowserContext, Page } from 'playwright-core';

// What a page asks of the network, noted inside the page at the moment it asks: every fetch and every stream
// socket's birth, frames sent, opening and closing, each with the page's own time (the test's clock when one is
// installed). The server's log sees a request only once it has travelled; this record is complete as soon as
// the page's code has run, so a test can tell that something was NOT asked without waiting to be sure.

export interface TrafficEntry {
  /** The page's `Date.now()` at the moment. */
  t: number;
  kind: 'fetch' | 'ws-new' | 'ws-send' | 'ws-open' | 'ws-close';
  /** The address of a fetch or a new socket. */
  url?: string;
  /** A frame sent. */
  data?: string;
}

const RECORD_TRAFFIC = () => {
  const traffic: TrafficEntry[] = [];
  (window as unknown as { __traffic: TrafficEntry[] }).__traffic = traffic;
  // Date is looked up at each call: an installed test clock replaces it after this script has run.
  const note = (entry: Omit<TrafficEntry, 't'>) => traffic.push({ t: Date.now(), ...entry });
  const realFetch = window.fetch.bind(window);
  window.fetch = (input: RequestInfo | URL, init?: RequestInit) => {
    note({ kind: 'fetch', url: typeof input === 'string' ? input : input instanceof URL ? input.href : input.url });
    return realFetch(input, init);
  };
  const RealSocket = window.WebSocket;
  class RecordingSocket extends RealSocket {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      note({ kind: 'ws-new', url: String(url) });
      this.addEventListener('open', () => note({ kind: 'ws-open' }));
      this.addEventListener('close', () => note({ kind: 'ws-close' }));
    }
    override send(data: string | ArrayBufferLike | Blob | ArrayBufferView) {
      note({ kind: 'ws-send', data: typeof data === 'string' ? data : '(binary)' });
      super.send(data);
    }
  }
  window.WebSocket = RecordingSocket;
};

/** Records the traffic of every page of the context from its first script on (an init script: call before loading). */
export async function recordTraffic(context: BrowserContext): Promise<void> {
  await context.addInitScript(RECORD_TRAFFIC);
}

/** What the page has asked since it loaded, oldest first. */
export function traffic(page: Page): Promise<TrafficEntry[]> {
  return page.evaluate(() => (window as unknown as { __traffic?: TrafficEntry[] }).__traffic ?? []);
}

/** The page's fetches whose address path is `path` (query ignored), oldest first. */
export async function fetchesOf(page: Page, path: string): Promise<TrafficEntry[]> {
  return (await traffic(page)).filter((e) => e.kind === 'fetch' && e.url !== undefined && new URL(e.url, 'http://page.invalid').pathname === path);
}

/** The types of the stream frames the page has sent, with the page's time of each. */
export async function framesSent(page: Page): Promise<{ t: number; type: string }[]> {
  return (await traffic(page))
    .filter((e) => e.kind === 'ws-send')
    .map((e) => ({ t: e.t, type: (JSON.parse(e.data ?? '{}') as { type?: string }).type ?? '' }));
}
