import { beforeEach, describe, expect, it } from 'vitest';
import { positionIdsOf, positionIndex, positionsOf } from './positionIndex';
import { contractSizeOf, hasOpenPosition, resetRevaluationBase, revalue, roundCents, serverRecordAt, setRevaluationBase, type Revalued } from './revaluation';
import type { Account, Position, Tick } from './types';

function position(over: Partial<Position>): Position {
  return {
    id: 'p1',
    symbol: 'EURUSD',
    side: 'BUY',
    type: 'MARKET',
    status: 'OPEN',
    lots: 1,
    open_price: 1.1,
    open_time: '2026-01-02 10:00:00',
    current_price: 1.1,
    sl: 0,
    tp: 0,
    swap: 0,
    pnl: 0,
    contract_size: 100000,
    ...over,
  };
}

const account: Account = {
  balance: 1000,
  credit: 50,
  equity: 1050,
  used_margin: 100,
  free_margin: 950,
  floating_pnl: 0,
  currency: 'USD',
  leverage: 100,
};

function quote(symbol: string, bid: number, ask: number): Tick {
  return { symbol, bid, ask, timestamp: 1 };
}

beforeEach(() => resetRevaluationBase());

describe('contractSizeOf', () => {
  it.each([
    ['the server size when given', position({ contract_size: 1000 }), 1000],
    ['derived from a buy: 200 for 0.001 on 2 lots', position({ contract_size: undefined, lots: 2, current_price: 1.101, pnl: 200 }), 100000],
    ['derived from a sell', position({ contract_size: 0, side: 'SELL', current_price: 1.099, pnl: 100 }), 100000],
    ['0 when the price has not moved', position({ contract_size: undefined, current_price: 1.1, pnl: 5 }), 0],
    ['0 when the profit has the wrong sign', position({ contract_size: undefined, current_price: 1.101, pnl: -100 }), 0],
    ['0 for an unknown side', position({ contract_size: undefined, side: 'HOLD', current_price: 1.101, pnl: 100 }), 0],
    ['0 for a missing profit', position({ contract_size: undefined, current_price: 1.101, pnl: undefined as unknown as number }), 0],
  ])('%s', (_case, p, size) => {
    expect(contractSizeOf(p)).toBeCloseTo(size, 6);
  });
});

describe('roundCents', () => {
  // Times 100 on the binary value, halves towards positive infinity: what the figure is held as decides.
  it.each([
    [1.005, 1], // held as 1.00499999…, just below the half
    [2.675, 2.68], // × 100 lands exactly on 267.5: a half, going up
    [-2.675, -2.67], // a negative half goes up too
    [1.255, 1.25],
    [8.345, 8.35],
    [0.125, 0.13],
    [-0.125, -0.12],
    [-1.005, -1],
    [1234567.125, 1234567.13],
    [122.99999999999, 123],
    [-0.004, 0],
    [-0.005, 0],
  ])('%d -> %d', (value, cents) => {
    expect(roundCents(value)).toBe(cents);
    expect(Object.is(roundCents(value), -0)).toBe(false);
  });
});

