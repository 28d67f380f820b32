import * as v from 'valibot';
import { afterAll, describe, expect, it } from 'vitest';
import type { HistoryDeal } from '../session/types';
import { REPLY_SCHEMAS } from '../session/replies';
import { historyRow } from './historyRows';

const previousZone = process.env.TZ;
process.env.TZ = 'Asia/Kolkata';
afterAll(() => {
  process.env.TZ = previousZone;
});

const deal = (d: Partial<HistoryDeal>): HistoryDeal => ({
  id: 'd1e2f3a4-b5c6',
  symbol: 'USDJPY',
  side: 'SELL',
  lots: 0.5,
  open_time: '2024-03-07 09:05:00+00',
  close_time: '2024-03-07T18:45:30.250+05:30',
  open_price: 150.123,
  close_price: 149.9,
  sl: 151,
  tp: 0,
  commission: -3.5,
  swap: -0.004,
  pnl: 74.35,
  comment: 'Auto closed by SL',
  ...d,
});

describe('historyRow', () => {
  it('shows a deal with local times, prices to digits and its tags', () => {
    expect(historyRow(deal({}), 3)).toEqual({
      openTime: '2024.03.07 14:35:00',
      ticket: 'D1E2F3A4',
      type: 'sell',
      typeClass: 'sell',
      volume: '0.50',
      symbol: 'usdjpy',
      openPrice: '150.123',
      sl: '151.000',
      tp: '',
      closeTime: '2024.03.07 18:45:30',
      closePrice: '149.900',
      commission: '-3.50',
      swap: '-0.00',
      profit: '74.35',
      profitClass: 'buy',
      comment: '[sl]',
    });
  });

  it('shows 0 for a missing close price and leaves out a deal whose figures cannot be read, rather than show 0', () => {
    // As the endpoint table reads the server's deals.
    const deals = v.parse(REPLY_SCHEMAS.history, [{ ...deal({}), close_price: null }, { id: 'x' }, { ...deal({}), lots: 'abc' }]);
    expect(deals).toHaveLength(1);
    expect(historyRow(deals[0], 5).closePrice).toBe('0.00000');
  });

  it.each([
    [-2.675, '-2.67', 'sell'],
    [1.005, '1.00', 'buy'],
    [-0, '0.00', 'buy'],
  ])('profit %d shows %j in class %s', (pnl, text, cls) => {
    const row = historyRow(deal({ pnl }), 3);
    expect([row.profit, row.profitClass]).toEqual([text, cls]);
  });
});

