import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { CopyTrading } from './copyTrading';
import { startSimServer, type SimServer } from './server';
import { base32Decode, totpAt } from './totp';

describe('copy-trading state', () => {
  it('keeps subscriptions per client: a follow shows on the next list, stopping ends it', () => {
    const copy = new CopyTrading(() => Date.UTC(2024, 5, 3, 12));
    copy.follow('c1', 'st-101', '20001', 1.5);
    copy.follow('c1', 'st-101', '20001', 2);
    expect(copy.following('c1', ['20001'])).toEqual([
      { strategy_id: 'st-101', name: 'Steady Majors', account_no: '20001', multiplier: 2, return_pct: 0, profit_share: 20, created_at: '2024-06-03T12:00:00Z' },
    ]);
    expect(copy.following('c2', ['20001'])).toEqual([]);
    expect(copy.strategies.find((s) => s.id === 'st-101')?.followers).toBe(1285);
    copy.unfollow('c1', 'st-101');
    expect(copy.following('c1', ['20001'])).toEqual([]);
    expect(copy.strategies.find((s) => s.id === 'st-101')?.followers).toBe(1284);
  });

  it.each([
    ['st-999', '20001', 1, /Unknown strategy/],
    ['st-103', '20002', 1, /own strategy/],
    ['st-101', '20001', 0.001, /multiplier/],
    ['st-101', '20001', Number.NaN, /multiplier/],
  ])('refuses to follow %s from %s with %s', (strategy, account, multiplier, text) => {
    expect(() => new CopyTrading().follow('c1', strategy, account, multiplier)).toThrow(text);
  });

  it('stores an application, reports its status, and sends a rejected one for review again', () => {
    const copy = new CopyTrading();
    expect(copy.apply('20001', ' Lee Swing ', 'Swing trades', 20, 100)).toBe('Your strategy was sent for review.');
    expect(copy.myStrategies(['20001'])).toEqual([expect.objectContaining({ name: 'Lee Swing', status: 'pending', is_active: false })]);
    copy.providers[1].status = 'rejected';
    copy.providers[1].review_note = 'Too few trades';
    expect(copy.apply('20001', 'Lee Swing', 'More trades now', 25, 100)).toBe('Your strategy was sent for review again.');
    expect(copy.myStrategies(['20001'])[0]).toMatchObject({ status: 'pending', review_note: '', profit_share: 25 });
    expect(() => copy.pause(['20001'], copy.providers[1].id, true)).toThrow(/approved/);
  });
});

describe('copy-trading operations', () => {
  let sim: SimServer;

  async function call(method: string, path: string, body?: unknown, token?: string) {
    const headers: Record<string, string> = { Accept: 'application/json' };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    if (token) headers.Authorization = `Bearer ${token}`;
    const reply = await fetch(sim.url + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    const text = await reply.text();
    return { status: reply.status, json: text ? JSON.parse(text) : null };
  }

  async function login(account: string, password: string): Promise<string> {
    const totp = account === '20002' ? totpAt(base32Decode('JBSWY3DPEHPK3PXP') as Buffer, Date.now()) : '';
    const reply = await call('POST', '/api/v1/auth/login', { login: account, email: account, password, totp });
    expect(reply.status).toBe(200);
    return reply.json.data.tokens.access_token as string;
  }

  beforeAll(async () => {
    sim = await startSimServer({ port: 0, testApi: true, seed: 3, walk: false });
  });
  afterAll(async () => {
    await sim?.close();
  });
  beforeEach(async () => {
    await call('POST', '/__sim/reset', {});
  });

  it('refuses with 403 an account of another client, and 400 a demo account of the same client', async () => {
    const live = await login('20001', 'live-pass');
    const follow = (account: string) => call('POST', '/api/v1/copy/follow', { strategy_id: 'st-101', account_no: account, multiplier: 1 }, live);
    const apply = (account: string) =>
      call('POST', '/api/v1/copy/provider/register', { account_no: account, name: 'X', description: '', profit_share: 20, min_deposit: 0 }, live);
    for (const request of [follow, apply]) {
      const foreign = await request('20002');
      expect(foreign.status).toBe(403);
      expect(foreign.json.error).toBe('Account 20002 does not belong to this login');
      expect((await request('99999')).status).toBe(403);
      expect((await request('10001')).status).toBe(400);
    }
    expect((await call('GET', '/api/v1/copy/following', undefined, live)).json.data).toEqual([]);
    expect((await call('GET', '/api/v1/copy/my-strategies', undefined, live)).json.data).toEqual([]);
  });

  it.each([
    ['/api/v1/copy/follow', { strategy_id: 'st-101', account_no: '20001', multiplier: 1 }],
    ['/api/v1/copy/unfollow', { strategy_id: 'st-101' }],
    ['/api/v1/copy/provider/register', { account_no: '20001', name: 'X', description: '', profit_share: 20, min_deposit: 0 }],
    ['/api/v1/copy/provider/pause', { strategy_id: 'st-103', active: false }],
  ])('refuses %s to an investor login with 403 and the read-only text', async (path, body) => {
    const reply = await call('POST', path, body, await login('20001', 'live-view'));
    expect(reply.status).toBe(403);
    expect(reply.json.error).toMatch(/read-only/);
  });

  it('pauses and resumes only the provider’s own approved strategy', async () => {
    const tara = await login('20002', 'totp-pass');
    const pause = (active: boolean, token = tara) => call('POST', '/api/v1/copy/provider/pause', { strategy_id: 'st-103', active }, token);
    expect((await pause(false)).status).toBe(200);
    expect((await call('GET', '/api/v1/copy/my-strategies', undefined, tara)).json.data[0]).toMatchObject({ is_active: false });
    expect((await pause(true)).status).toBe(200);
    expect((await call('GET', '/api/v1/copy/my-strategies', undefined, tara)).json.data[0]).toMatchObject({ is_active: true });
    expect((await pause(false, await login('20001', 'live-pass'))).status).toBe(400);
  });
});
