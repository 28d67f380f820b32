import type { IncomingMessage, Server } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocket, WebSocketServer } from 'ws';
import type { TokenInfo } from './auth';
import { clipBody, type EventLog } from './eventLog';
import { INSTRUMENTS } from './instruments';
import type { Quote } from './market';
import type { Simulator } from './simulator';

// The price stream at /ws: JSON text frames. The client authenticates, subscribes to every symbol and pings; the
// server answers pings and pushes ticks. Prices are public, so a subscription works with or without a token.

export const STREAM_PATH = '/ws';
/** Frames larger than this are refused by the socket layer. */
const MAX_FRAME_BYTES = 64 * 1024;
/** A client further behind than this skips ticks instead of queueing them without bound. */
const MAX_BUFFERED_BYTES = 1024 * 1024;
const HEARTBEAT_MS = 30000;

interface Connection {
  id: number;
  socket: WebSocket;
  subscribed: boolean;
  session: TokenInfo | null;
  alive: boolean;
}

export interface StreamHub {
  /** Closes every stream connection (clients reconnect by themselves). */
  dropAll(): void;
  /** While true, quotes are not pushed (a price set silently by a test). */
  setMuted(muted: boolean): void;
  connectionCount(): number;
  close(): Promise<void>;
}

export function tickFrame(quote: Quote): string {
  return JSON.stringify({
    type: 'tick',
    symbol: quote.symbol,
    payload: { symbol: quote.symbol, bid: quote.bid, ask: quote.ask, timestamp: quote.timestamp },
  });
}

export function attachStream(server: Server, sim: Simulator, log: EventLog | null): StreamHub {
  const wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME_BYTES });
  const connections = new Set<Connection>();
  let nextId = 1;
  let muted = false;

  /** `isTick`: logged with the broadcast ticks, so that a client's snapshot of quotes cannot push requests out. */
  const send = (c: Connection, frame: string, isTick = false) => {
    if (c.socket.readyState !== WebSocket.OPEN || c.socket.bufferedAmount > MAX_BUFFERED_BYTES) return;
    c.socket.send(frame);
    log?.add({ kind: 'ws-out', conn: c.id, frame }, isTick);
  };

  const onUpgrade = (req: IncomingMessage, socket: Duplex, head: Buffer) => {
    const path = (req.url ?? '').split('?')[0];
    if (path !== STREAM_PATH) {
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req));
  };
  server.on('upgrade', onUpgrade);

  wss.on('connection', (socket: WebSocket) => {
    const c: Connection = { id: nextId++, socket, subscribed: false, session: null, alive: true };
    connections.add(c);
    log?.add({ kind: 'ws-open', conn: c.id });
    socket.on('pong', () => {
      c.alive = true;
    });
    socket.on('message', (data, isBinary) => {
      if (isBinary) return;
      const textFrame = data.toString();
      log?.add({ kind: 'ws-in', conn: c.id, frame: clipBody(textFrame) ?? '' });
      let frame: unknown;
      try {
        frame = JSON.parse(textFrame);
      } catch {
        return; // unreadable frames are ignored
      }
      if (typeof frame !== 'object' || frame === null || Array.isArray(frame)) return;
      const { type, token } = frame as { type?: unknown; token?: unknown };
      switch (type) {
        case 'auth': {
          c.session = typeof token === 'string' ? (sim.auth.session(token) ?? null) : null;
          send(
            c,
            c.session
              ? JSON.stringify({ type: 'authorized', account_id: c.session.accountNo })
              : JSON.stringify({ type: 'error', message: 'Invalid or expired token' }),
          );
          break;
        }
        case 'subscribe_all': {
          c.subscribed = true;
          // The current prices at once, so a fresh subscriber does not wait for the next move of quiet symbols.
          for (const spec of INSTRUMENTS) {
            const q = sim.market.quote(spec.symbol);
            if (q) send(c, tickFrame(q), true);
          }
          break;
        }
        case 'ping':
          send(c, JSON.stringify({ type: 'pong' }));
          break;
        default:
          break; // other frames are ignored
      }
    });
    socket.on('close', () => {
      connections.delete(c);
      log?.add({ kind: 'ws-close', conn: c.id });
    });
    socket.on('error', () => {
      // A broken connection closes next; 'close' does the bookkeeping.
    });
  });

  const unsubscribe = sim.market.onQuote((quote) => {
    if (muted || connections.size === 0) return;
    // One encoded text for every subscriber: a tick costs one serialisation and one encoding, not one per client;
    // a buffer sent as text goes out as it is.
    const frame = tickFrame(quote);
    const data = Buffer.from(frame, 'utf8');
    let sent = false;
    for (const c of connections) {
      if (!c.subscribed || c.socket.readyState !== WebSocket.OPEN) continue;
      if (c.socket.bufferedAmount > MAX_BUFFERED_BYTES) continue;
      c.socket.send(data, { binary: false });
      sent = true;
    }
    if (sent) log?.add({ kind: 'ws-out', conn: 'all', frame }, true);
  });

  // Connections whose peer vanished without a close are ended after a missed heartbeat.
  const heartbeat = setInterval(() => {
    for (const c of connections) {
      if (!c.alive) {
        c.socket.terminate();
        continue;
      }
      c.alive = false;
      c.socket.ping();
    }
  }, HEARTBEAT_MS);
  heartbeat.unref();

  return {
    dropAll() {
      for (const c of connections) {
        c.socket.close(1012, 'stream dropped');
        const socket = c.socket;
        setTimeout(() => socket.terminate(), 1000).unref();
      }
    },
    setMuted(value: boolean) {
      muted = value;
    },
    connectionCount: () => connections.size,
    close() {
      clearInterval(heartbeat);
      unsubscribe();
      server.off('upgrade', onUpgrade);
      for (const c of connections) c.socket.terminate();
      return new Promise<void>((resolve) => wss.close(() => resolve()));
    },
  };
}