describe('revalue', () => {
  it('revalues a buy at the bid and a sell at the ask, with the account to match', () => {
    setRevaluationBase(account, [position({ id: 'b' }), position({ id: 's', side: 'SELL' })]);
    const { account: a, positions } = revalue({ EURUSD: quote('EURUSD', 1.10123, 1.10135) });
    expect(positions.map((p) => [p.id, p.current_price, p.pnl])).toEqual([
      ['b', 1.10123, 123],
      ['s', 1.10135, -135],
    ]);
    expect(a).toMatchObject({ floating_pnl: -12, equity: 1038, free_margin: 938, balance: 1000, used_margin: 100 });
  });

  it('derives the size from the server profit and keeps it for every tick until the next poll', () => {
    setRevaluationBase(account, [position({ contract_size: undefined, lots: 2, current_price: 1.101, pnl: 200 })]);
    expect(revalue({ EURUSD: quote('EURUSD', 1.102, 1.1021) }).positions[0].pnl).toBe(400);
    expect(revalue({ EURUSD: quote('EURUSD', 1.1, 1.1001) }).positions[0].pnl).toBe(0);
  });

  it('keeps the server figures when no size can be derived or no quote is known, and counts their profit', () => {
    const stuck = position({ id: 'stuck', contract_size: undefined, current_price: 1.2, open_price: 1.2, pnl: 7.5 });
    const unquoted = position({ id: 'gbp', symbol: 'GBPUSD', pnl: -2.5 });
    setRevaluationBase(account, [stuck, unquoted]);
    const { account: a, positions } = revalue({ EURUSD: quote('EURUSD', 1.3, 1.3) });
    expect(positions[0]).toBe(stuck);
    expect(positions[1]).toBe(unquoted);
    expect(a?.floating_pnl).toBe(5);
  });

  it.each([
    ['an unknown side', { side: 'buy' }],
    ['an open price that is not a number', { open_price: undefined as unknown as number }],
    ['a volume that is not a number', { lots: Number.NaN }],
  ])('keeps the server figures of a position with %s', (_case, over) => {
    const odd = position({ ...over, pnl: 4.25 });
    setRevaluationBase(account, [odd]);
    const { account: a, positions } = revalue({ EURUSD: quote('EURUSD', 1.2, 1.2) });
    expect(positions[0]).toBe(odd);
    expect(a).toMatchObject({ floating_pnl: 4.25, equity: 1054.25 });
  });

  it('passes pending orders unchanged and never counts them', () => {
    const pending = position({ id: 'o', status: 'PENDING_LIMIT', type: 'LIMIT', pnl: 99 });
    setRevaluationBase(account, [pending]);
    const { account: a, positions } = revalue({ EURUSD: quote('EURUSD', 2, 2) });
    expect(positions[0]).toBe(pending);
    expect(a).toMatchObject({ floating_pnl: 0, equity: 1050 });
    expect(hasOpenPosition('EURUSD')).toBe(false);
  });

  it('computes equity and free margin from balance, credit and floating; swap stays out', () => {
    setRevaluationBase(account, [position({ contract_size: undefined, current_price: 1.1, open_price: 1.1, pnl: -20.5, swap: -3 })]);
    expect(revalue({}).account).toMatchObject({ floating_pnl: -20.5, equity: 1029.5, free_margin: 929.5 });
  });

  it('never changes the base: each revaluation starts from the server figures', () => {
    const p = position({});
    setRevaluationBase(account, [p]);
    revalue({ EURUSD: quote('EURUSD', 1.2, 1.2) });
    expect(p).toMatchObject({ current_price: 1.1, pnl: 0 });
    expect(revalue({}).positions[0]).toBe(p);
  });

  it('hands on the same copy while the quote is the same object, a new one when it changes', () => {
    setRevaluationBase(account, [position({ id: 'e' }), position({ id: 'g', symbol: 'GBPUSD', open_price: 1.3 })]);
    const eur = quote('EURUSD', 1.101, 1.1011);
    const first = revalue({ EURUSD: eur, GBPUSD: quote('GBPUSD', 1.3, 1.3) });
    const second = revalue({ EURUSD: eur, GBPUSD: quote('GBPUSD', 1.301, 1.301) });
    expect(second.positions[0]).toBe(first.positions[0]);
    expect(second.positions[1]).not.toBe(first.positions[1]);
    expect(second.positions[1].pnl).toBe(100);
    expect(second.positions).not.toBe(first.positions);
  });

  it('gives no account without a base account, and knows which symbols have open positions', () => {
    setRevaluationBase(null, [position({ symbol: 'XAUUSD' })]);
    expect(revalue({}).account).toBeNull();
    expect(hasOpenPosition('XAUUSD')).toBe(true);
    resetRevaluationBase();
    expect(hasOpenPosition('XAUUSD')).toBe(false);
    expect(revalue({})).toEqual({ account: null, positions: [] });
  });
});

