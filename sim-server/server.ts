import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { SimClock } from './clock';
import { EventLog, clipBody } from './eventLog';
import { SimError } from './errors';
import { JsonReply, endHeldReply } from './heldReply';
import { KNOWN_PATHS, READ_ONLY_REFUSAL, findRoute, type RouteContext } from './routes';
import type { ScriptPoolOptions } from './scriptPool';
import { Simulator } from './simulator';
import { serveStatic, staticRoot } from './staticFiles';
import { attachStream, type StreamHub } from './stream';
import { handleTestControl, type FailureRule } from './testControls';
import { isObject, type Body } from './validate';

// The HTTP side of the simulated trading server: CORS, body limits, the endpoint table, the test controls, the
// built page, and the price stream on the same port.

export const MAX_BODY_BYTES = 1024 * 1024;
/** Past this, a body is not even drained: the connection is cut. */
const MAX_DRAIN_BYTES = 64 * 1024 * 1024;
/** A requote waits this long after pushing the fresh price, so the stream's tick arrives first. */
const REQUOTE_PUSH_LEAD_MS = 30;

export interface SimServerOptions {
  port?: number;
  host?: string;
  seed?: number;
  testApi?: boolean;
  webDir?: string;
  now?: () => number;
  /** Start the random walk (default true); tests of exact prices leave it off. */
  walk?: boolean;
  /** Threads and limits of the script runs, and the candle pages a caller may have under way (tests make them small). */
  scriptPool?: ScriptPoolOptions;
}

export interface SimServer {
  sim: Simulator;
  server: Server;
  stream: StreamHub;
  log: EventLog | null;
  url: string;
  close(): Promise<void>;
}

const CORS_HEADERS: Readonly<Record<string, string>> = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
  'Access-Control-Allow-Headers': 'Authorization, Content-Type, Accept',
  'Access-Control-Max-Age': '600',
};

/** cors false: the test controls, which no web page may call or read. */
export function sendJson(res: ServerResponse, status: number, payload: unknown, cors = true): void {
  sendJsonBytes(res, status, Buffer.from(JSON.stringify(payload), 'utf8'), cors);
}

/** A JSON text already written, as UTF-8. */
function sendJsonBytes(res: ServerResponse, status: number, bytes: Uint8Array, cors = true): void {
  writeJsonHead(res, status, bytes.length, cors);
  res.end(bytes);
}

function writeJsonHead(res: ServerResponse, status: number, length: number, cors = true): void {
  res.writeHead(status, {
    ...(cors ? CORS_HEADERS : {}),
    'Content-Type': 'application/json; charset=utf-8',
    'Cache-Control': 'no-store',
    'Content-Length': length,
  });
}

const sendError = (res: ServerResponse, status: number, message: string, cors = true) =>
  sendJson(res, status, { error: message }, cors);

type BodyResult = { ok: true; text: string } | { ok: false; message: string };

function readBody(req: IncomingMessage): Promise<BodyResult> {
  return new Promise((resolve) => {
    const chunks: Buffer[] = [];
    let size = 0;
    let tooLarge = false;
    let settled = false;
    const settle = (result: BodyResult) => {
      if (settled) return;
      settled = true;
      resolve(result);
    };
    req.on('data', (chunk: Buffer) => {
      size += chunk.length;
      if (size > MAX_DRAIN_BYTES) {
        req.destroy();
        return;
      }
      if (size > MAX_BODY_BYTES) tooLarge = true;
      else chunks.push(chunk);
    });
    req.on('end', () => {
      if (tooLarge) settle({ ok: false, message: `Request body too large (at most ${MAX_BODY_BYTES} bytes)` });
      else settle({ ok: true, text: Buffer.concat(chunks).toString('utf8') });
    });
    req.on('error', () => settle({ ok: false, message: 'Request body could not be read' }));
    // An aborted upload never ends: settle anyway so the handler does not wait forever.
    req.on('close', () => settle({ ok: false, message: 'Request body could not be read' }));
  });
}

