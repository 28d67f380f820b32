import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from './memoryStorage';
import type { KeyStore } from './secureStore';
import type { SavedAccount } from './types';

// Session flows against a small fake trading server, with in-memory storages and key store; market data is
// replaced by spies so that only this module's behaviour is under test.

const market = vi.hoisted(() => ({ start: vi.fn(async () => {}), stop: vi.fn() }));
vi.mock('./marketData', () => ({
  startMarketData: market.start,
  stopMarketData: market.stop,
  refreshAccount: async () => {},
  refreshBots: async () => {},
}));

function memoryKeyStore(): KeyStore {
  let kept: CryptoKey | undefined;
  return {
    load: async () => kept,
    add: async (key) => (kept ??= key),
  };
}

/** IndexedDB blocked for the moment: the sealing key cannot be had. */
const blockedKeyStore: KeyStore = {
  load: () => Promise.reject(new Error('IndexedDB blocked')),
  add: () => Promise.reject(new Error('IndexedDB blocked')),
};

// The fake server: three accounts as the simulated server has them.
const ACCOUNTS: Record<string, { mode: string; master: string; view: string; totp?: string; first: string; last: string }> = {
  '10001': { mode: 'demo', master: 'demo-pass', view: 'demo-view', first: 'Dana', last: 'Demo' },
  '20001': { mode: 'live', master: 'live-pass', view: 'live-view', first: '', last: '' },
  '20002': { mode: 'live', master: 'totp-pass', view: 'totp-view', totp: '123456', first: 'Tom', last: 'Otp' },
};

interface Sent {
  path: string;
  authorization: string | undefined;
  body: Record<string, unknown> | undefined;
}

type Answer = { status: number; body: unknown };
/** An answer now, a refused connection, no answer until the time limit, or an answer the test releases later. */
type Reply = Answer | 'refuse' | 'hang' | Promise<Answer>;

let sent: Sent[];
let validTokens: Set<string>;
let accountReply: ((sent: Sent) => Reply) | null;
let tokenCounter: number;
let requestListeners: (() => void)[];

function serve(request: Sent): Reply {
  if (request.path === '/api/v1/auth/login') {
    const body = request.body as { login: string; password: string; totp: string };
    const account = ACCOUNTS[body.login];
    const readOnly = account?.view === body.password;
    if (!account || (account.master !== body.password && !readOnly)) return { status: 401, body: { error: 'invalid credentials' } };
    if (account.totp && body.totp === '') return { status: 200, body: { data: { requires_2fa: true } } };
    if (account.totp && body.totp !== account.totp) return { status: 401, body: { error: 'invalid 2FA code' } };
    const token = `tok-${body.login}-${readOnly ? 'ro' : 'rw'}-${++tokenCounter}`;
    validTokens.add(token);
    return {
      status: 200,
      body: {
        data: {
          requires_2fa: false,
          mode: account.mode,
          account_id: body.login,
          read_only: readOnly,
          user: { first_name: account.first, last_name: account.last, email: `${body.login}@example.com` },
          tokens: { access_token: token },
        },
      },
    };
  }
  const token = request.authorization?.replace(/^Bearer /, '');
  if (request.path === '/api/v1/account' && accountReply) return accountReply(request);
  if (!token || !validTokens.has(token)) return { status: 401, body: { error: 'unauthorized' } };
  return { status: 200, body: { data: { balance: 1000 } } };
}

function installFetch() {
  vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
    const headers = init.headers as Record<string, string>;
    const request: Sent = {
      path: url.replace('https://trade.quorvex.example', ''),
      authorization: headers.Authorization,
      body: init.body ? JSON.parse(init.body as string) : undefined,
    };
    sent.push(request);
    for (const listener of requestListeners.splice(0)) listener();
    const reply = serve(request);
    if (reply === 'refuse') return Promise.reject(new TypeError('Failed to fetch'));
    if (reply === 'hang') {
      return new Promise((_, reject) =>
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError'))),
      );
    }
    return Promise.resolve(reply).then((r) => ({ status: r.status, text: async () => JSON.stringify(r.body) }));
  });
}

