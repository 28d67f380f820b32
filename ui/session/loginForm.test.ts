import { describe, expect, it } from 'vitest';
import {
  EMAIL_LOGIN_HINT,
  LOGIN_DIGITS_ERROR,
  canSubmitLogin,
  cleanCodeInput,
  cleanLoginInput,
  loginDefaults,
  loginError,
  loginStorageEntries,
  serverOptions,
} from './loginForm';
import { PRODUCTION_API_BASE } from './links';

describe('login validation', () => {
  it.each([
    ['1234', null],
    ['123456789012', null],
    ['  10001  ', null],
    ['123', LOGIN_DIGITS_ERROR],
    ['1234567890123', LOGIN_DIGITS_ERROR],
    ['1000a', LOGIN_DIGITS_ERROR],
    ['', LOGIN_DIGITS_ERROR],
    ['10 001', LOGIN_DIGITS_ERROR],
    ['-1000', LOGIN_DIGITS_ERROR],
    ['1e10', LOGIN_DIGITS_ERROR],
    ['１２３４５', LOGIN_DIGITS_ERROR], // full-width digits are not account numbers
    ['١٢٣٤٥', LOGIN_DIGITS_ERROR],
    ['trader@example.com', EMAIL_LOGIN_HINT],
    ['@', EMAIL_LOGIN_HINT],
  ])('%j gives %j', (login, expected) => {
    expect(loginError(login)).toBe(expected);
  });

  it('names the broker web site in the e-mail hint', () => {
    expect(EMAIL_LOGIN_HINT).toBe(
      'Use your trading account number to log in here. Email login is only for the client portal at quorvex.example.',
    );
  });
});

describe('typed input', () => {
  it.each([
    [' 10 001 ', '10001'],
    ['10\t00\u00a01', '10001'],
    ['abc', 'abc'],
  ])('login field keeps %j as %j', (typed, kept) => {
    expect(cleanLoginInput(typed)).toBe(kept);
  });

  it.each([
    ['123456', '123456'],
    ['1234567', '123456'],
    ['12a3-4 5', '12345'],
    ['abc', ''],
    ['１２３', ''],
  ])('code field keeps %j as %j', (typed, kept) => {
    expect(cleanCodeInput(typed)).toBe(kept);
  });
});

describe('Connect button', () => {
  const ready = { login: '10001', password: 'x', busy: false, codeAsked: false, code: '' };
  it.each([
    ['filled', {}, true],
    ['busy', { busy: true }, false],
    ['no login', { login: '' }, false],
    ['no password', { password: '' }, false],
    ['blank password counts as filled', { password: ' ' }, true],
    ['code asked, none typed', { codeAsked: true }, false],
    ['code asked, five digits', { codeAsked: true, code: '12345' }, false],
    ['code asked, six digits', { codeAsked: true, code: '123456' }, true],
    ['code asked, six digits, busy', { codeAsked: true, code: '123456', busy: true }, false],
  ])('%s', (_name, change, enabled) => {
    expect(canSubmitLogin({ ...ready, ...change })).toBe(enabled);
  });
});

describe('server choices', () => {
  it('uses the broker names on the production server', () => {
    expect(serverOptions(PRODUCTION_API_BASE, PRODUCTION_API_BASE)).toEqual([
      { value: 'live', label: 'Quorvex-Live' },
      { value: 'demo', label: 'Quorvex-Demo' },
    ]);
  });

  it.each(['http://127.0.0.1:8787', 'https://trade.quorvex.example.test', 'https://staging.quorvex.example'])(
    'marks %s as a test server',
    (base) => {
      expect(serverOptions(base, PRODUCTION_API_BASE)).toEqual([
        { value: 'live', label: 'Quorvex-Test (Live)' },
        { value: 'demo', label: 'Quorvex-Test (Demo)' },
      ]);
    },
  );

  it('production base is an https address under the broker domain', () => {
    expect(PRODUCTION_API_BASE).toMatch(/^https:\/\/[a-z.]+\.quorvex\.example$/);
  });
});

describe('stored defaults', () => {
  const from = (stored: Record<string, string>) => loginDefaults((key) => stored[key] ?? null);

  it.each([
    ['nothing stored', {}, { login: '', savePassword: true, server: 'live' }],
    ['all stored', { qv_last_login: '20001', qv_save_pw: '0', qv_server: 'demo' }, { login: '20001', savePassword: false, server: 'demo' }],
    ['e-mail login ignored', { qv_last_login: 'a@b.c' }, { login: '', savePassword: true, server: 'live' }],
    ['odd save flag means on', { qv_save_pw: 'no' }, { login: '', savePassword: true, server: 'live' }],
    ['odd server means live', { qv_server: 'DEMO' }, { login: '', savePassword: true, server: 'live' }],
  ])('%s', (_name, stored, expected) => {
    expect(from(stored)).toEqual(expected);
  });

  it('writes the trimmed login, the flag and the server', () => {
    expect(loginStorageEntries(' 10001 ', false, 'demo')).toEqual([
      ['qv_last_login', '10001'],
      ['qv_save_pw', '0'],
      ['qv_server', 'demo'],
    ]);
    expect(loginStorageEntries('10001', true, 'live')[1]).toEqual(['qv_save_pw', '1']);
  });
});
