import { createReadStream } from 'node:fs';
import { realpath, stat } from 'node:fs/promises';
import type { ServerResponse } from 'node:http';
import { extname, join, sep } from 'node:path';

// The built page, served from the same origin as the API. Only files inside the root are ever read: the path is
// decoded once, `..` segments are refused, and the real path (symbolic links resolved) must stay inside.

export const CONTENT_TYPES: Readonly<Record<string, string>> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.jpeg': 'image/jpeg',
  '.gif': 'image/gif',
  '.webp': 'image/webp',
  '.ico': 'image/x-icon',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
  '.wasm': 'application/wasm',
};

export async function staticRoot(dir: string): Promise<string> {
  return realpath(dir);
}

/** The file a request path names inside `root`, or null when the path is not acceptable. */
export function resolveInside(root: string, requestPath: string): string | null {
  let decoded: string;
  try {
    decoded = decodeURIComponent(requestPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return null;
  const segments = decoded.split('/').filter((s) => s !== '' && s !== '.');
  if (segments.some((s) => s === '..')) return null;
  return segments.length === 0 ? root : join(root, ...segments);
}

const inside = (root: string, file: string) => file === root || file.startsWith(root + sep);

export async function serveStatic(
  root: string,
  requestPath: string,
  method: string,
  res: ServerResponse,
  extraHeaders: Readonly<Record<string, string>>,
): Promise<void> {
  const notFound = (status = 404, message = 'Not found') => {
    const text = JSON.stringify({ error: message });
    res.writeHead(status, { ...extraHeaders, 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
    res.end(method === 'HEAD' ? undefined : text);
  };
  const candidate = resolveInside(root, requestPath);
  if (candidate === null) {
    notFound(400, 'Bad path');
    return;
  }
  let file = candidate;
  try {
    let info = await stat(file);
    if (info.isDirectory()) {
      file = join(file, 'index.html');
      info = await stat(file);
    }
    const real = await realpath(file);
    if (!inside(root, real) || !info.isFile()) {
      notFound();
      return;
    }
    res.writeHead(200, {
      ...extraHeaders,
      'Content-Type': CONTENT_TYPES[extname(real).toLowerCase()] ?? 'application/octet-stream',
      'Content-Length': info.size,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
    });
    if (method === 'HEAD') {
      res.end();
      return;
    }
    const streamOut = createReadStream(real);
    streamOut.on('error', () => res.destroy());
    streamOut.pipe(res);
  } catch {
    notFound();
  }
}
