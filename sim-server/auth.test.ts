import { describe, expect, it } from 'vitest';
import {
  AuthService,
  FAILED_LOGIN_WINDOW_MS,
  INVALID_CODE,
  INVALID_CREDENTIALS,
  MAX_FAILED_LOGINS,
  MAX_TOKENS_PER_ACCOUNT,
  tooManyFailures,
} from './auth';
import { SimError } from './errors';
import { base32Decode, totpAt } from './totp';

const T = 1_800_000_000_000;
const code = (offsetSeconds = 0) => totpAt(base32Decode('JBSWY3DPEHPK3PXP') as Buffer, T + offsetSeconds * 1000);

function refusal(fn: () => unknown): { status: number; message: string } {
  try {
    fn();
  } catch (error) {
    if (error instanceof SimError) return { status: error.status, message: error.message };
    throw error;
  }
  throw new Error('expected a refusal');
}

describe('login', () => {
  it.each([
    ['10001', 'demo-pass', 'demo', false],
    ['10001', 'demo-view', 'demo', true],
    ['20001', 'live-pass', 'live', false],
    ['20001', 'live-view', 'live', true],
  ] as const)('%s with %s logs in (%s, read-only %s)', (login, password, mode, readOnly) => {
    const reply = new AuthService(() => T).login(login, password, '');
    expect(reply).toMatchObject({ requires_2fa: false, mode, account_id: login, read_only: readOnly });
    if (!reply.requires_2fa) expect(reply.tokens.access_token).toMatch(/^[\w-]{40,}$/);
  });

  it.each([
    ['10001', 'wrong'],
    ['10001', 'live-pass'],
    ['99999', 'demo-pass'],
    ['20002', 'totp-wrong'],
  ])('refuses %s with %s as invalid credentials', (login, password) => {
    expect(refusal(() => new AuthService(() => T).login(login, password, ''))).toEqual({ status: 401, message: INVALID_CREDENTIALS });
  });

  it('asks the authenticator account for a code, then checks it within one step', () => {
    const auth = new AuthService(() => T);
    expect(auth.login('20002', 'totp-pass', '')).toEqual({ requires_2fa: true });
    expect(auth.login('20002', 'totp-view', code(-30))).toMatchObject({ read_only: true, account_id: '20002' });
    expect(auth.login('20002', 'totp-pass', code(30))).toMatchObject({ read_only: false });
    expect(refusal(() => auth.login('20002', 'totp-pass', code(90)))).toEqual({ status: 401, message: INVALID_CODE });
  });

  it('makes a distinct token per login and forgets all of them on expiry', () => {
    const auth = new AuthService(() => T);
    const a = auth.login('10001', 'demo-pass', '');
    const b = auth.login('10001', 'demo-pass', '');
    if (a.requires_2fa || b.requires_2fa) throw new Error('no code expected');
    expect(a.tokens.access_token).not.toBe(b.tokens.access_token);
    expect(auth.session(a.tokens.access_token)).toMatchObject({ accountNo: '10001', clientId: 'client-1', readOnly: false });
    auth.expireAll();
    expect(auth.session(a.tokens.access_token)).toBeUndefined();
  });
});

describe('passwords', () => {
  const sessionOf = (auth: AuthService, login: string, password: string) => {
    const reply = auth.login(login, password, '');
    if (reply.requires_2fa) throw new Error('no code expected');
    return auth.session(reply.tokens.access_token)!;
  };

  it('lists both accounts of a client, and only its own for an investor', () => {
    const auth = new AuthService(() => T);
    expect(auth.visibleAccounts(sessionOf(auth, '20001', 'live-pass')).map((a) => a.accountNo)).toEqual(['10001', '20001']);
    expect(auth.visibleAccounts(sessionOf(auth, '20001', 'live-view')).map((a) => a.accountNo)).toEqual(['20001']);
  });

  it('changes the master password for real; the old one stops working', () => {
    const auth = new AuthService(() => T);
    const session = sessionOf(auth, '10001', 'demo-pass');
    expect(auth.setMasterPassword(session, '20001', 'brand-new-1')).toBe('password updated');
    expect(refusal(() => auth.login('20001', 'live-pass', '')).status).toBe(401);
    expect(auth.login('20001', 'brand-new-1', '')).toMatchObject({ read_only: false });
    expect(refusal(() => auth.setMasterPassword(session, '20002', 'brand-new-1')).status).toBe(400);
    expect(refusal(() => auth.setMasterPassword(session, '10001', 'short')).status).toBe(400);
    auth.reset();
    expect(auth.login('20001', 'live-pass', '')).toMatchObject({ read_only: false });
  });

  it('sets and removes the investor password after checking the master password', () => {
    const auth = new AuthService(() => T);
    const session = sessionOf(auth, '10001', 'demo-pass');
    expect(refusal(() => auth.setReadonlyPassword(session, '10001', 'demo-view', 'viewer-2'))).toEqual({ status: 403, message: INVALID_CREDENTIALS });
    expect(auth.setReadonlyPassword(session, '10001', 'demo-pass', 'viewer-2')).toBe('read-only password updated');
    expect(auth.login('10001', 'viewer-2', '')).toMatchObject({ read_only: true });
    expect(refusal(() => auth.login('10001', 'demo-view', '')).status).toBe(401);
    expect(auth.setReadonlyPassword(session, '10001', 'demo-pass', '')).toBe('read-only password removed');
    expect(auth.hasReadonlyPassword('10001')).toBe(false);
    expect(refusal(() => auth.login('10001', 'viewer-2', '')).status).toBe(401);
  });
});

