import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Account, Bot, Instrument, Position, PositionEntry, Session } from './types';

const api = vi.hoisted(() => ({
  instruments: vi.fn(),
  ticks: vi.fn(),
  account: vi.fn(),
  positions: vi.fn(),
  bots: vi.fn(),
}));
vi.mock('./api', async (importOriginal) => ({ ...(await importOriginal<typeof import('./api')>()), api }));
const session = vi.hoisted(() => ({ logout: vi.fn() }));
const sounds = vi.hoisted(() => ({ chimeOpened: vi.fn(), chimeClosed: vi.fn(), alertBeep: vi.fn() }));
vi.mock('./sounds', () => sounds);

import * as v from 'valibot';
import { ApiError } from './api';
import { REPLY_SCHEMAS } from './replies';
import { refreshAccount, refreshBots, startMarketData, stopMarketData } from './marketData';
import { resetRevaluationBase } from './revaluation';
import { getState, setState } from './store';

class FakeSocket {
  static made: FakeSocket[] = [];
  readyState = 0;
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onclose: (() => void) | null = null;
  constructor() {
    FakeSocket.made.push(this);
  }
  send() {}
  close() {
    this.readyState = 2;
  }
}
const liveSockets = () => FakeSocket.made.filter((s) => s.readyState < 2);

/** A reply the test answers by hand, to order replies as the network might. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const instrument = (symbol: string): Instrument => ({ symbol, name: symbol, digits: 5 });
const accountOf = (balance: number): Account => ({
  balance, credit: 0, equity: balance, used_margin: 0, free_margin: balance, floating_pnl: 0,
});
const open = (id: string): Position => ({
  id, symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status: 'OPEN', lots: 1, open_price: 1.1, open_time: '',
  current_price: 1.1, sl: 0, tp: 0, swap: 0, pnl: 0, contract_size: 100000,
});
/** A positions reply as the endpoint table hands it on, from the server's JSON list. */
const positionsReply = (raw: unknown[]): PositionEntry[] => v.parse(REPLY_SCHEMAS.positions, raw);
/** A quote snapshot as the endpoint table hands it on, from the server's JSON record. */
const snapshot = (raw: unknown) => v.parse(REPLY_SCHEMAS.ticks, raw);
const dana: Session = { accountNo: '10001', name: 'Dana Demo', readOnly: false, demo: true };

