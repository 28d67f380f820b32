import { SimError } from './errors';
import type { StudyResult } from './scriptRunner';

// The reply of a script run, written where the run happened. Per bar a run keeps little (texts of shapes and
// alerts are capped, colours are colours), but 64 plots over 5,000 bars still add up; the reply is written piece
// by piece and refused as soon as it grows past its limit, so a refused run never holds its whole text.

/** Bytes of the whole reply `{"data": …}` of one run, as sent. */
export const MAX_REPLY_BYTES = 8 * 1024 * 1024;

/** A reply whose JSON text was written elsewhere (a script worker); the server sends it as it is. */
export class JsonReply {
  constructor(readonly bytes: Uint8Array) {}
}

/**
 * `{"data": result}` as UTF-8, or a 400 naming the limit once the text would pass `maxBytes`. Lists are written
 * item by item, so the text never grows far past the limit before it is refused.
 */
export function studyReply(result: StudyResult, maxBytes = MAX_REPLY_BYTES): Uint8Array<ArrayBuffer> {
  const parts: string[] = [];
  let size = 0;
  const add = (text: string) => {
    // UTF-16 units under-count only texts beyond ASCII; the exact byte count is checked at the end.
    size += text.length;
    if (size > maxBytes) throw tooLarge(maxBytes);
    parts.push(text);
  };
  add('{"data":{');
  Object.entries(result)
    .filter(([, value]) => value !== undefined)
    .forEach(([key, value], i) => {
      add(`${i ? ',' : ''}${JSON.stringify(key)}:`);
      if (!Array.isArray(value)) {
        add(JSON.stringify(value));
        return;
      }
      add('[');
      value.forEach((item: unknown, k) => add((k ? ',' : '') + (JSON.stringify(item) ?? 'null')));
      add(']');
    });
  add('}}');
  // A buffer of its own (not a slice of a shared pool), so a worker can hand it over without a copy.
  const bytes = new TextEncoder().encode(parts.join(''));
  if (bytes.length > maxBytes) throw tooLarge(maxBytes);
  return bytes;
}

function tooLarge(maxBytes: number): SimError {
  return new SimError(400, `The result of the script is larger than ${maxBytes / (1024 * 1024)} MB, the limit of one reply`);
}
