import { describe, expect, it } from 'vitest';
import { EventLog, MASKED, clipBody, maskSecrets, tokenFingerprint } from './eventLog';

const TOKEN = 'Zr4m1kq0VvX9eL2yT8cP5nH3sJ6wB7aD1fG4hK0uQ2o';

function logged(entry: Parameters<EventLog['add']>[0]) {
  const log = new EventLog(() => 0);
  log.add(entry);
  return log.entries()[0];
}

const http = (body: string | null, headers: Record<string, unknown> = {}) =>
  ({ kind: 'http', method: 'POST', path: '/api/v1/auth/login', headers, body, status: 200 }) as const;

describe('the test log never holds a secret', () => {
  const deep = '{"a":'.repeat(100_000) + `{"password":"hunter22"}` + '}'.repeat(100_000);
  it.each([
    ['a login', `{"login":"10001","password":"demo-pass","totp":"123456"}`, { login: '10001', password: MASKED, totp: MASKED }],
    ['a password change', `{"account_no":"10001","current_password":"demo-pass","new_password":"changed-1"}`,
      { account_no: '10001', current_password: MASKED, new_password: MASKED }],
    ['a nested token', `{"items":[{"token":"${TOKEN}"}]}`, { items: [{ token: tokenFingerprint(TOKEN) }] }],
    ['members of any case', `{"Password":"a1","TOTP":"1"}`, { Password: MASKED, TOTP: MASKED }],
    ['an empty password, shown as empty', `{"password":""}`, { password: '' }],
    ['a __proto__ member, kept as data', `{"__proto__":{"password":"p4ss"},"x":1}`, JSON.parse(`{"__proto__":{"password":"${MASKED}"},"x":1}`)],
  ])('masks %s', (_name, body, expected) => {
    const entry = logged(http(body));
    expect(entry.kind === 'http' && JSON.parse(entry.body ?? 'null')).toEqual(expected);
    expect(({} as Record<string, unknown>).password).toBeUndefined();
  });

  it.each([
    ['a clipped body', clipBody(`{"password":"demo-pass","pad":"${'x'.repeat(20_000)}"}`) ?? '', 'demo-pass'],
    ['text that is no JSON', `login=10001 "password": "demo-pass", "token":${TOKEN}}`, 'demo-pass'],
    ['a body nested 100,000 deep', deep, 'hunter22'],
  ])('masks %s where it stands in the text', (_name, body, secret) => {
    const entry = logged(http(body));
    expect(entry.kind === 'http' && entry.body).not.toContain(secret);
    expect(entry.kind === 'http' && entry.body).not.toContain(TOKEN);
    expect(entry.kind === 'http' && entry.body).toContain(`"${MASKED}"`);
  });

  it('shows a bearer token and a stream token only by their fingerprints', () => {
    const request = logged(http(null, { authorization: `Bearer ${TOKEN}`, cookie: 'sid=1', accept: 'application/json' }));
    expect(request).toMatchObject({ headers: { authorization: `Bearer ${tokenFingerprint(TOKEN)}`, cookie: MASKED, accept: 'application/json' } });
    const frame = logged({ kind: 'ws-in', conn: 1, frame: JSON.stringify({ type: 'auth', token: TOKEN }) });
    expect(frame).toMatchObject({ frame: JSON.stringify({ type: 'auth', token: tokenFingerprint(TOKEN) }) });
    expect(JSON.stringify([request, frame])).not.toContain(TOKEN);
    expect(tokenFingerprint(TOKEN)).toMatch(/^sha256:[0-9a-f]{12}$/);
  });

  it('keeps text without secrets exactly as sent', () => {
    for (const text of ['{ "symbol": "EURUSD",  "lots": 0.1 }', '{"type":"ping"}', 'not json', '']) expect(maskSecrets(text)).toBe(text);
  });
});