async function settle() {
  await vi.advanceTimersByTimeAsync(0);
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSocket.made = [];
  vi.stubGlobal('WebSocket', FakeSocket);
  for (const fn of Object.values(api)) fn.mockReset();
  session.logout.mockReset();
  sounds.chimeOpened.mockReset();
  sounds.chimeClosed.mockReset();
  api.instruments.mockResolvedValue([instrument('eurusd'), instrument('GBPUSD'), instrument('USDJPY')]);
  api.ticks.mockResolvedValue(snapshot({ eurusd: { bid: 1.1, ask: 1.1002, timestamp: 5 }, GBPUSD: { bid: '1.3', ask: '1.3002' } }));
  api.account.mockResolvedValue(accountOf(1000));
  api.positions.mockResolvedValue([]);
  api.bots.mockResolvedValue([]);
  resetRevaluationBase();
  setState({
    session: dana, instruments: {}, order: [], ticks: {}, selected: 'EURUSD', account: null, positions: [],
    bots: [], journal: [], connected: false, ping: null, alerts: [],
  });
});
afterEach(() => {
  stopMarketData();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('start-up', () => {
  it('loads instruments and the snapshot into the store, then opens the stream and starts the polls', async () => {
    await startMarketData(session.logout);
    const s = getState();
    expect(s.order).toEqual(['EURUSD', 'GBPUSD', 'USDJPY']);
    expect(Object.keys(s.instruments)).toEqual(['EURUSD', 'GBPUSD', 'USDJPY']);
    expect(s.ticks).toEqual({
      EURUSD: { symbol: 'EURUSD', bid: 1.1, ask: 1.1002, timestamp: 5 },
      GBPUSD: { symbol: 'GBPUSD', bid: 1.3, ask: 1.3002, timestamp: 0 },
    });
    expect(api.instruments.mock.invocationCallOrder[0]).toBeLessThan(api.ticks.mock.invocationCallOrder[0]);
    expect(FakeSocket.made).toHaveLength(1);
    expect(api.account).toHaveBeenCalledTimes(1);
    expect(api.bots).toHaveBeenCalledTimes(1);
    await settle();
    expect(getState().account).toEqual(accountOf(1000));
  });

  it.each([
    ['keeps a selection that has a quote', 'GBPUSD', 'GBPUSD'],
    ['moves to the first symbol in order with a quote', 'USDJPY', 'EURUSD'],
    ['moves off an unknown symbol', 'XAUUSD', 'EURUSD'],
  ])('%s', async (_case, before, after) => {
    setState({ selected: before });
    await startMarketData(session.logout);
    expect(getState().selected).toBe(after);
  });

  it('leaves snapshot quotes of unlisted symbols out, built-in names included', async () => {
    const quote = '{"bid":1,"ask":2}';
    api.ticks.mockResolvedValue(snapshot(JSON.parse(`{"EURUSD":${quote},"XXXYYY":${quote},"constructor":${quote},"__proto__":${quote}}`)));
    setState({ selected: 'constructor' });
    await startMarketData(session.logout);
    expect(Object.keys(getState().ticks)).toEqual(['EURUSD']);
    expect(getState().selected).toBe('EURUSD');
  });

  it('selects the first instrument when the snapshot has no quote for the selected EURUSD', async () => {
    api.instruments.mockResolvedValue([instrument('GBPUSD'), instrument('EURUSD'), instrument('USDJPY')]);
    api.ticks.mockResolvedValue(snapshot({ GBPUSD: { bid: 1.3, ask: 1.3002, timestamp: 1 }, USDJPY: { bid: 150, ask: 150.02 } }));
    setState({ selected: 'EURUSD' });
    await startMarketData(session.logout);
    expect(getState().selected).toBe('GBPUSD');
  });

  it('keeps the selection when no symbol in order has a quote', async () => {
    api.ticks.mockResolvedValue(snapshot({}));
    setState({ selected: 'XAUUSD' });
    await startMarketData(session.logout);
    expect(getState().selected).toBe('XAUUSD');
  });

  it('takes a failed snapshot as an empty one, replacing earlier quotes', async () => {
    setState({ ticks: { OLD: { symbol: 'OLD', bid: 1, ask: 1, timestamp: 0 } } });
    api.ticks.mockRejectedValue(new ApiError('No connection to the trading server.'));
    await startMarketData(session.logout);
    expect(getState().ticks).toEqual({});
    expect(getState().order).toHaveLength(3);
  });

  it('journals a failed instrument list, leaves the four keys alone, and still starts stream and polls', async () => {
    const before = getState();
    api.instruments.mockRejectedValue(new ApiError('Request failed (503)', 503));
    await expect(startMarketData(session.logout)).resolves.toBeUndefined();
    const s = getState();
    expect(s.journal.map((l) => l.replace(/^.*? {2}/, ''))).toEqual(['instruments: Request failed (503)']);
    expect([s.instruments, s.ticks, s.order, s.selected]).toEqual([before.instruments, before.ticks, before.order, before.selected]);
    expect(api.ticks).not.toHaveBeenCalled();
    expect(FakeSocket.made).toHaveLength(1);
    expect(api.account).toHaveBeenCalledTimes(1);
  });

  it('journals an instrument list that cannot be read instead of failing', async () => {
    api.instruments.mockRejectedValue(new ApiError('Unexpected response from server (200).', 200));
    await expect(startMarketData(session.logout)).resolves.toBeUndefined();
    expect(getState().journal[0]).toMatch(/instruments: Unexpected response from server \(200\)\.$/);
  });

  it.each([
    ['a logout while the instrument list is awaited', 'instruments', (): void => stopMarketData()],
    ['a logout while the snapshot is awaited', 'ticks', (): void => stopMarketData()],
    ['a newer session start while the snapshot is awaited', 'ticks', (): void => void startMarketData(session.logout)],
  ] as const)('a run overtaken by %s writes nothing', async (_case, pending, overtake) => {
    const reply = deferred<unknown>();
    api[pending].mockReturnValueOnce(reply.promise);
    const first = startMarketData(session.logout);
    await settle();
    const socketsBefore = FakeSocket.made.length;
    const accountCalls = api.account.mock.calls.length;
    overtake();
    await settle();
    const before = getState();
    reply.resolve(pending === 'instruments' ? [instrument('ZZZ')] : {});
    await first;
    expect(getState().order).toBe(before.order);
    expect(getState().journal).toBe(before.journal);
    expect(FakeSocket.made.length - socketsBefore).toBeLessThanOrEqual(1);
    if (pending === 'instruments') expect(api.ticks).not.toHaveBeenCalled();
    if (_case.startsWith('a logout')) {
      expect(FakeSocket.made).toHaveLength(0);
      expect(api.account.mock.calls.length).toBe(accountCalls);
      await vi.advanceTimersByTimeAsync(30_000);
      expect(api.account).not.toHaveBeenCalled();
    } else {
      expect(liveSockets()).toHaveLength(1);
    }
  });

  it('a start after a stop leaves exactly one socket and one set of polls', async () => {
    await startMarketData(session.logout);
    stopMarketData();
    await startMarketData(session.logout);
    await startMarketData(session.logout); // a restore that did not stop first
    expect(liveSockets()).toHaveLength(1);
    api.account.mockClear();
    api.bots.mockClear();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(api.account).toHaveBeenCalledTimes(5);
    expect(api.bots).toHaveBeenCalledTimes(1);
  });
});

describe('polls', () => {
  it('polls the account every 2 seconds and the experts every 10, until stopped', async () => {
    await startMarketData(session.logout);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(api.account).toHaveBeenCalledTimes(11);
    expect(api.positions).toHaveBeenCalledTimes(11);
    expect(api.bots).toHaveBeenCalledTimes(3);
    stopMarketData();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(api.account).toHaveBeenCalledTimes(11);
    expect(api.bots).toHaveBeenCalledTimes(3);
    expect(FakeSocket.made[0].readyState).toBe(2);
  });

  it('writes the experts and keeps them when a poll fails', async () => {
    const bots = [{ id: 'b1' } as Bot];
    api.bots.mockResolvedValueOnce(bots).mockRejectedValueOnce(new ApiError('Request failed (500)', 500));
    await startMarketData(session.logout);
    await settle();
    expect(getState().bots).toEqual(bots);
    await refreshBots();
    expect(getState().bots).toEqual(bots);
  });

  it('ends the session on 401 and keeps the last data on 500', async () => {
    await startMarketData(session.logout);
    await settle();
    const kept = getState().account;
    api.account.mockRejectedValueOnce(new ApiError('Request failed (500)', 500));
    await refreshAccount();
    expect(getState().account).toBe(kept);
    expect(session.logout).not.toHaveBeenCalled();
    api.positions.mockRejectedValueOnce(new ApiError('Token expired', 401));
    await refreshAccount();
    expect(session.logout).toHaveBeenCalledTimes(1);
  });

  it('keeps the last positions when their reply cannot be read, and still takes the account', async () => {
    api.positions.mockResolvedValue(positionsReply([open('a')]));
    await startMarketData(session.logout);
    await settle();
    const kept = getState().positions;
    api.positions.mockRejectedValueOnce(new ApiError('Unexpected response from server (200).', 200));
    api.account.mockResolvedValueOnce(accountOf(1500));
    await refreshAccount();
    expect(getState().positions).toEqual(kept);
    expect(getState().account?.balance).toBe(1500);
  });

  it('keeps the last good account when its reply cannot be read, and still takes the positions', async () => {
    await startMarketData(session.logout);
    await settle();
    api.account.mockRejectedValueOnce(new ApiError('Unexpected response from server (200).', 200));
    api.positions.mockResolvedValueOnce(positionsReply([open('a')]));
    await refreshAccount();
    expect(getState().account?.balance).toBe(1000);
    expect(getState().positions.map((p) => p.id)).toEqual(['a']);
    expect(sounds.chimeOpened).toHaveBeenCalledTimes(1);
  });

  it('shows no account while none was ever read', async () => {
    api.account.mockRejectedValue(new ApiError('Unexpected response from server (200).', 200));
    await startMarketData(session.logout);
    await settle();
    expect(getState().account).toBeNull();
  });

  it('keeps the last good record of a position whose figures cannot be read', async () => {
    api.positions.mockResolvedValue(positionsReply([open('a'), open('b')]));
    await startMarketData(session.logout);
    await settle();
    const [, b] = getState().positions;
    api.positions.mockResolvedValue(positionsReply([{ ...open('a'), lots: 'abc', pnl: 50 }, open('b')]));
    await refreshAccount();
    expect(getState().positions.map((p) => [p.id, p.lots, p.pnl])).toEqual([['a', 1, 0], ['b', 1, 0]]);
    expect(getState().positions[1]).toEqual(b);
    expect(getState().unreadablePositions).toEqual([]);
  });

  it('counts a position never read whole nowhere, and keeps it apart for the Trade tab', async () => {
    api.positions.mockResolvedValue(positionsReply([open('a'), { ...open('new'), lots: -5, pnl: 2500 }]));
    await startMarketData(session.logout);
    await settle();
    expect(getState().positions.map((p) => p.id)).toEqual(['a']);
    expect(getState().unreadablePositions).toMatchObject([{ id: 'new', lots: undefined, pnl: 2500 }]);
    // Its profit is not part of the equity: the totals say they are incomplete instead.
    expect(getState().account).toMatchObject({ equity: 1000, floating_pnl: 0 });
    // Read whole at the next poll, it joins the others.
    api.positions.mockResolvedValue(positionsReply([open('a'), { ...open('new'), lots: 0.5 }]));
    await refreshAccount();
    expect(getState().positions.map((p) => [p.id, p.lots])).toEqual([['a', 1], ['new', 0.5]]);
    expect(getState().unreadablePositions).toEqual([]);
  });

  it('drops a reply older than the last applied one', async () => {
    await startMarketData(session.logout);
    await settle();
    const slow = deferred<Account>();
    api.account.mockReturnValueOnce(slow.promise).mockResolvedValueOnce(accountOf(2000));
    const older = refreshAccount();
    await refreshAccount();
    expect(getState().account?.balance).toBe(2000);
    slow.resolve(accountOf(1500));
    await older;
    expect(getState().account?.balance).toBe(2000);
  });

  it('drops an experts reply older than the last applied one', async () => {
    await startMarketData(session.logout);
    await settle();
    const slow = deferred<Bot[]>();
    const newer = [{ id: 'new' } as Bot];
    api.bots.mockReturnValueOnce(slow.promise).mockResolvedValueOnce(newer);
    const older = refreshBots();
    await refreshBots();
    slow.resolve([{ id: 'old' } as Bot]);
    await older;
    expect(getState().bots).toEqual(newer);
  });

  it('drops a stale 401 that arrives after a newer reply was applied', async () => {
    await startMarketData(session.logout);
    await settle();
    const slow = deferred<Account>();
    api.account.mockReturnValueOnce(slow.promise);
    const older = refreshAccount();
    await refreshAccount();
    slow.reject(new ApiError('Unauthorized', 401));
    await older;
    expect(session.logout).not.toHaveBeenCalled();
  });

  it('applies nothing that arrives after market data stopped: no store write, no chime, no logout', async () => {
    await startMarketData(session.logout);
    await settle();
    const late = deferred<PositionEntry[]>();
    const late401 = deferred<Account>();
    api.positions.mockReturnValueOnce(late.promise);
    api.account.mockResolvedValueOnce(accountOf(1)).mockReturnValueOnce(late401.promise);
    const one = refreshAccount();
    const two = refreshAccount();
    stopMarketData();
    setState({ session: null, account: null, positions: [] });
    late.resolve(positionsReply([open('x')]));
    late401.reject(new ApiError('Unauthorized', 401));
    await Promise.all([one, two]);
    expect(getState().account).toBeNull();
    expect(sounds.chimeOpened).not.toHaveBeenCalled();
    expect(session.logout).not.toHaveBeenCalled();
  });

  it('never rejects, even when the platform refuses to make the socket: the polls run and the stream retries', async () => {
    let refusals = 1;
    vi.stubGlobal('WebSocket', function RefusingSocket(this: unknown) {
      if (refusals-- > 0) throw new SyntaxError('The URL is invalid.');
      return new FakeSocket();
    });
    await expect(startMarketData(session.logout)).resolves.toBeUndefined();
    expect(getState().connected).toBe(false);
    expect(api.account).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(FakeSocket.made).toHaveLength(1);
  });

  it('never rejects', async () => {
    api.account.mockRejectedValue(new TypeError('boom'));
    api.bots.mockRejectedValue(new TypeError('boom'));
    await startMarketData(session.logout);
    await expect(refreshAccount()).resolves.toBeUndefined();
    await expect(refreshBots()).resolves.toBeUndefined();
  });
});
