import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { failure, replyOf } from './apiFailure.test-util';
import { API_BASE, STREAM_URL, api, apiRequest, getAuthToken, setAuthToken, traffic } from './api';
import { ScriptWorker } from './scriptWorker.test-util';

interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: string | undefined;
}

type Answer = { status: number; body: string } | 'refuse' | 'hang' | 'hang-body';

// A fetch stand-in that records what is sent and, like the platform's, gives up when the signal aborts.
function stubFetch(answer: Answer | ((request: SentRequest) => Answer)) {
  const sent: SentRequest[] = [];
  const abortable = (signal: AbortSignal | undefined) =>
    new Promise<never>((_, reject) => {
      signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
    });
  vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
    const request: SentRequest = {
      url,
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body as string | undefined,
    };
    sent.push(request);
    const reply = typeof answer === 'function' ? answer(request) : answer;
    if (reply === 'refuse') return Promise.reject(new TypeError('Failed to fetch'));
    if (reply === 'hang') return abortable(init.signal ?? undefined);
    if (reply === 'hang-body') {
      const hang = () => abortable(init.signal ?? undefined);
      return Promise.resolve({ status: 200, text: hang, arrayBuffer: hang });
    }
    return Promise.resolve(replyOf(reply.status, reply.body));
  });
  return sent;
}

