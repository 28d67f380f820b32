import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Account, AlertRule, Position, Tick } from './types';

const checkAlerts = vi.hoisted(() => vi.fn());
vi.mock('./alerts', () => ({ checkAlerts }));

import { resetRevaluationBase, setRevaluationBase } from './revaluation';
import { getState, setState } from './store';
import { applyTick, TICK_HISTORY_LIMIT } from './ticks';

const quote = (bid: number, ask: number, timestamp = 1000, symbol = 'EURUSD'): Tick => ({ symbol, bid, ask, timestamp });

function position(over: Partial<Position>): Position {
  return {
    id: 'p', symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status: 'OPEN', lots: 1, open_price: 1.1, open_time: '',
    current_price: 1.1, sl: 0, tp: 0, swap: 0, pnl: 0, contract_size: 100000, ...over,
  };
}
const account: Account = { balance: 1000, credit: 0, equity: 1000, used_margin: 10, free_margin: 990, floating_pnl: 0 };

const listed = (...symbols: string[]) => Object.fromEntries(symbols.map((symbol) => [symbol, { symbol, name: symbol, digits: 5, leverage: 100 }]));

beforeEach(() => {
  setState({ instruments: listed('EURUSD', 'GBPUSD', 'USDJPY'), ticks: {}, dir: {}, tickHist: {}, account: null, positions: [], alerts: [] });
  resetRevaluationBase();
  checkAlerts.mockClear();
});

describe('applyTick', () => {
  it('tracks direction and grows the history only when bid or ask changed', () => {
    const steps: [Tick, number, number][] = [
      [quote(1.1, 1.1002), 0, 1], // first tick: direction 0, one point
      [quote(1.1001, 1.1003), 1, 2], // higher bid
      [quote(1.1001, 1.1005), 1, 3], // ask alone: direction kept, point added
      [quote(1.1001, 1.1005, 2000), 1, 3], // identical prices: quote replaced, no point
      [quote(1.1, 1.1005), -1, 4],
    ];
    for (const [tick, direction, points] of steps) {
      applyTick(tick, 99);
      const s = getState();
      expect(s.ticks.EURUSD).toBe(tick);
      expect(s.dir.EURUSD).toBe(direction);
      expect(s.tickHist.EURUSD).toHaveLength(points);
    }
    expect(getState().tickHist.EURUSD.at(-1)).toEqual({ t: 1000, b: 1.1, a: 1.1005 });
  });

  it('dates a point without a timestamp with the receipt time', () => {
    applyTick(quote(1, 2, 0), 123456);
    expect(getState().tickHist.EURUSD).toEqual([{ t: 123456, b: 1, a: 2 }]);
  });

  it('keeps 300 points, dropping the oldest, and never changes a list in place', () => {
    for (let i = 0; i < TICK_HISTORY_LIMIT; i++) applyTick(quote(1 + i / 1e5, 2), i);
    const full = getState().tickHist.EURUSD;
    expect(full).toHaveLength(300);
    applyTick(quote(5, 5), 1);
    const next = getState().tickHist.EURUSD;
    expect(next).toHaveLength(300);
    expect(next[0].b).toBe(1.00001);
    expect(next.at(-1)?.b).toBe(5);
    expect(full).toHaveLength(300);
    expect(full[0].b).toBe(1);
  });

  it('builds new maps only for the keys that change', () => {
    applyTick(quote(1, 2), 0);
    applyTick(quote(1, 2, 5, 'GBPUSD'), 0);
    const before = getState();
    applyTick(quote(1, 2, 7), 0); // same prices, same direction
    const after = getState();
    expect(after.ticks).not.toBe(before.ticks);
    expect(after.ticks.GBPUSD).toBe(before.ticks.GBPUSD);
    expect(after.dir).toBe(before.dir);
    expect(after.tickHist).toBe(before.tickHist);
    expect(after.positions).toBe(before.positions);
  });

  it('never changes a map or list it handed out, however many ticks follow', () => {
    applyTick(quote(1, 2), 0);
    applyTick(quote(3, 4, 1, 'GBPUSD'), 0);
    applyTick(quote(1.5, 2), 0); // a symbol already known, as most ticks are
    const earlier = getState();
    const frozen = JSON.stringify([earlier.ticks, earlier.dir, earlier.tickHist]);
    for (let i = 0; i < 50; i++) {
      applyTick(quote(1 + i / 100, 2 + i / 100), i);
      applyTick(quote(3 - i / 100, 4, i, i % 2 ? 'GBPUSD' : 'USDJPY'), i);
    }
    expect(JSON.stringify([earlier.ticks, earlier.dir, earlier.tickHist])).toBe(frozen);
    expect(Object.keys(getState().ticks).sort()).toEqual(['EURUSD', 'GBPUSD', 'USDJPY']);
  });

  it('starts from the store when another writer replaced the maps (a new snapshot)', () => {
    applyTick(quote(1, 2), 0);
    applyTick(quote(1, 2, 5, 'GBPUSD'), 0);
    const snapshot = { USDJPY: quote(150, 150.02, 9, 'USDJPY') };
    setState({ ticks: snapshot, dir: {}, tickHist: { USDJPY: [{ t: 1, b: 149, a: 149.02 }] } });
    applyTick(quote(151, 151.02, 10, 'USDJPY'), 0);
    const s = getState();
    expect(s.ticks).toEqual({ USDJPY: quote(151, 151.02, 10, 'USDJPY') });
    expect(s.dir).toEqual({ USDJPY: 1 });
    expect(s.tickHist).toEqual({ USDJPY: [{ t: 1, b: 149, a: 149.02 }, { t: 10, b: 151, a: 151.02 }] });
    expect(snapshot).toEqual({ USDJPY: quote(150, 150.02, 9, 'USDJPY') });
  });

  it('revalues only for a symbol with an open position', () => {
    setRevaluationBase(account, [position({}), position({ id: 'o', symbol: 'GBPUSD', status: 'PENDING_STOP' })]);
    applyTick(quote(1.3, 1.3, 1, 'GBPUSD'), 0);
    expect(getState().account).toBeNull();

    applyTick(quote(1.10123, 1.1013), 0);
    const s = getState();
    expect(s.positions[0]).toMatchObject({ current_price: 1.10123, pnl: 123 });
    expect(s.positions[1].status).toBe('PENDING_STOP');
    expect(s.account).toMatchObject({ floating_pnl: 123, equity: 1123, free_margin: 1113 });
  });

  it('checks alerts only while rules exist, with the new quote', () => {
    applyTick(quote(1, 2), 0);
    expect(checkAlerts).not.toHaveBeenCalled();
    const rules: AlertRule[] = [{ id: 'a', symbol: 'X', field: 'bid', cond: '>', value: 1, enabled: true }];
    setState({ alerts: rules });
    const t = quote(1, 2);
    applyTick(t, 0);
    expect(checkAlerts).toHaveBeenCalledWith(t);
    expect(getState().ticks.EURUSD).toBe(t);
  });
});