/** A POST body as a JSON object; an empty body counts as an empty object. */
export function parseJsonObject(text: string): Body | string {
  if (text.trim() === '') return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return 'Malformed JSON body';
  }
  return isObject(parsed) ? parsed : 'The request body must be a JSON object';
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function startSimServer(options: SimServerOptions = {}): Promise<SimServer> {
  // Only the test controls can stop or move it; otherwise it is the real clock (or the one given).
  const clock = new SimClock(options.now ?? Date.now);
  const now = clock.now;
  const sim = new Simulator(options.seed ?? 1, now, options.scriptPool);
  const testApi = options.testApi ?? false;
  const log = testApi ? new EventLog(now) : null;
  const failures = new Map<string, FailureRule>();
  const webRoot = options.webDir ? await staticRoot(options.webDir) : null;
  let stream: StreamHub | null = null;

  const handle = async (req: IncomingMessage, res: ServerResponse) => {
    const method = req.method ?? 'GET';
    let url: URL;
    try {
      url = new URL(req.url ?? '/', 'http://sim.invalid');
    } catch {
      sendError(res, 400, 'Malformed request address');
      return;
    }
    const path = url.pathname;
    const hasBody = method !== 'GET' && method !== 'HEAD' && method !== 'OPTIONS';
    const body = hasBody ? await readBody(req) : ({ ok: true, text: '' } as BodyResult);
    if (log) {
      res.on('finish', () => {
        log.add({
          kind: 'http',
          method,
          path: req.url ?? path,
          headers: { ...req.headers },
          body: hasBody && body.ok ? clipBody(body.text) : null,
          status: res.statusCode,
        });
      });
    }

    // The test controls answer without CORS headers, preflights included: a web page can neither call them nor
    // read their log. Tests call them from outside any page.
    if (path.startsWith('/__sim/') || path === '/__sim') {
      if (!testApi || !stream) {
        sendError(res, 404, 'Not found', false);
        return;
      }
      if (!body.ok) {
        sendError(res, 400, body.message, false);
        return;
      }
      const parsed = parseJsonObject(body.text);
      if (typeof parsed === 'string') {
        sendError(res, 400, parsed, false);
        return;
      }
      const reply = await handleTestControl(method, path.slice('/__sim/'.length), parsed, { sim, stream, log, failures, url, clock });
      sendJson(res, reply.status, reply.payload, false);
      return;
    }

    if (method === 'OPTIONS') {
      res.writeHead(204, CORS_HEADERS);
      res.end();
      return;
    }

    const rule = failures.get(path);
    if (rule) {
      rule.times -= 1;
      if (rule.times <= 0) failures.delete(path);
      // On the server's clock: a test that holds the clock decides when the request is answered.
      if (rule.delayMs > 0) await clock.sleep(rule.delayMs);
      if (rule.status > 0) {
        sendForced(res, rule.status, rule.body);
        return;
      }
    }

    if (path.startsWith('/api/')) {
      if (!body.ok) {
        sendError(res, 400, body.message);
        return;
      }
      await handleApi(req, res, method, path, url, body.text);
      return;
    }

    if (webRoot && (method === 'GET' || method === 'HEAD')) {
      await serveStatic(webRoot, path, method, res, CORS_HEADERS);
      return;
    }
    sendError(res, 404, 'Not found');
  };

  const handleApi = async (req: IncomingMessage, res: ServerResponse, method: string, path: string, url: URL, bodyText: string) => {
    const route = findRoute(method, path);
    if (!route) {
      if (KNOWN_PATHS.has(path)) sendError(res, 405, `Method ${method} is not allowed here`);
      else sendError(res, 404, `Unknown operation: ${method} ${path}`);
      return;
    }
    let session = undefined as RouteContext['session'] | undefined;
    if (route.access !== 'public') {
      const header = req.headers.authorization ?? '';
      const match = /^Bearer\s+(\S+)\s*$/i.exec(header);
      session = match ? sim.auth.session(match[1]) : undefined;
      if (!session) {
        sendError(res, 401, match ? 'Session expired — please log in again' : 'Authorization required');
        return;
      }
      if (route.access === 'change' && session.readOnly) {
        sendError(res, 403, READ_ONLY_REFUSAL);
        return;
      }
    }
    let bodyObject: Body = {};
    if (method === 'POST') {
      const parsed = parseJsonObject(bodyText);
      if (typeof parsed === 'string') {
        sendError(res, 400, parsed);
        return;
      }
      bodyObject = parsed;
    }
    try {
      const caller = req.socket.remoteAddress ?? '';
      const data = await route.handle({ sim, body: bodyObject, query: url.searchParams, session: session as RouteContext['session'], caller });
      if (data instanceof JsonReply) {
        writeJsonHead(res, 200, data.bytes.length);
        endHeldReply(res, data, clock);
      } else {
        sendJson(res, 200, { data: data ?? null });
      }
    } catch (error) {
      if (error instanceof SimError) {
        if (error.requoteSymbol) {
          sim.market.republish(error.requoteSymbol);
          await sleep(REQUOTE_PUSH_LEAD_MS);
        }
        sendError(res, error.status, error.message);
        return;
      }
      console.error('sim-server: internal error on', method, path, error);
      sendError(res, 500, 'Internal server error');
    }
  };

  const server = createServer((req, res) => {
    handle(req, res).catch((error: unknown) => {
      console.error('sim-server: request failed', error);
      if (!res.headersSent) sendError(res, 500, 'Internal server error');
      else res.destroy();
    });
  });
  server.on('clientError', (_error, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
    else socket.destroy();
  });
  stream = attachStream(server, sim, log);
  const hub = stream;

  await new Promise<void>((resolve, reject) => {
    server.once('error', reject);
    server.listen(options.port ?? 8787, options.host ?? '127.0.0.1', () => {
      server.off('error', reject);
      resolve();
    });
  });
  if (options.walk ?? true) sim.start();
  const address = server.address() as AddressInfo;
  const hostText = address.family === 'IPv6' ? `[${address.address}]` : address.address;

  return {
    sim,
    server,
    stream: hub,
    log,
    url: `http://${hostText}:${address.port}`,
    async close() {
      await sim.close();
      await hub.close();
      server.closeAllConnections();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

function sendForced(res: ServerResponse, status: number, body: unknown): void {
  if (body === undefined || body === null) {
    res.writeHead(status, { ...CORS_HEADERS, 'Content-Length': 0 });
    res.end();
    return;
  }
  if (typeof body === 'string') {
    // A text is sent as it is, so tests can imitate a gateway's HTML error page.
    res.writeHead(status, {
      ...CORS_HEADERS,
      'Content-Type': body.trimStart().startsWith('<') ? 'text/html; charset=utf-8' : 'text/plain; charset=utf-8',
      'Content-Length': Buffer.byteLength(body),
    });
    res.end(body);
    return;
  }
  sendJson(res, status, body);
}