describe('open and pending', () => {
  it('revalues an "OPEN_PARTIAL" position into equity and passes a "PENDING_BUY_LIMIT" order', () => {
    const partial = position({ id: 'part', status: 'OPEN_PARTIAL', pnl: 30 });
    const pending = position({ id: 'lim', status: 'PENDING_BUY_LIMIT', type: 'LIMIT', pnl: 99 });
    setRevaluationBase(account, [partial, pending]);
    const { account: a, positions } = revalue({ EURUSD: quote('EURUSD', 1.1005, 1.1007) });
    expect(positions[0].pnl).toBe(50);
    expect(positions[1]).toBe(pending);
    expect(a).toMatchObject({ floating_pnl: 50, equity: 1100 });
    expect(hasOpenPosition('EURUSD')).toBe(true);
  });
});

describe('positions whose symbol names a built-in of every object', () => {
  it.each(['constructor', '__proto__', 'toString', 'hasOwnProperty', 'valueOf'])(
    'keep the server figures for %s, and equity stays finite',
    (symbol) => {
      setRevaluationBase(account, [position({ id: 'odd', symbol, pnl: 12.5 }), position({ id: 'eu' })]);
      const ticks: Record<string, Tick> = { EURUSD: quote('EURUSD', 1.1010, 1.1012) };
      const { account: revalued, positions } = revalue(ticks);
      expect(positions[0]).toMatchObject({ symbol, pnl: 12.5, current_price: 1.1 });
      expect(positions[1].pnl).toBe(100);
      expect(revalued?.floating_pnl).toBe(112.5);
      expect(revalued?.equity).toBe(1162.5);
      expect(Number.isFinite(revalued?.free_margin)).toBe(true);
    },
  );
});

describe('a tick of one symbol', () => {
  it("reads no position of another symbol and hands the others' copies on as they were", () => {
    let reads = 0;
    const watched = (over: Partial<Position>): Position =>
      new Proxy(position(over), {
        get(target, key, receiver) {
          reads++;
          return Reflect.get(target, key, receiver) as unknown;
        },
      });
    const euros = Array.from({ length: 500 }, (_, i) => watched({ id: `e${i}`, open_price: 1.1 + i / 1e5 }));
    setRevaluationBase(account, [...euros, position({ id: 'g', symbol: 'GBPUSD', open_price: 1.3 }), position({ id: 'o', status: 'PENDING' })]);
    const eur = quote('EURUSD', 1.101, 1.1011);
    const first = revalue({ EURUSD: eur, GBPUSD: quote('GBPUSD', 1.3, 1.3002) });
    reads = 0;
    const second = revalue({ EURUSD: eur, GBPUSD: quote('GBPUSD', 1.3011, 1.3013) });
    expect(reads).toBe(0);
    expect(second.positions.slice(0, 500).every((p, i) => p === first.positions[i])).toBe(true);
    expect(second.positions[500].pnl).toBe(110);
    expect(second.positions).not.toBe(first.positions);
    expect(first.positions[500].pnl).toBe(0);
  });

  it('hands on the last result while no quote changed', () => {
    setRevaluationBase(account, [position({})]);
    const ticks = { EURUSD: quote('EURUSD', 1.101, 1.1011) };
    const first = revalue(ticks);
    expect(revalue({ ...ticks })).toBe(first);
  });
});

