import { SimError } from './errors';
import type { StudyResult } from './scriptRunner';

// The reply of a script run, written where the run happened. Per bar a run keeps little (texts of shapes and
// alerts are capped, colours are colours), but 64 plots over 5,000 bars still add up; the reply is written piece
// by piece and refused as soon as it grows past its limit, so a refused run never holds its whole text. Each
// piece goes into bytes as it is made: kept as texts until the end, the pieces of a large reply outlived the
// thread's young generation and swelled its heap by the reply's size several times over, on every thread.

/** Bytes of the whole reply `{"data": …}` of one run, as sent. */
export const MAX_REPLY_BYTES = 8 * 1024 * 1024;
const BLOCK_BYTES = 1024 * 1024;
const encoder = new TextEncoder();

/**
 * `{"data": result}` as UTF-8, or a 400 naming the limit once the text would pass `maxBytes`. Lists are written
 * item by item, so the text never grows far past the limit before it is refused.
 */
export function studyReply(result: StudyResult, maxBytes = MAX_REPLY_BYTES): Uint8Array<ArrayBuffer> {
  const blocks: Uint8Array[] = [];
  let block = new Uint8Array(BLOCK_BYTES);
  let used = 0;
  let size = 0;
  const add = (text: string) => {
    // A UTF-16 unit takes at most three bytes.
    if (used + text.length * 3 > block.length) {
      blocks.push(block.subarray(0, used));
      block = new Uint8Array(Math.max(BLOCK_BYTES, text.length * 3));
      used = 0;
    }
    const { written } = encoder.encodeInto(text, block.subarray(used));
    used += written;
    size += written;
    if (size > maxBytes) throw tooLarge(maxBytes);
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
  blocks.push(block.subarray(0, used));
  // A buffer of its own of the exact size, so a worker can hand it over without a copy and it holds no slack.
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const written of blocks) {
    bytes.set(written, at);
    at += written.length;
  }
  return bytes;
}

function tooLarge(maxBytes: number): SimError {
  return new SimError(400, `The result of the script is larger than ${maxBytes / (1024 * 1024)} MB, the limit of one reply`);
}