function nextRequest(): Promise<void> {
  return new Promise((resolve) => requestListeners.push(resolve));
}

async function load(local: Record<string, string> = {}, session: Record<string, string> = {}) {
  vi.stubGlobal('localStorage', memoryStorage(local));
  vi.stubGlobal('sessionStorage', memoryStorage(session));
  vi.resetModules();
  const secure = await import('./secureStore');
  secure.setKeyStore(memoryKeyStore());
  return {
    ...(await import('./session')),
    ...(await import('./store')),
    ...(await import('./api')),
    ...secure,
  };
}

type Loaded = Awaited<ReturnType<typeof load>>;

function savedInStorage(): SavedAccount[] {
  return JSON.parse(localStorage.getItem('qv_accounts') ?? '[]');
}

function snapshot(m: Loaded) {
  const { session, saved, journal, account, positions, bots } = m.getState();
  return {
    store: { session, saved, journal, account, positions, bots },
    local: localStorage.getItem('qv_accounts'),
    token: sessionStorage.getItem('qv_token'),
    record: sessionStorage.getItem('qv_session'),
    auth: m.getAuthToken(),
  };
}

beforeEach(() => {
  sent = [];
  validTokens = new Set();
  accountReply = null;
  tokenCounter = 0;
  requestListeners = [];
  market.start.mockClear();
  market.stop.mockClear();
  installFetch();
  vi.stubGlobal('requestAnimationFrame', () => 0);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('loginAccount', () => {
  it('starts the session, saves the sealed token and journals the login', async () => {
    const m = await load();
    await expect(m.loginAccount(' 10001 ', 'demo-pass', '', true, 'demo')).resolves.toBe('ok');
    expect(sent[0].body).toEqual({ login: '10001', email: '10001', password: 'demo-pass', totp: '' });
    expect(sent[0].authorization).toBeUndefined();
    const session = { accountNo: '10001', name: 'Dana Demo', readOnly: false, demo: true };
    expect(m.getState().session).toEqual(session);
    expect(m.getAuthToken()).toBe('tok-10001-rw-1');
    expect(sessionStorage.getItem('qv_token')).toBe('tok-10001-rw-1');
    expect(JSON.parse(sessionStorage.getItem('qv_session') as string)).toEqual(session);
    expect(market.start).toHaveBeenCalledTimes(1);
    // A refused token reported by market data ends the session.
    expect(market.start).toHaveBeenCalledWith(m.logout);
    expect(market.stop).not.toHaveBeenCalled();
    expect(m.getState().journal[0]).toMatch(/ {2}'10001': authorized$/);
    const [entry] = savedInStorage();
    expect(entry).toMatchObject({ ...session, savedAt: expect.any(Number) });
    expect(localStorage.getItem('qv_accounts')).not.toContain('tok-10001');
    expect(await m.openToken(entry.token as string)).toBe('tok-10001-rw-1');
    expect(m.getState().saved).toEqual([entry]);
  });

  it('names a read-only login in the journal and takes the e-mail when the name is empty', async () => {
    const m = await load();
    await m.loginAccount('20001', 'live-view', '', true, 'live');
    expect(m.getState().session).toEqual({ accountNo: '20001', name: '20001@example.com', readOnly: true, demo: false });
    expect(m.getState().journal[0]).toMatch(/ {2}'20001': authorized \(read only\)$/);
  });

  it('answers "2fa" and changes nothing until the code comes', async () => {
    const m = await load();
    const before = snapshot(m);
    await expect(m.loginAccount('20002', 'totp-pass', '', true, 'live')).resolves.toBe('2fa');
    expect(snapshot(m)).toEqual(before);
    expect(market.start).not.toHaveBeenCalled();
    await expect(m.loginAccount('20002', 'totp-pass', '123456', true, 'live')).resolves.toBe('ok');
    expect(sent[1].body).toMatchObject({ totp: '123456' });
    expect(m.getState().session?.accountNo).toBe('20002');
  });

  it.each([
    ['a demo account on the live server', '10001', 'demo-pass', 'live', 'This is a demo account — choose server Quorvex-Demo.'],
    ['a live account on the demo server', '20001', 'live-pass', 'demo', 'This is a live account — choose server Quorvex-Live.'],
  ] as const)('refuses %s and keeps everything as it was', async (_name, login, password, server, message) => {
    const m = await load();
    const before = snapshot(m);
    await expect(m.loginAccount(login, password, '', true, server)).rejects.toThrow(message);
    expect(snapshot(m)).toEqual(before);
    expect(market.start).not.toHaveBeenCalled();
  });

  it('logs in without a server check when no server is given', async () => {
    const m = await load();
    await expect(m.loginAccount('10001', 'demo-pass')).resolves.toBe('ok');
  });

  it('passes the server error text on', async () => {
    const m = await load();
    await expect(m.loginAccount('10001', 'wrong')).rejects.toMatchObject({ message: 'invalid credentials', status: 401 });
    expect(m.getState().session).toBeNull();
  });

  it.each([
    ['no token', { requires_2fa: false, mode: 'demo', account_id: '10001' }, 'Unexpected login reply from the trading server.'],
    ['no account', { requires_2fa: false, mode: 'demo', tokens: { access_token: 't' } }, 'Unexpected login reply from the trading server.'],
    ['a list', [], 'Unexpected response from server (200).'],
  ])('refuses a login reply with %s', async (_name, data, message) => {
    const m = await load();
    vi.stubGlobal('fetch', async () => ({ status: 200, text: async () => JSON.stringify({ data }) }));
    await expect(m.loginAccount('10001', 'demo-pass')).rejects.toThrow(message);
    expect(m.getState().session).toBeNull();
    expect(localStorage.getItem('qv_accounts')).toBeNull();
  });

  it('keeps master and investor logins apart and moves a repeated login to the end', async () => {
    const m = await load();
    await m.loginAccount('10001', 'demo-pass');
    await m.loginAccount('10001', 'demo-view');
    await m.loginAccount('20001', 'live-pass');
    expect(savedInStorage().map((e) => [e.accountNo, e.readOnly])).toEqual([
      ['10001', false],
      ['10001', true],
      ['20001', false],
    ]);
    await m.loginAccount('10001', 'demo-pass');
    expect(savedInStorage().map((e) => [e.accountNo, e.readOnly])).toEqual([
      ['10001', true],
      ['20001', false],
      ['10001', false],
    ]);
    // Every switch stopped the market data of the session before.
    expect(market.stop).toHaveBeenCalledTimes(3);
  });

  it('saves no token when the password is not to be saved', async () => {
    const m = await load();
    await m.loginAccount('10001', 'demo-pass', '', false);
    const [entry] = savedInStorage();
    expect(entry.token).toBeUndefined();
    const requests = sent.length;
    await expect(m.loginWithSavedToken(entry)).resolves.toBe(false);
    expect(sent).toHaveLength(requests);
  });
});

describe('saved accounts', () => {
  const entry = (accountNo: string, readOnly: boolean, extra: object = {}) => ({
    accountNo,
    name: 'N',
    readOnly,
    demo: false,
    savedAt: 1,
    ...extra,
  });

  it('removes every entry of an account number', async () => {
    const m = await load({
      qv_accounts: JSON.stringify([entry('10001', false), entry('20001', false), entry('10001', true)]),
    });
    m.removeSavedAccount('10001');
    expect(savedInStorage()).toEqual([entry('20001', false)]);
    expect(m.getState().saved).toEqual([entry('20001', false)]);
  });

  it.each([
    ['missing', undefined, []],
    ['not JSON', '[', []],
    ['an object', '{"accountNo":"1"}', []],
    ['a valid list', JSON.stringify([entry('1', false, { token: 'qv1.a.b' })]), [entry('1', false, { token: 'qv1.a.b' })]],
    [
      'bad entries left out',
      JSON.stringify([entry('1', false), null, { accountNo: 2 }, entry('3', 'yes' as unknown as boolean), entry('4', true, { token: 5 })]),
      [entry('1', false)],
    ],
    ['foreign members dropped', JSON.stringify([entry('1', false, { extra: '<img>' })]), [entry('1', false)]],
  ])('loads a stored list that is %s', async (_name, stored, expected) => {
    const m = await load(stored === undefined ? {} : { qv_accounts: stored });
    expect(m.loadSavedAccounts()).toEqual(expected);
  });
});

describe('loginWithSavedToken', () => {
  async function twoSavedLogins() {
    const m = await load();
    await m.loginAccount('20001', 'live-pass');
    await m.loginAccount('10001', 'demo-pass');
    const target = m.getState().saved.find((e) => e.accountNo === '20001') as SavedAccount;
    market.start.mockClear();
    market.stop.mockClear();
    return { m, target };
  }

  it('switches to the saved account by its token', async () => {
    const { m, target } = await twoSavedLogins();
    await expect(m.loginWithSavedToken(target)).resolves.toBe(true);
    const probe = sent.at(-1) as Sent;
    expect(probe).toMatchObject({ path: '/api/v1/account', authorization: 'Bearer tok-20001-rw-1' });
    expect(m.getState().session).toEqual({ accountNo: '20001', name: '20001@example.com', readOnly: false, demo: false });
    expect(m.getAuthToken()).toBe('tok-20001-rw-1');
    expect(sessionStorage.getItem('qv_token')).toBe('tok-20001-rw-1');
    expect(market.stop).toHaveBeenCalledTimes(1);
    expect(market.start).toHaveBeenCalledTimes(1);
    expect(m.getState().journal[0]).toMatch(/ {2}'20001': authorized$/);
    // The entry is neither rewritten nor moved.
    expect(m.getState().saved.find((e) => e.accountNo === '20001')).toEqual(target);
  });

  it('switches when the server takes the token but its account cannot be read', async () => {
    const { m, target } = await twoSavedLogins();
    accountReply = () => ({ status: 200, body: { data: { balance: 'plenty' } } });
    await expect(m.loginWithSavedToken(target)).resolves.toBe(true);
    expect(m.getState().session?.accountNo).toBe('20001');
  });

  it('probes with its own token while the running session keeps sending its own', async () => {
    const { m, target } = await twoSavedLogins();
    accountReply = (request) =>
      request.authorization === 'Bearer tok-20001-rw-1' ? 'hang' : { status: 200, body: { data: {} } };
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const probed = nextRequest();
    const switching = m.loginWithSavedToken(target);
    await probed;
    // A poll of the running session while the probe waits (its empty record is no position list: only the
    // token it carries counts here).
    await m.api.positions().catch(() => undefined);
    expect((sent.at(-1) as Sent).authorization).toBe('Bearer tok-10001-rw-2');
    expect(m.getAuthToken()).toBe('tok-10001-rw-2');
    vi.advanceTimersByTime(15_000);
    await expect(switching).resolves.toBe(false);
  });

  it.each([
    ['401', { status: 401, body: { error: 'token expired' } }, false],
    ['403', { status: 403, body: { error: 'forbidden' } }, false],
    ['500', { status: 500, body: { error: 'down' } }, true],
    ['a refused connection', 'refuse', true],
    ['a time-out', 'hang', true],
  ] as [string, Reply, boolean][])('on %s resolves false and keeps the running session', async (_name, reply, kept) => {
    const { m, target } = await twoSavedLogins();
    const before = snapshot(m);
    accountReply = () => reply;
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const probed = nextRequest();
    const switching = m.loginWithSavedToken(target);
    await probed;
    vi.advanceTimersByTime(15_000);
    await expect(switching).resolves.toBe(false);
    const after = snapshot(m);
    expect(after.store.session).toEqual(before.store.session);
    expect(after.auth).toBe('tok-10001-rw-2');
    expect(after.token).toBe('tok-10001-rw-2');
    expect(market.start).not.toHaveBeenCalled();
    expect(market.stop).not.toHaveBeenCalled();
    const stored = savedInStorage().find((e) => e.accountNo === '20001') as SavedAccount;
    expect(stored.token).toBe(kept ? target.token : undefined);
    expect(m.getState().saved).toEqual(savedInStorage());
    // The other entry keeps its token either way.
    expect(savedInStorage().find((e) => e.accountNo === '10001')?.token).toBeDefined();
  });

  it('keeps a token saved by a new login while the refused probe of the old one waited', async () => {
    const { m, target } = await twoSavedLogins();
    let refuse: (answer: Answer) => void = () => {};
    accountReply = () => new Promise<Answer>((resolve) => (refuse = resolve));
    const probed = nextRequest();
    const switching = m.loginWithSavedToken(target);
    await probed;
    accountReply = null;
    await m.loginAccount('20001', 'live-pass');
    const renewed = savedInStorage().find((e) => e.accountNo === '20001') as SavedAccount;
    expect(renewed.token).not.toBe(target.token);
    refuse({ status: 401, body: { error: 'token expired' } });
    await expect(switching).resolves.toBe(false);
    expect(savedInStorage().find((e) => e.accountNo === '20001')?.token).toBe(renewed.token);
    expect(await m.openToken(renewed.token as string)).toBe('tok-20001-rw-3');
  });

  it('keeps the token, sends nothing and resolves false while the sealing key is out of reach', async () => {
    const { m, target } = await twoSavedLogins();
    const requests = sent.length;
    m.setKeyStore(blockedKeyStore);
    await expect(m.loginWithSavedToken(target)).resolves.toBe(false);
    expect(sent).toHaveLength(requests);
    expect(savedInStorage().find((e) => e.accountNo === '20001')?.token).toBe(target.token);
    expect(m.getState().session?.accountNo).toBe('10001');
  });

  it.each([
    ['a plain token', 'tok-20001-rw-1'],
    ['a token sealed under a key that is gone', 'qv1.AAAAAAAAAAAAAAAA.AAAAAAAAAAAAAAAAAAAAAAAAAAAA'],
  ])('treats %s as none and forgets it, without a request', async (_name, token) => {
    const m = await load({
      qv_accounts: JSON.stringify([{ accountNo: '20001', name: 'L', readOnly: false, demo: false, savedAt: 1, token }]),
    });
    const [entry] = m.loadSavedAccounts();
    await expect(m.loginWithSavedToken(entry)).resolves.toBe(false);
    expect(sent).toHaveLength(0);
    expect(savedInStorage()[0].token).toBeUndefined();
  });
});

describe('logout', () => {
  it('ends the session and forgets only its own saved token', async () => {
    const m = await load();
    await m.loginAccount('20001', 'live-pass');
    await m.loginAccount('10001', 'demo-pass');
    const journal = m.getState().journal;
    m.setState({ account: { balance: 1 } as never, positions: [{} as never], bots: [{} as never] });
    const requests = sent.length;
    m.logout();
    expect(market.stop).toHaveBeenCalled();
    expect(m.getAuthToken()).toBeNull();
    expect(sessionStorage.getItem('qv_token')).toBeNull();
    expect(sessionStorage.getItem('qv_session')).toBeNull();
    expect(m.getState()).toMatchObject({ session: null, account: null, positions: [], bots: [] });
    expect(m.getState().journal).toBe(journal);
    expect(sent).toHaveLength(requests);
    const saved = savedInStorage();
    expect(saved.find((e) => e.accountNo === '10001')?.token).toBeUndefined();
    expect(saved.find((e) => e.accountNo === '20001')?.token).toBeDefined();
  });
});

describe('restoreSession', () => {
  const session = { accountNo: '10001', name: 'Dana Demo', readOnly: false, demo: true };

  it('restores once, without a journal line or a request, and lists the session as saved', async () => {
    const m = await load({}, { qv_token: 'tok-x', qv_session: JSON.stringify(session) });
    await Promise.all([m.restoreSession(), m.restoreSession()]);
    await m.restoreSession();
    expect(market.start).toHaveBeenCalledTimes(1);
    expect(m.getState().session).toEqual(session);
    expect(m.getAuthToken()).toBe('tok-x');
    expect(m.getState().journal).toEqual([]);
    expect(sent).toHaveLength(0);
    const [entry] = savedInStorage();
    expect(entry).toMatchObject({ ...session, savedAt: expect.any(Number) });
    // The user never chose to save the password for this session: the reload keeps the token out.
    expect(entry.token).toBeUndefined();
  });

  it('writes the sealed token into a missing entry when the password was to be saved', async () => {
    const m = await load({}, { qv_token: 'tok-x', qv_session: JSON.stringify(session), qv_token_saved: '1' });
    await m.restoreSession();
    const [entry] = savedInStorage();
    expect(await m.openToken(entry.token as string)).toBe('tok-x');
  });

  it('leaves no token behind and starts nothing when the user logs out while the restore seals the token', async () => {
    const m = await load({}, { qv_token: 'tok-x', qv_session: JSON.stringify(session), qv_token_saved: '1' });
    const restoring = m.restoreSession();
    expect(m.getState().session).toEqual(session);
    m.logout();
    await restoring;
    expect(market.start).not.toHaveBeenCalled();
    expect(m.getState().session).toBeNull();
    expect(savedInStorage().filter((e) => e.token !== undefined)).toEqual([]);
  });

  it('keeps an existing entry as it is', async () => {
    const existing = { ...session, savedAt: 5 };
    const m = await load(
      { qv_accounts: JSON.stringify([existing]) },
      { qv_token: 'tok-x', qv_session: JSON.stringify(session), qv_token_saved: '1' },
    );
    await m.restoreSession();
    expect(savedInStorage()).toEqual([existing]);
    expect(m.getState().saved).toEqual([existing]);
  });

  it('carries the save choice of a login across a reload', async () => {
    const m = await load();
    await m.loginAccount('10001', 'demo-pass', '', false);
    expect(sessionStorage.getItem('qv_token_saved')).toBeNull();
    await m.loginAccount('20001', 'live-pass', '', true);
    expect(sessionStorage.getItem('qv_token_saved')).toBe('1');
  });

  it.each([
    ['no token', { qv_session: JSON.stringify(session) }],
    ['no session record', { qv_token: 'tok-x' }],
    ['a session record that is not JSON', { qv_token: 'tok-x', qv_session: '{' }],
    ['a session record of the wrong shape', { qv_token: 'tok-x', qv_session: '{"accountNo":10001}' }],
    ['an empty token', { qv_token: '', qv_session: JSON.stringify(session) }],
  ])('stays on the login with %s', async (_name, stored) => {
    const saved = [{ ...session, savedAt: 5 }];
    const m = await load({ qv_accounts: JSON.stringify(saved) }, stored);
    await m.restoreSession();
    expect(m.getState().session).toBeNull();
    expect(m.getState().saved).toEqual(saved);
    expect(m.getAuthToken()).toBeNull();
    expect(market.start).not.toHaveBeenCalled();
  });

  it('takes tokens that can no longer be opened off the saved list at start', async () => {
    const good = { ...session, savedAt: 5 };
    const lost = { accountNo: '20001', name: 'L', readOnly: false, demo: false, savedAt: 6, token: 'qv1.AAAAAAAAAAAAAAAA.AAAAAAAAAAAAAAAAAAAA' };
    const m = await load({ qv_accounts: JSON.stringify([good, lost]) });
    const sealed = (await m.sealToken('tok-good')) as string;
    localStorage.setItem('qv_accounts', JSON.stringify([{ ...good, token: sealed }, lost]));
    await m.restoreSession();
    await vi.waitFor(() => expect(savedInStorage()[1].token).toBeUndefined());
    expect(savedInStorage()[0].token).toBe(sealed);
    expect(m.getState().saved).toEqual(savedInStorage());
  });

  it('keeps every saved token at start while the sealing key is out of reach', async () => {
    const m = await load();
    const sealed = (await m.sealToken('tok-good')) as string;
    const list = [{ ...session, savedAt: 5, token: sealed }];
    localStorage.setItem('qv_accounts', JSON.stringify(list));
    m.setKeyStore(blockedKeyStore);
    await m.restoreSession();
    // Give the background check time to run to its end.
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(savedInStorage()).toEqual(list);
    expect(m.getState().saved).toEqual(list);
  });

  it('drops an unreadable session record from session storage', async () => {
    const m = await load({}, { qv_token: 'tok-x', qv_session: '{' });
    await m.restoreSession();
    expect(sessionStorage.getItem('qv_token')).toBeNull();
    expect(sessionStorage.getItem('qv_session')).toBeNull();
  });
});