describe('revaluation tick after tick', () => {
  // Profits that binary fractions cannot hold (0.1 + 0.2 is not 0.3, 2.675 lies below its half): the totals
  // after any run of ticks are those of a fresh revaluation at the same quotes, with nothing carried over.
  const base = [
    position({ id: 'a', lots: 0.01, open_price: 1.1 }),
    position({ id: 'b', symbol: 'GBPUSD', lots: 0.02, open_price: 1.3 }),
    position({ id: 'c', symbol: 'USDJPY', side: 'SELL', lots: 0.03, open_price: 150, contract_size: 1000 }),
    position({ id: 'd', lots: 0.1, open_price: 1.09995 }),
    position({ id: 'e', symbol: 'XAUUSD', lots: 0.01, open_price: 2000, contract_size: 100, pnl: 2.675 }),
    position({ id: 'f', symbol: 'GBPUSD', side: 'SELL', lots: 0.07, open_price: 1.30005 }),
  ];
  const runs: [string, Tick[]][] = [
    ['one symbol back and forth', [quote('EURUSD', 1.1001, 1.1002), quote('EURUSD', 1.1002, 1.1003), quote('EURUSD', 1.1001, 1.1002)]],
    [
      'three symbols in turn',
      [quote('EURUSD', 1.1001, 1.1002), quote('GBPUSD', 1.3001, 1.3002), quote('USDJPY', 149.99, 150.01), quote('EURUSD', 1.10005, 1.1001)],
    ],
    [
      'many ticks that end where they began',
      Array.from({ length: 200 }, (_, i) => quote(['EURUSD', 'GBPUSD', 'USDJPY'][i % 3], [1.10015, 1.30025, 149.97][i % 3] + (i % 7) / 1e4, [1.1003, 1.3004, 149.99][i % 3] + (i % 7) / 1e4)).concat([
        quote('EURUSD', 1.1001, 1.1002),
        quote('GBPUSD', 1.3001, 1.3002),
        quote('USDJPY', 149.99, 150.01),
      ]),
    ],
  ];
  it.each(runs)('gives the figures of a fresh revaluation: %s', (_name, quotes) => {
    setRevaluationBase(account, base);
    const ticks: Record<string, Tick> = { XAUUSD: quote('XAUUSD', 2000.02675, 2000.3) };
    revalue(ticks);
    let latest = revalue(ticks);
    for (const q of quotes) {
      ticks[q.symbol] = q;
      latest = revalue({ ...ticks });
    }
    setRevaluationBase(account, base);
    const fresh = revalue({ ...ticks });
    expect(latest.positions).toEqual(fresh.positions);
    expect(latest.account).toEqual(fresh.account);
    expect(Object.is(latest.account?.floating_pnl, fresh.account?.floating_pnl)).toBe(true);
  });
});

describe('the positions by symbol', () => {
  const eur = position({ id: 'e1' });
  const gbp = position({ id: 'g1', symbol: 'GBPUSD', open_price: 1.3 });
  const lowerEur = position({ id: 'e2', symbol: 'eurusd', side: 'SELL' });
  const order = position({ id: 'o1', symbol: 'USDJPY', status: 'PENDING', type: 'LIMIT', open_price: 150 });

  const bySymbol = (revalued: Revalued) => positionIndex(revalued.positions).bySymbol;

  it('holds every position and order under its upper-case symbol, in the order of the list', () => {
    setRevaluationBase(account, [eur, gbp, lowerEur, order]);
    const revalued = revalue({});
    const { positions } = revalued;
    expect(bySymbol(revalued)).toEqual(new Map([['EURUSD', [positions[0], positions[2]]], ['GBPUSD', [positions[1]]], ['USDJPY', [order]]]));
  });

  it("replaces the list of the symbol that ticked, in a new index, and hands the others' lists on", () => {
    setRevaluationBase(account, [eur, gbp, lowerEur, order]);
    const ticks = { EURUSD: quote('EURUSD', 1.1, 1.1001), GBPUSD: quote('GBPUSD', 1.3, 1.3001) };
    const first = revalue(ticks);
    const second = revalue({ ...ticks, GBPUSD: quote('GBPUSD', 1.3002, 1.3003) });
    expect(bySymbol(second)).not.toBe(bySymbol(first));
    expect(positionsOf(second.positions, 'EURUSD')).toBe(positionsOf(first.positions, 'EURUSD'));
    expect(positionsOf(second.positions, 'USDJPY')).toBe(positionsOf(first.positions, 'USDJPY'));
    expect(positionsOf(second.positions, 'GBPUSD')).toEqual([second.positions[1]]);
    expect(positionsOf(second.positions, 'GBPUSD')[0].pnl).toBe(20);
    expect(positionsOf(first.positions, 'GBPUSD')[0].pnl).toBe(0);
  });

  it('makes every list anew for a new base', () => {
    setRevaluationBase(account, [eur, order]);
    const first = revalue({});
    setRevaluationBase(account, [{ ...eur }, order]);
    const second = revalue({});
    expect(positionsOf(second.positions, 'EURUSD')).not.toBe(positionsOf(first.positions, 'EURUSD'));
    expect(positionsOf(second.positions, 'USDJPY')).not.toBe(positionsOf(first.positions, 'USDJPY'));
  });

  it.each(['__proto__', 'constructor', 'toString'])('keeps a symbol %s as an entry of its own', (symbol) => {
    setRevaluationBase(account, [position({ id: 'odd', symbol }), eur]);
    const revalued = revalue({ EURUSD: quote('EURUSD', 1.1, 1.1) });
    expect([...bySymbol(revalued).keys()]).toEqual([symbol.toUpperCase(), 'EURUSD']);
    expect(positionsOf(revalued.positions, symbol)).toEqual([revalued.positions[0]]);
  });
});

