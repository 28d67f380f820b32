import { STREAM_URL, getAuthToken, traffic } from './api';
import { addJournal, setState } from './store';
import { readTick } from './quote';
import { applyTick } from './ticks';

// The price stream: one WebSocket to the trading server. On open it authenticates, subscribes to every symbol
// and pings (all in the one open handler, so no frame can slip between them); every 5 seconds a ping measures
// the round trip; 3 seconds after any close it connects again, without back-off, until market data stops.
// Only the current socket's events act: a socket closed by a stop or replaced by a newer one is ignored.

export const PING_INTERVAL_MS = 5_000;
export const RECONNECT_DELAY_MS = 3_000;
/**
 * Messages longer than this (characters) are dropped unread: a price frame is about a hundred characters, and
 * parsing one of hundreds of megabytes would freeze the page.
 */
export const MAX_FRAME_CHARS = 1_000_000;

/** WebSocket.OPEN, written out: not every place that loads this module (tests, tools) has the class. */
const OPEN = 1;

/** A frame of the price stream; every frame is one JSON object with a `type`. */
export type StreamFrame =
  | { type: 'auth'; token: string }
  | { type: 'subscribe_all' }
  | { type: 'ping' }
  | { type: 'pong' }
  | { type: 'tick'; symbol?: string; payload: TickPayload };

/** Numbers may arrive as numeric texts; `timestamp` is epoch milliseconds. */
export interface TickPayload {
  symbol?: string;
  bid: number | string;
  ask: number | string;
  timestamp?: number | string;
}

let streamSocket: WebSocket | null = null;
let pingTimer: ReturnType<typeof setInterval> | undefined;
let reconnectTimer: ReturnType<typeof setTimeout> | undefined;
let streamStopped = true;
/** Whether this run of the stream has journaled a dropped oversized message: once is enough to tell. */
let oversizeJournaled = false;
/** High-resolution clock (ms) of the outstanding ping; null = none outstanding (the clock itself may read 0). */
let pingSentAt: number | null = null;

function stopPinging(): void {
  if (pingTimer !== undefined) clearInterval(pingTimer);
  pingTimer = undefined;
  pingSentAt = null;
}

function openSocket(): WebSocket | null {
  return streamSocket !== null && streamSocket.readyState === OPEN ? streamSocket : null;
}

/** Sends a frame on the current socket when it is open, counting its characters; otherwise nothing. */
function streamSend(frame: StreamFrame): void {
  const socket = openSocket();
  if (socket === null) return;
  const text = JSON.stringify(frame);
  socket.send(text);
  traffic.out += text.length;
}

function sendPing(): void {
  if (openSocket() === null) return;
  pingSentAt = performance.now();
  streamSend({ type: 'ping' });
}

function handleMessage(text: string): void {
  let frame: unknown;
  try {
    frame = JSON.parse(text);
  } catch {
    // Unreadable stream messages are ignored.
    return;
  }
  if (typeof frame !== 'object' || frame === null) return;
  const record = frame as Record<string, unknown>;
  if (record.type === 'pong') {
    // The round trip is always measured from the latest ping sent; a pong with none outstanding changes nothing.
    if (pingSentAt !== null) setState({ ping: performance.now() - pingSentAt });
    pingSentAt = null;
  } else if (record.type === 'tick') {
    const tick = readTick(record);
    if (tick !== null) applyTick(tick, Date.now());
  }
}

function scheduleReconnect(): void {
  if (streamStopped) return;
  if (reconnectTimer !== undefined) clearTimeout(reconnectTimer);
  reconnectTimer = setTimeout(() => {
    reconnectTimer = undefined;
    connectStream();
  }, RECONNECT_DELAY_MS);
}

/** The current socket is gone: no pinging, shown as disconnected, and a new attempt in 3 seconds. */
function currentSocketLost(): void {
  streamSocket = null;
  stopPinging();
  setState({ connected: false, ping: null });
  scheduleReconnect();
}

function connectStream(): void {
  if (streamStopped) return;
  if (streamSocket !== null) {
    // Never two current sockets: a leftover one is dropped before the next is made.
    const old = streamSocket;
    streamSocket = null;
    stopPinging();
    old.close();
  }
  let socket: WebSocket;
  try {
    socket = new WebSocket(STREAM_URL);
  } catch {
    // A socket that cannot even be made (address refused by the platform, too many sockets) is a close.
    currentSocketLost();
    return;
  }
  streamSocket = socket;

  socket.onopen = () => {
    if (socket !== streamSocket) return;
    setState({ connected: true });
    // The REST client's token: the one the session's requests carry.
    const token = getAuthToken();
    if (token) streamSend({ type: 'auth', token });
    streamSend({ type: 'subscribe_all' });
    stopPinging();
    sendPing();
    pingTimer = setInterval(sendPing, PING_INTERVAL_MS);
  };

  socket.onmessage = (event: MessageEvent) => {
    if (socket !== streamSocket || typeof event.data !== 'string') return;
    traffic.in += event.data.length;
    if (event.data.length > MAX_FRAME_CHARS) {
      if (!oversizeJournaled) addJournal(`stream: a message of ${event.data.length} characters was dropped unread`);
      oversizeJournaled = true;
      return;
    }
    try {
      handleMessage(event.data);
    } catch {
      // A message whose handling fails (a bad field, a refused storage write) ends there; writes made stay.
    }
  };

  socket.onclose = () => {
    if (socket === streamSocket) currentSocketLost();
    else if (streamSocket === null) setState({ connected: false, ping: null });
  };
  // Errors are not handled by themselves: the close that follows every error is.
}

/** Starts the stream of a market-data run. */
export function openStream(): void {
  streamStopped = false;
  oversizeJournaled = false;
  connectStream();
}

/** No socket, no ping timer, no pending reconnection. The old socket's close event then reports disconnection. */
export function closeStream(): void {
  streamStopped = true;
  stopPinging();
  if (reconnectTimer !== undefined) clearTimeout(reconnectTimer);
  reconnectTimer = undefined;
  const socket = streamSocket;
  streamSocket = null;
  socket?.close();
}