describe('quotes of symbols outside the instrument list', () => {
  it.each(['XXXYYY', 'CONSTRUCTOR', '__PROTO__', 'TOSTRING', 'HASOWNPROPERTY', '1'])('drops %s without touching the store', (symbol) => {
    setState({ alerts: [{ id: 'a', symbol, field: 'bid', cond: '>', value: 0, enabled: true } as AlertRule] });
    const before = getState();
    applyTick(quote(1.2, 1.3, 1000, symbol), 1);
    const after = getState();
    expect([after.ticks, after.dir, after.tickHist, after.account]).toEqual([before.ticks, before.dir, before.tickHist, before.account]);
    expect(after.ticks).toBe(before.ticks);
    expect(checkAlerts).not.toHaveBeenCalled();
  });

  it('keeps the maps to the listed symbols through thousands of made-up ones', () => {
    applyTick(quote(1.1, 1.2), 1);
    const listedTicks = getState().ticks;
    for (let i = 0; i < 6000; i++) applyTick(quote(1 + i / 1e5, 2, 1000, `FAKE${i}`), 1);
    expect(getState().ticks).toBe(listedTicks);
    expect(Object.keys(getState().tickHist)).toEqual(['EURUSD']);
    applyTick(quote(1.2, 1.3, 2000, 'GBPUSD'), 1);
    expect(Object.keys(getState().ticks)).toEqual(['EURUSD', 'GBPUSD']);
  });
});