describe('the ids of the positions', () => {
  const ids = (...list: string[]) => list.map((id) => position({ id }));

  it.each([
    ['the same ids in another order', ['b', 'a', 'c'], true],
    ['the same ids with new figures', ['a', 'b', 'c'], true],
    ['one closed and another opened', ['a', 'b', 'd'], false],
    ['one more', ['a', 'b', 'c', 'd'], false],
    ['one fewer', ['a', 'b'], false],
  ])('are the same list after a poll with %s: %s', (_name, next, isSame) => {
    setRevaluationBase(account, ids('c', 'a', 'b'));
    const first = positionIdsOf(revalue({}).positions);
    expect(first).toEqual(['a', 'b', 'c']);
    setRevaluationBase(account, ids(...next));
    const second = positionIdsOf(revalue({}).positions);
    expect(second === first).toBe(isSame);
    expect(second).toEqual([...next].sort());
  });

  it('stay the same list from tick to tick', () => {
    setRevaluationBase(account, ids('a', 'b'));
    const first = positionIdsOf(revalue({ EURUSD: quote('EURUSD', 1.1, 1.1) }).positions);
    expect(positionIdsOf(revalue({ EURUSD: quote('EURUSD', 1.2, 1.2) }).positions)).toBe(first);
  });
});

describe('the server record at a place of the list', () => {
  const eur = position({ id: 'e' });
  const gbp = position({ id: 'g', symbol: 'GBPUSD', open_price: 1.3 });

  it('is the record a tick copied, at every place of every list revalued from the base', () => {
    setRevaluationBase(account, [eur, gbp]);
    const first = revalue({ EURUSD: quote('EURUSD', 1.101, 1.1011) }).positions;
    const second = revalue({ EURUSD: quote('EURUSD', 1.102, 1.1021), GBPUSD: quote('GBPUSD', 1.3, 1.3) }).positions;
    expect(second[0]).not.toBe(eur);
    expect([serverRecordAt(first, 0), serverRecordAt(second, 0), serverRecordAt(second, 1), serverRecordAt(second, 2)]).toEqual([eur, eur, gbp, undefined]);
    expect(serverRecordAt(second, 0)).toBe(eur);
  });

  it("is the list's own record for a list the revaluation did not make from the current base", () => {
    setRevaluationBase(account, [eur]);
    const old = revalue({ EURUSD: quote('EURUSD', 1.101, 1.1011) }).positions;
    const fresh = { ...eur, sl: 1.09 };
    setRevaluationBase(account, [fresh]);
    expect(serverRecordAt(old, 0)).toBe(old[0]);
    const own = [gbp];
    expect(serverRecordAt(own, 0)).toBe(gbp);
    expect(serverRecordAt(revalue({}).positions, 0)).toBe(fresh);
  });
});
