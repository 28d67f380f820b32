import { describe, expect, it } from 'vitest';
import { base32Decode, hotp, totpAt, verifyTotp } from './totp';

// RFC 6238 appendix B, SHA-1, eight digits, key "12345678901234567890".
const RFC_KEY = Buffer.from('12345678901234567890', 'ascii');

describe('TOTP', () => {
  it.each([
    [59, '94287082'],
    [1111111109, '07081804'],
    [1111111111, '14050471'],
    [1234567890, '89005924'],
    [2000000000, '69279037'],
    [20000000000, '65353130'],
  ])('gives the RFC 6238 code at %i s', (seconds, code) => {
    expect(totpAt(RFC_KEY, seconds * 1000, 8)).toBe(code);
  });

  it('gives the RFC 4226 HOTP values for the first counters', () => {
    expect([0, 1, 2, 3, 9].map((c) => hotp(RFC_KEY, c))).toEqual(['755224', '287082', '359152', '969429', '520489']);
  });

  it('decodes base32 with or without padding, in any case', () => {
    expect(base32Decode('GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ')?.toString('ascii')).toBe('12345678901234567890');
    expect(base32Decode('jbswy3dpehpk3pxp')?.toString('hex')).toBe('48656c6c6f21deadbeef');
    expect(base32Decode('MZXW6===')?.toString('ascii')).toBe('foo');
    expect(base32Decode('not base32!')).toBeNull();
  });

  it('accepts the current step and one step either side, nothing further', () => {
    const secret = 'JBSWY3DPEHPK3PXP';
    const key = base32Decode(secret) as Buffer;
    const t = 1_800_000_015_000;
    for (const [offset, accepted] of [[-60, false], [-30, true], [0, true], [30, true], [60, false]] as const) {
      expect(verifyTotp(secret, totpAt(key, t + offset * 1000), t), `offset ${offset}`).toBe(accepted);
    }
  });

  it.each(['', '12345', '1234567', 'abcdef', ' 12345'])('refuses the malformed code %j', (code) => {
    expect(verifyTotp('JBSWY3DPEHPK3PXP', code, Date.now())).toBe(false);
  });
});
