import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { STREAM_URL, setAuthToken, traffic } from './api';
import { getState, setState } from './store';
import { closeStream, MAX_FRAME_CHARS, openStream } from './stream';

/** A socket the test opens, feeds and closes by hand; `close()` only starts closing, as a browser's does. */
class FakeSocket {
  static made: FakeSocket[] = [];
  static refuse = false;
  readyState = 0;
  sent: string[] = [];
  /** Frames sent, in order, by each call of the open handler. */
  sentDuringOpen: string[] = [];
  onopen: ((event: unknown) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: ((event: unknown) => void) | null = null;
  constructor(readonly url: string) {
    if (FakeSocket.refuse) throw new SyntaxError('The URL is invalid.');
    FakeSocket.made.push(this);
  }
  send(text: string) {
    if (this.readyState !== 1) throw new Error('send on a socket that is not open');
    this.sent.push(text);
  }
  close() {
    if (this.readyState < 2) this.readyState = 2;
  }
  open() {
    this.readyState = 1;
    const before = this.sent.length;
    this.onopen?.({});
    this.sentDuringOpen = this.sent.slice(before);
  }
  receive(frame: unknown) {
    this.onmessage?.({ data: typeof frame === 'string' ? frame : JSON.stringify(frame) });
  }
  closed() {
    this.readyState = 3;
    this.onclose?.({});
  }
  frames() {
    return this.sent.map((text) => JSON.parse(text) as { type: string });
  }
}

const last = () => FakeSocket.made[FakeSocket.made.length - 1];
const pings = (socket: FakeSocket) => socket.frames().filter((f) => f.type === 'ping').length;

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.made = [];
  FakeSocket.refuse = false;
  vi.stubGlobal('WebSocket', FakeSocket);
  setAuthToken('tok-1');
  setState({ connected: false, ping: null, ticks: {}, dir: {}, tickHist: {}, alerts: [] });
  // Quotes count only for listed instruments.
  setState({ instruments: { EURUSD: { symbol: 'EURUSD', name: 'Euro vs US Dollar', digits: 5, leverage: 100 } } });
});
afterEach(() => {
  closeStream();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('handshake and ping', () => {
  it('authenticates, subscribes and pings in the one open handler, in that order', () => {
    openStream();
    expect(last().url).toBe(STREAM_URL);
    expect(last().sent).toEqual([]);
    last().open();
    expect(last().sentDuringOpen.map((t) => JSON.parse(t))).toEqual([
      { type: 'auth', token: 'tok-1' },
      { type: 'subscribe_all' },
      { type: 'ping' },
    ]);
    expect(getState().connected).toBe(true);
  });

  it('sends no auth frame without a stored token', () => {
    setAuthToken(null);
    openStream();
    last().open();
    expect(last().frames().map((f) => f.type)).toEqual(['subscribe_all', 'ping']);
  });

  it('pings every 5 seconds and measures the round trip from the latest ping', () => {
    openStream();
    const socket = last();
    socket.open();
    vi.advanceTimersByTime(4_999);
    expect(pings(socket)).toBe(1);
    vi.advanceTimersByTime(1);
    expect(pings(socket)).toBe(2);
    vi.advanceTimersByTime(37);
    socket.receive({ type: 'pong' });
    expect(getState().ping).toBeCloseTo(37, 6);
    socket.receive({ type: 'pong' }); // none outstanding
    expect(getState().ping).toBeCloseTo(37, 6);
    vi.advanceTimersByTime(10_000);
    expect(pings(socket)).toBe(4);
  });

  it('counts the characters sent and received', () => {
    openStream();
    const socket = last();
    const before = { ...traffic };
    socket.open();
    const frame = JSON.stringify({ type: 'pong' });
    socket.receive(frame);
    expect(traffic.out - before.out).toBe(socket.sent.join('').length);
    expect(traffic.in - before.in).toBe(frame.length);
  });
});

describe('messages', () => {
  it('applies ticks and ignores what it cannot read', () => {
    openStream();
    const socket = last();
    socket.open();
    for (const junk of ['not json', 'null', '42', '{"type":"news"}', '{"type":"tick"}', '{"type":"tick","payload":{"bid":1,"ask":2}}']) {
      socket.receive(junk);
    }
    socket.receive({ type: 'tick', payload: { symbol: 'EURUSD', bid: 'NaN', ask: 1 } });
    expect(getState().ticks).toEqual({});
    socket.receive({ type: 'tick', symbol: 'eurusd', payload: { bid: '1.1', ask: '1.2', timestamp: 7 } });
    expect(getState().ticks).toEqual({ EURUSD: { symbol: 'EURUSD', bid: 1.1, ask: 1.2, timestamp: 7 } });
  });

  it('drops a message above the size limit unread, journaling the first of each run only', () => {
    setState({ journal: [] });
    // A readable tick padded with blanks: parsed, it would move the price.
    const padded = (length: number, bid: number) => {
      const tick = JSON.stringify({ type: 'tick', symbol: 'EURUSD', payload: { bid, ask: 2, timestamp: 7 } });
      return tick + ' '.repeat(length - tick.length);
    };
    openStream();
    last().open();
    const before = traffic.in;
    last().receive(padded(MAX_FRAME_CHARS + 1, 1.1));
    last().receive(padded(3 * MAX_FRAME_CHARS, 1.2));
    expect(getState().ticks).toEqual({});
    expect(traffic.in - before).toBe(4 * MAX_FRAME_CHARS + 1);
    const lines = () => getState().journal.map((line) => line.replace(/^.*? {2}/, ''));
    expect(lines()).toEqual([`stream: a message of ${MAX_FRAME_CHARS + 1} characters was dropped unread`]);
    last().receive(padded(MAX_FRAME_CHARS, 1.3));
    expect(getState().ticks.EURUSD?.bid).toBe(1.3);
    closeStream();
    openStream();
    last().open();
    last().receive(padded(2 * MAX_FRAME_CHARS, 1.4));
    expect(lines()).toHaveLength(2);
  });
});

describe('closing and reconnecting', () => {
  it('shows the close at once and opens a new socket 3 seconds later, without limit', () => {
    openStream();
    last().open();
    last().receive({ type: 'pong' });
    expect(getState().ping).not.toBeNull();
    for (let attempt = 1; attempt <= 3; attempt++) {
      last().closed();
      expect(getState()).toMatchObject({ connected: false, ping: null });
      vi.advanceTimersByTime(2_999);
      expect(FakeSocket.made).toHaveLength(attempt);
      vi.advanceTimersByTime(1);
      expect(FakeSocket.made).toHaveLength(attempt + 1);
    }
    const socket = last();
    socket.open();
    expect(socket.frames().map((f) => f.type)).toEqual(['auth', 'subscribe_all', 'ping']);
  });

  it('stops pinging a closed socket', () => {
    openStream();
    const socket = last();
    socket.open();
    socket.closed();
    vi.advanceTimersByTime(20_000);
    expect(pings(socket)).toBe(1);
  });

  it('treats a socket that cannot even be made as a close', () => {
    setState({ connected: true, ping: 12 });
    FakeSocket.refuse = true;
    expect(() => openStream()).not.toThrow();
    expect(getState()).toMatchObject({ connected: false, ping: null });
    vi.advanceTimersByTime(3_000); // still refused: another try after 3 s
    FakeSocket.refuse = false;
    expect(FakeSocket.made).toHaveLength(0);
    vi.advanceTimersByTime(3_000);
    expect(FakeSocket.made).toHaveLength(1);
  });

  it('opens nothing after a stop, even with a reconnection pending', () => {
    openStream();
    last().open();
    last().closed();
    closeStream();
    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.made).toHaveLength(1);
  });

  it.each([
    ['while the new one connects', true],
    ['after the new one opened', false],
  ])('leaves the old socket powerless after an account switch when it finishes closing %s', (_case, oldClosesFirst) => {
    openStream();
    const old = last();
    old.open();
    closeStream();
    expect(old.readyState).toBe(2);
    openStream();
    const fresh = last();
    expect(FakeSocket.made).toHaveLength(2);

    if (oldClosesFirst) old.closed();
    fresh.open();
    if (!oldClosesFirst) old.closed();
    old.receive({ type: 'tick', payload: { symbol: 'EURUSD', bid: 1, ask: 1 } });
    expect(getState().ticks).toEqual({});
    expect(getState().connected).toBe(true);
    fresh.receive({ type: 'pong' });
    expect(getState().ping).not.toBeNull();

    vi.advanceTimersByTime(60_000);
    expect(FakeSocket.made).toHaveLength(2); // no reconnection scheduled by the old close
    expect(pings(fresh)).toBe(13); // one at open, one per 5 s: a single ping timer
    expect(pings(old)).toBe(1);
  });

  it('reports disconnection for an old socket closing while no socket is current', () => {
    openStream();
    const socket = last();
    socket.open();
    closeStream();
    expect(getState().connected).toBe(true);
    socket.closed();
    expect(getState()).toMatchObject({ connected: false, ping: null });
  });

  it('ignores an old socket that opens after it was dropped', () => {
    openStream();
    const old = last();
    closeStream();
    openStream();
    old.readyState = 1;
    old.onopen?.({});
    expect(old.sent).toEqual([]);
    expect(getState().connected).toBe(false);
  });
});
