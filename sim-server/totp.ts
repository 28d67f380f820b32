import { createHmac } from 'node:crypto';

// Authenticator codes (RFC 6238 over RFC 4226): SHA-1, 30-second steps, six digits.

const BASE32_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ234567';

/** Decodes RFC 4648 base32 (case-insensitive, padding and blanks ignored); null for any other character. */
export function base32Decode(text: string): Buffer | null {
  const clean = text.replace(/[\s=]/g, '').toUpperCase();
  const bytes: number[] = [];
  let buffer = 0;
  let bits = 0;
  for (const ch of clean) {
    const value = BASE32_ALPHABET.indexOf(ch);
    if (value < 0) return null;
    buffer = (buffer << 5) | value;
    bits += 5;
    if (bits >= 8) {
      bits -= 8;
      bytes.push((buffer >>> bits) & 0xff);
    }
  }
  return Buffer.from(bytes);
}

/** The HOTP value of a counter, as a zero-padded decimal text of `digits` digits. */
export function hotp(key: Buffer, counter: number, digits = 6, algorithm = 'sha1'): string {
  const message = Buffer.alloc(8);
  message.writeUInt32BE(Math.floor(counter / 4294967296), 0);
  message.writeUInt32BE(counter >>> 0, 4);
  const mac = createHmac(algorithm, key).update(message).digest();
  const offset = mac[mac.length - 1] & 0x0f;
  const binary =
    ((mac[offset] & 0x7f) << 24) | (mac[offset + 1] << 16) | (mac[offset + 2] << 8) | mac[offset + 3];
  return String(binary % 10 ** digits).padStart(digits, '0');
}

export const TOTP_STEP_SECONDS = 30;

/** The code of the step that holds `timeMs`. */
export function totpAt(key: Buffer, timeMs: number, digits = 6, algorithm = 'sha1'): string {
  return hotp(key, Math.floor(timeMs / 1000 / TOTP_STEP_SECONDS), digits, algorithm);
}

/** True when `code` is the code of the current step or of one step before or after it (clock drift). */
export function verifyTotp(secret: string, code: string, timeMs: number): boolean {
  if (!/^\d{6}$/.test(code)) return false;
  const key = base32Decode(secret);
  if (!key || key.length === 0) return false;
  const step = Math.floor(timeMs / 1000 / TOTP_STEP_SECONDS);
  for (const drift of [-1, 0, 1]) {
    if (step + drift >= 0 && hotp(key, step + drift) === code) return true;
  }
  return false;
}