describe('hostile logins', () => {
  const tokenOf = (reply: ReturnType<AuthService['login']>) => {
    if (reply.requires_2fa) throw new Error('no code expected');
    return reply.tokens.access_token;
  };

  it("keeps every other account's tokens through 10,000 logins of one account, and only its own newest", () => {
    const auth = new AuthService(() => T);
    const otherClient = tokenOf(auth.login('20002', 'totp-pass', code()));
    const sameClient = tokenOf(auth.login('20001', 'live-view', ''));
    const first = tokenOf(auth.login('10001', 'demo-pass', ''));
    let last = first;
    for (let i = 0; i < 10_000; i++) last = tokenOf(auth.login('10001', 'demo-pass', ''));
    expect(auth.session(otherClient)).toMatchObject({ accountNo: '20002' });
    expect(auth.session(sameClient)).toMatchObject({ accountNo: '20001' });
    expect(auth.session(first)).toBeUndefined();
    expect(auth.session(last)).toMatchObject({ accountNo: '10001' });
  });

  it('forgets exactly the oldest token of the account past its limit', () => {
    const auth = new AuthService(() => T);
    const tokens = Array.from({ length: MAX_TOKENS_PER_ACCOUNT + 1 }, () => tokenOf(auth.login('10001', 'demo-view', '')));
    expect(auth.session(tokens[0])).toBeUndefined();
    expect(auth.session(tokens[1])).toBeDefined();
  });

  // Each case: the failures, then the attempt that shows the outcome, at times in seconds from T.
  type Attempt = [seconds: number, login: string, password: string, totp: string];
  const wrong = (seconds: number, login = '10001'): Attempt => [seconds, login, 'guess-' + seconds, ''];
  const wrongCode = (seconds: number): Attempt => [seconds, '20002', 'totp-pass', '000000'];
  const fiveWrong = [0, 1, 2, 3, 4].map((s) => wrong(s));
  it.each<[string, Attempt[], Attempt, number | string]>([
    ['the right password after four failures', fiveWrong.slice(0, 4), [5, '10001', 'demo-pass', ''], 200],
    ['the right password after five failures', fiveWrong, [5, '10001', 'demo-pass', ''], tooManyFailures(55_000)],
    ['a sixth guess', fiveWrong, wrong(10), tooManyFailures(50_000)],
    ['the right password once the window has passed', fiveWrong, [FAILED_LOGIN_WINDOW_MS / 1000, '10001', 'demo-pass', ''], 200],
    ['another account', fiveWrong, [5, '20001', 'live-pass', ''], 200],
    ['failures spread wider than the window', [0, 20, 40, 61, 62].map((s) => wrong(s)), [63, '10001', 'demo-pass', ''], 200],
    ['the right password after five wrong codes', [0, 1, 2, 3, 4].map(wrongCode), [5, '20002', 'totp-pass', ''], tooManyFailures(55_000)],
    ['an unknown account, never counted', [0, 1, 2, 3, 4, 5].map((s) => wrong(s, '99999')), [6, '99999', 'x', ''], INVALID_CREDENTIALS],
  ])('answers %s', (_name, failures, attempt, outcome) => {
    let now = T;
    const auth = new AuthService(() => now);
    for (const [seconds, login, password, totp] of failures) {
      now = T + seconds * 1000;
      expect(refusal(() => auth.login(login, password, totp)).status).toBe(401);
    }
    const [seconds, login, password, totp] = attempt;
    now = T + seconds * 1000;
    if (outcome === 200) expect(auth.login(login, password, totp)).toMatchObject({ requires_2fa: false, account_id: login });
    else expect(refusal(() => auth.login(login, password, totp))).toEqual({ status: outcome === INVALID_CREDENTIALS ? 401 : 429, message: outcome });
  });

  it('never counts correct logins, and a correct login clears the failures before it', () => {
    let now = T;
    const auth = new AuthService(() => now);
    for (let round = 0; round < 3; round++) {
      for (let i = 0; i < MAX_FAILED_LOGINS - 1; i++) expect(refusal(() => auth.login('10001', 'wrong-one', '')).status).toBe(401);
      for (let i = 0; i < 50; i++) tokenOf(auth.login('10001', 'demo-pass', ''));
      now += 1000;
    }
    expect(tokenOf(auth.login('10001', 'demo-view', ''))).toBeTruthy();
  });

  it('says plainly how long to wait', () => {
    expect(tooManyFailures(54_001)).toBe('Too many failed login attempts for this account. Try again in 55 s.');
    expect(tooManyFailures(1)).toBe('Too many failed login attempts for this account. Try again in 1 s.');
  });
});