beforeEach(() => {
  setAuthToken(null);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('addresses', () => {
  it('derives the stream address from the base', () => {
    expect(API_BASE).toBe('https://trade.quorvex.example');
    expect(STREAM_URL).toBe('wss://trade.quorvex.example/ws');
  });
});

describe('apiRequest replies', () => {
  it.each([
    ['data null yields null', 200, '{"data":null}', null],
    ['data list yields the list', 200, '{"data":[1,2]}', [1, 2]],
    ['an object without data yields the object', 200, '{"message":"ok"}', { message: 'ok' }],
    ['an empty body yields null', 200, '', null],
    ['a bare list is returned unchanged', 200, '[{"a":1}]', [{ a: 1 }]],
    ['a bare number is returned unchanged', 201, '42', 42],
    ['a list is not searched for data', 200, '[{"data":1}]', [{ data: 1 }]],
  ])('%s', async (_name, status, body, expected) => {
    stubFetch({ status, body });
    await expect(apiRequest('GET', '/x')).resolves.toEqual(expected);
  });

  it.each([
    ['a JSON error text', 500, '{"error":"Insufficient margin"}', 'Insufficient margin'],
    ['an empty body', 404, '', 'Request failed (404)'],
    ['an HTML page, even on a 502', 502, '<html>Bad gateway</html>', 'Unexpected response from server (502).'],
    ['a non-JSON body on a success status', 200, 'OK', 'Unexpected response from server (200).'],
    ['an empty error text', 400, '{"error":""}', 'Request failed (400)'],
    ['an error that is not a text', 400, '{"error":{"code":7}}', 'Request failed (400)'],
    ['an error member null', 422, '{"error":null}', 'Request failed (422)'],
    ['a numeric error', 403, '{"error":403}', 'Request failed (403)'],
    ['a list body', 500, '["boom"]', 'Request failed (500)'],
    ['a 409 requote text', 409, '{"error":"Requote","price":1.1}', 'Requote'],
  ])('fails on %s with its text and status', async (_name, status, body, message) => {
    stubFetch({ status, body });
    const error = await failure(apiRequest('POST', '/api/v1/orders', { a: 1 }));
    expect(error.message).toBe(message);
    expect(error.status).toBe(status);
  });

  it.each<[string, Answer]>([
    ['a refused connection', 'refuse'],
    ['no reply within 15 seconds', 'hang'],
    ['a body still arriving after 15 seconds', 'hang-body'],
  ])('reports %s as no connection, without status and without traffic', async (_name, answer) => {
    vi.useFakeTimers();
    stubFetch(answer);
    const before = { ...traffic };
    const pending = failure(apiRequest('GET', '/api/v1/account'));
    await vi.advanceTimersByTimeAsync(15_000);
    const error = await pending;
    expect(error.message).toBe('No connection to the trading server.');
    expect(error.status).toBeUndefined();
    expect(traffic).toEqual(before);
  });

  it('does not abort a reply that arrives just before the limit', async () => {
    vi.useFakeTimers();
    let release: (() => void) | undefined;
    vi.stubGlobal('fetch', (_url: string, init: RequestInit) => {
      return new Promise((resolve, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
        release = () => resolve({ status: 200, text: () => Promise.resolve('{"data":1}') });
      });
    });
    const pending = apiRequest('GET', '/x');
    await vi.advanceTimersByTimeAsync(14_999);
    release?.();
    await expect(pending).resolves.toBe(1);
    // The cleared timer must not fire later.
    await vi.advanceTimersByTimeAsync(10_000);
  });
});

describe('candle replies', () => {
  const T0 = 1_765_000_800_000;
  const H1 = 3_600_000;
  const bar = (k: number, c: string) => `{"time":${T0 + k * H1},"o":1.005,"h":2.675,"l":${c},"c":${c},"v":${k}}`;
  const plain = `{"data":[${bar(1, '1.5')},${bar(0, '1.25')},${bar(2, '0.5')}]}`;

  // However the server writes them, the bars come checked, oldest first.
  it.each([
    ['the plain writing, out of order', plain],
    ['the same with spaces', plain.replace(/,/g, ', ')],
    ['the same in seconds, with an exponent', plain.replace(/"time":(\d+)000/g, '"time":$1').replace('"c":1.5', '"c":15e-1')],
    ['a bare list', plain.slice('{"data":'.length, -1)],
  ])('reads %s into bars oldest first, checked', async (_name, body) => {
    stubFetch({ status: 200, body });
    const bars = await api.candles('EURUSD', 'H1');
    expect(bars).toEqual([
      { time: T0, o: 1.005, h: 2.675, l: 1.005, c: 1.25, v: 0 },
      { time: T0 + H1, o: 1.005, h: 2.675, l: 1.005, c: 1.5, v: 1 },
      { time: T0 + 2 * H1, o: 1.005, h: 2.675, l: 0.5, c: 0.5, v: 2 },
    ]);
  });

  it.each([
    ['a failure status with a list', 500, '{"data":[]}', 'Request failed (500)'],
    ['a failure status with the server text', 404, '{"error":"Unknown symbol"}', 'Unknown symbol'],
    ['a record instead of a list', 200, '{"data":{"time":1}}', 'Unexpected response from server (200).'],
    ['a cut-off reply', 200, plain.slice(0, 40), 'Unexpected response from server (200).'],
  ])('fails %s with a clear message', async (_name, status, body, message) => {
    stubFetch({ status, body });
    const error = await failure(api.candles('EURUSD', 'H1'));
    expect(error.message).toBe(message);
    expect(error.status).toBe(status);
  });
});

describe('large candle replies', () => {
  const T0 = 1_765_000_800_000;
  const H1 = 3_600_000;
  const N = 4000;
  const body = (extra = '') =>
    `{"data":[${Array.from({ length: N }, (_, k) => `{"time":${T0 + k * H1},"o":1.005,"h":2.675,"l":1.005,"c":1.25,"v":${k}${extra}}`).join(',')}]}`;
  const bars = (extra: object = {}) => Array.from({ length: N }, (_, k) => ({ time: T0 + k * H1, o: 1.005, h: 2.675, l: 1.005, c: 1.25, v: k, ...extra }));

  /** A worker that fails as soon as it is handed a reply, which it then never gives back. */
  class FailingWorker {
    onerror: ((event: { preventDefault: () => void }) => void) | null = null;
    postMessage(data: unknown, transfer: Transferable[] = []): void {
      structuredClone(data, { transfer });
      queueMicrotask(() => this.onerror?.({ preventDefault: () => undefined }));
    }
    terminate(): void {}
  }

  // Whichever way a reply is read, the bars are the same, and traffic counts the reply's characters.
  it.each([
    ['read in the worker', ScriptWorker, '', {}, 1],
    ['read on the page with no worker', undefined, '', {}, 1],
    ['handed back by the worker for a member of its own', ScriptWorker, ',"note":"Zürich"', { note: 'Zürich' }, 1],
    ['asked for again when the worker fails holding it', FailingWorker, '', {}, 2],
  ] as const)('gives the same bars when %s', async (_name, worker, extra, fields, requests) => {
    vi.resetModules();
    vi.stubGlobal('Worker', worker);
    const fresh = await import('./api');
    const text = body(extra);
    const sent = stubFetch({ status: 200, body: text });
    const before = fresh.traffic.in;
    expect(await fresh.api.candles('EURUSD', 'H1')).toEqual(bars(fields));
    expect(sent).toHaveLength(requests);
    // Characters, not bytes: the ü is two bytes.
    expect(fresh.traffic.in - before).toBe(requests * (text.length + 200));
  });
});

describe('traffic counts', () => {
  it.each([
    // path of 20 characters, no body, a 1,000-character reply: +1,200 in, +320 out
    ['the worked example', 'GET', '/api/v1/abcdefghijkl', undefined, 200, `"${'x'.repeat(998)}"`, 1200, 320],
    ['a body counts its JSON text', 'POST', '/p', { a: 1 }, 200, '', 200, 2 + 7 + 300],
    ['an error reply counts', 'GET', '/e', undefined, 500, '{"error":"x"}', 13 + 200, 2 + 300],
    ['a non-JSON reply counts', 'GET', '/h', undefined, 502, '<html>', 6 + 200, 2 + 300],
  ] as const)('%s', async (_name, method, path, body, status, reply, dIn, dOut) => {
    stubFetch({ status, body: reply });
    const before = { ...traffic };
    await apiRequest(method, path, body).catch(() => undefined);
    expect(traffic.in - before.in).toBe(dIn);
    expect(traffic.out - before.out).toBe(dOut);
  });
});

describe('headers', () => {
  it('sends Accept always, Content-Type only with a body, no body on a GET', async () => {
    const sent = stubFetch({ status: 200, body: '' });
    await apiRequest('GET', '/g');
    await apiRequest('POST', '/p', { a: 1 });
    expect(sent[0].headers).toEqual({ Accept: 'application/json' });
    expect(sent[0].body).toBeUndefined();
    expect(sent[1].headers).toEqual({ Accept: 'application/json', 'Content-Type': 'application/json' });
    expect(sent[1].body).toBe('{"a":1}');
  });

  it.each([
    ['a public operation with a token set', 'T1', () => api.instruments(), undefined],
    ['an authorised operation without a token', null, () => api.positions(), undefined],
    ['an authorised operation with a token', 'T1', () => api.positions(), 'Bearer T1'],
    ['a per-call token instead of the session token', 'T1', () => api.account('PROBE'), 'Bearer PROBE'],
    ['a per-call token without a session token', null, () => api.account('PROBE'), 'Bearer PROBE'],
    ['the login, always public', 'T1', () => api.login('10001', 'pw'), undefined],
  ])('%s', async (_name, token, call, authorization) => {
    const sent = stubFetch({ status: 200, body: '{}' });
    setAuthToken(token);
    // Only what is sent counts here; the empty record may not be the reply the operation can read.
    await call().catch(() => undefined);
    expect(sent[0].headers.Authorization).toBe(authorization);
    expect(getAuthToken()).toBe(token);
  });

  it('uses the token current when the request is built', async () => {
    const sent = stubFetch({ status: 200, body: '{"balance":0,"equity":0,"used_margin":0,"free_margin":0}' });
    setAuthToken('OLD');
    const first = api.account();
    setAuthToken('NEW');
    await Promise.all([first, api.account()]);
    expect(sent.map((r) => r.headers.Authorization)).toEqual(['Bearer OLD', 'Bearer NEW']);
  });
});

describe('endpoint table', () => {
  const order = { symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, price: 1.1 } as const;
  const cases: [string, () => Promise<unknown>, string, string, unknown, boolean][] = [
    ['login', () => api.login('10001', 'pw'), 'POST', '/api/v1/auth/login', { login: '10001', email: '10001', password: 'pw', totp: '' }, true],
    ['login with code', () => api.login('10001', 'pw', '123456'), 'POST', '/api/v1/auth/login', { login: '10001', email: '10001', password: 'pw', totp: '123456' }, true],
    ['instruments', () => api.instruments(), 'GET', '/api/v1/market/instruments', undefined, true],
    ['ticks', () => api.ticks(), 'GET', '/api/v1/market/ticks', undefined, false],
    ['candles', () => api.candles('EURUSD', 'H1'), 'GET', '/api/v1/market/candles?symbol=EURUSD&tf=H1&limit=500', undefined, true],
    ['candles with a slash and before', () => api.candles('BTC/USD', 'M5', 200, 1700000000000), 'GET', '/api/v1/market/candles?symbol=BTC%2FUSD&tf=M5&limit=200&before=1700000000000', undefined, true],
    ['candles with before 0', () => api.candles('EURUSD', 'D1', 300, 0), 'GET', '/api/v1/market/candles?symbol=EURUSD&tf=D1&limit=300', undefined, true],
    ['candles with a timeframe that is no code', () => api.candles('EURUSD', 'M1&limit=9'), 'GET', '/api/v1/market/candles?symbol=EURUSD&tf=M1%26limit%3D9&limit=500', undefined, true],
    ['account', () => api.account(), 'GET', '/api/v1/account', undefined, false],
    ['positions', () => api.positions(), 'GET', '/api/v1/positions', undefined, false],
    ['history', () => api.history('3m'), 'GET', '/api/v1/history?range=3m', undefined, false],
    ['mail', () => api.mail(), 'GET', '/api/v1/mail', undefined, false],
    ['notifications', () => api.notifications(), 'GET', '/api/v1/notifications', undefined, false],
    ['markRead', () => api.markRead('m1'), 'POST', '/api/v1/messages/read', { message_id: 'm1' }, false],
    ['calendar', () => api.calendar(), 'GET', '/api/v1/calendar', undefined, true],
    ['news', () => api.news(), 'GET', '/api/v1/news', undefined, true],
    ['analysis', () => api.analysis(), 'GET', '/api/v1/analysis', undefined, true],
    ['placeOrder without sl, tp, trailing', () => api.placeOrder(order), 'POST', '/api/v1/orders', { price: 1.1, sl: 0, tp: 0, symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1 }, false],
    ['placeOrder with undefined sl keeps 0', () => api.placeOrder({ ...order, sl: undefined, tp: 1.2, trailing: 15 }), 'POST', '/api/v1/orders', { price: 1.1, sl: 0, tp: 1.2, symbol: 'EURUSD', side: 'BUY', type: 'MARKET', lots: 0.1, trailing: 15 }, false],
    ['setTrailing', () => api.setTrailing('p-1', 30), 'POST', '/api/v1/orders/modify', { order_id: 'p-1', trailing: 30 }, false],
    ['close whole', () => api.close('p-1'), 'POST', '/api/v1/orders/close', { order_id: 'p-1' }, false],
    ['close with lots 0 and price 0', () => api.close('p-1', 0, 0), 'POST', '/api/v1/orders/close', { order_id: 'p-1' }, false],
    ['close partly at a price', () => api.close('p-1', 0.5, 1.2), 'POST', '/api/v1/orders/close', { order_id: 'p-1', lots: 0.5, price: 1.2 }, false],
    ['cancel', () => api.cancel('o-1'), 'POST', '/api/v1/orders/cancel', { order_id: 'o-1' }, false],
    ['modify', () => api.modify('p-1', 1.05, 0), 'POST', '/api/v1/orders/modify', { order_id: 'p-1', sl: 1.05, tp: 0 }, false],
    ['myAccounts', () => api.myAccounts(), 'GET', '/api/v1/accounts', undefined, false],
    ['readonlyStatus', () => api.readonlyStatus(), 'GET', '/api/v1/accounts/readonly-password', undefined, false],
    ['setReadonlyPassword', () => api.setReadonlyPassword('10001', 'cur', 'new'), 'POST', '/api/v1/accounts/readonly-password', { account_no: '10001', current_password: 'cur', password: 'new' }, false],
    ['setMasterPassword', () => api.setMasterPassword('10001', 'new'), 'POST', '/api/v1/account/password', { account_no: '10001', new_password: 'new' }, false],
    ['scripts', () => api.scripts(), 'GET', '/api/v1/scripts', undefined, false],
    ['saveScript new', () => api.saveScript({ id: undefined, name: 'A', source: 's' }), 'POST', '/api/v1/scripts', { name: 'A', source: 's' }, false],
    ['saveScript update', () => api.saveScript({ id: 'sc1', name: 'A', source: 's' }), 'POST', '/api/v1/scripts', { id: 'sc1', name: 'A', source: 's' }, false],
    ['deleteScript', () => api.deleteScript('sc1'), 'POST', '/api/v1/scripts/delete', { id: 'sc1' }, false],
    ['library', () => api.library(), 'GET', '/api/v1/scripts/library', undefined, true],
    ['runScript', () => api.runScript({ source: 's', symbol: 'EURUSD', tf: 'H1', limit: 1000, inputs: {} }), 'POST', '/api/v1/scripts/run', { source: 's', symbol: 'EURUSD', tf: 'H1', limit: 1000, inputs: {} }, false],
    ['bots', () => api.bots(), 'GET', '/api/v1/bots', undefined, false],
    ['createBot', () => api.createBot({ script_id: 'sc1', symbol: 'EURUSD', tf: 'H1', lots: 0.1 }), 'POST', '/api/v1/bots', { script_id: 'sc1', symbol: 'EURUSD', tf: 'H1', lots: 0.1 }, false],
    ['botState', () => api.botState('b1', false), 'POST', '/api/v1/bots/state', { id: 'b1', active: false }, false],
    ['deleteBot', () => api.deleteBot('b1'), 'POST', '/api/v1/bots/delete', { id: 'b1' }, false],
    ['botLogs encodes the id', () => api.botLogs('b1&x=2'), 'GET', '/api/v1/bots/logs?id=b1%26x%3D2', undefined, false],
    ['copyStrategies', () => api.copyStrategies(), 'GET', '/api/v1/copy/strategies', undefined, true],
    ['copyFollowing', () => api.copyFollowing(), 'GET', '/api/v1/copy/following', undefined, false],
    ['copyFollow', () => api.copyFollow('s1', '10001', 2), 'POST', '/api/v1/copy/follow', { strategy_id: 's1', account_no: '10001', multiplier: 2 }, false],
    ['copyUnfollow', () => api.copyUnfollow('s1'), 'POST', '/api/v1/copy/unfollow', { strategy_id: 's1' }, false],
    ['myStrategies', () => api.myStrategies(), 'GET', '/api/v1/copy/my-strategies', undefined, false],
    ['applyProvider', () => api.applyProvider({ account_no: '10001', name: 'N', description: 'D', profit_share: 20, min_deposit: 100 }), 'POST', '/api/v1/copy/provider/register', { account_no: '10001', name: 'N', description: 'D', profit_share: 20, min_deposit: 100 }, false],
    ['pauseStrategy', () => api.pauseStrategy('s1', true), 'POST', '/api/v1/copy/provider/pause', { strategy_id: 's1', active: true }, false],
  ];

  it('has 39 operations', () => {
    expect(Object.keys(api)).toHaveLength(39);
  });

  it.each(cases)('%s', async (_name, call, method, path, body, isPublic) => {
    const sent = stubFetch({ status: 200, body: '{"data":{}}' });
    setAuthToken('TOKEN');
    // Only what is sent counts here; the empty record may not be the reply the operation can read.
    await call().catch(() => undefined);
    expect(sent).toHaveLength(1);
    expect(sent[0].method).toBe(method);
    expect(sent[0].url).toBe(API_BASE + path);
    // Key order is part of what is sent, so compare the JSON text itself.
    expect(sent[0].body).toBe(body === undefined ? undefined : JSON.stringify(body));
    expect(sent[0].headers.Authorization).toBe(isPublic ? undefined : 'Bearer TOKEN');
  });
});
