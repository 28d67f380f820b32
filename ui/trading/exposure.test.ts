import * as v from 'valibot';
import { describe, expect, it } from 'vitest';
import { withLastGood } from '../session/lastGoodPositions';
import { REPLY_SCHEMAS } from '../session/replies';
import { positionIndex } from '../session/positionIndex';
import { revalue, setRevaluationBase } from '../session/revaluation';
import { exposureRows, exposureRowsBySymbol, exposureTotal, netLotsClass, netLotsText } from './exposure';
import { totalsIncomplete } from './records';
import { positionRecord as position } from './testRecords';

describe('exposureRows', () => {
  it('sums buys and sells of a symbol with lot-weighted averages', () => {
    const rows = exposureRows([
      position({ lots: 0.1, open_price: 1.1, pnl: 5 }),
      position({ lots: 0.3, open_price: 1.104, pnl: -2.5, swap: -1.2 }),
      position({ side: 'SELL', lots: 0.2, open_price: 1.105, pnl: 3 }),
    ]);
    expect(rows).toHaveLength(1);
    const [row] = rows;
    expect(row).toMatchObject({ symbol: 'EURUSD', count: 3, net: 0.2, profit: 4.3 });
    expect([row.buyLots.toFixed(2), row.avgBuy?.toFixed(5), row.sellLots.toFixed(2), row.avgSell?.toFixed(5)]).toEqual([
      '0.40',
      '1.10300',
      '0.20',
      '1.10500',
    ]);
    expect(netLotsText(row.net)).toBe('+0.20');
  });

  it('merges symbols that differ in case, sorts by symbol and leaves pending orders out', () => {
    const rows = exposureRows([
      position({ symbol: 'usdjpy', side: 'SELL', lots: 0.3, open_price: 150 }),
      position({ symbol: 'eurusd' }),
      position({ symbol: 'EURUSD' }),
      position({ symbol: 'GBPUSD', status: 'PENDING' }),
    ]);
    expect(rows.map((r) => [r.symbol, r.count])).toEqual([
      ['EURUSD', 2],
      ['USDJPY', 1],
    ]);
    expect(rows[1]).toMatchObject({ buyLots: 0, avgBuy: null, net: -0.3 });
    expect([netLotsText(rows[1].net), netLotsClass(rows[1].net)]).toEqual(['-0.30', 'down']);
  });

  it('gives a flat net without sign or class when the lots cancel out, binary remainders included', () => {
    const [row] = exposureRows([
      position({ lots: 0.3 }),
      position({ side: 'SELL', lots: 0.1 }),
      position({ side: 'SELL', lots: 0.2 }),
    ]);
    expect(row.net).toBe(0);
    expect([netLotsText(row.net), netLotsClass(row.net)]).toEqual(['0.00', undefined]);
  });

  it('includes swap in the profit and in the total', () => {
    const rows = exposureRows([position({ pnl: -12.5, swap: -1.2 }), position({ symbol: 'GBPUSD', pnl: 10 })]);
    expect(rows.map((r) => r.profit)).toEqual([-13.7, 10]);
    expect(exposureTotal(rows)).toBe(-3.7);
  });

  it('counts a record whose figures cannot be read in no row, and its total says it is incomplete', () => {
    // As the endpoint table reads a position that names only its id and status, never seen whole before.
    const read = withLastGood(v.parse(REPLY_SCHEMAS.positions, [{ id: 'x', status: 'OPEN' }]), []);
    expect(exposureRows(read.positions)).toEqual([]);
    expect(totalsIncomplete(read.unreadable)).toBe(true);
  });

  it('has no rows with only pending orders', () => {
    expect(exposureRows([position({ status: 'PENDING' })])).toEqual([]);
  });
});

describe('exposureRowsBySymbol', () => {
  const positions = [
    position({ symbol: 'usdjpy', side: 'SELL', lots: 0.3, open_price: 150, pnl: -2.675, swap: 1.005 }),
    position({ symbol: 'eurusd', pnl: 0.1 }),
    position({ symbol: 'EURUSD', side: 'SELL', lots: 0.2, open_price: 1.105, pnl: 0.2, swap: -0.3 }),
    position({ symbol: 'GBPUSD', status: 'PENDING' }),
    position({ symbol: 'XAUUSD', lots: 0.01, open_price: 2000, pnl: 2.675, contract_size: 100 }),
  ];

  it('gives the rows of all the positions, sorted by symbol, from their lists by symbol', () => {
    setRevaluationBase(null, positions);
    const rows = exposureRowsBySymbol(positionIndex(revalue({}).positions).bySymbol);
    expect(rows).toEqual(exposureRows(positions));
    expect(rows.map((r) => r.symbol)).toEqual(['EURUSD', 'USDJPY', 'XAUUSD']);
  });

  it('hands on the rows of the symbols whose lists are the same', () => {
    setRevaluationBase(null, positions);
    const ticks = { XAUUSD: { symbol: 'XAUUSD', bid: 2000.5, ask: 2000.7, timestamp: 1 } };
    const rowsAt = (quotes: typeof ticks) => exposureRowsBySymbol(positionIndex(revalue(quotes).positions).bySymbol);
    const first = rowsAt(ticks);
    const second = rowsAt({ XAUUSD: { ...ticks.XAUUSD, bid: 2001 } });
    expect(second.slice(0, 2)).toEqual(first.slice(0, 2));
    expect(second[0]).toBe(first[0]);
    expect(second[1]).toBe(first[1]);
    expect(second[2]).not.toBe(first[2]);
    expect(second[2].profit).not.toBe(first[2].profit);
  });
});
