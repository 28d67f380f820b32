// Small server records for the trading tests: a complete record with the members a case changes.

import type { Account, Position } from '../session/types';

/** An open 0.1-lot EURUSD buy, opened at 09:05 UTC on 7 March 2024. */
export const positionRecord = (p: Partial<Position> = {}): Position => ({
  id: 'a1b2c3d4-e5f6',
  symbol: 'EURUSD',
  side: 'BUY',
  type: 'MARKET',
  status: 'OPEN',
  lots: 0.1,
  open_price: 1.1,
  open_time: '2024-03-07T09:05:00Z',
  current_price: 1.10123,
  sl: 0,
  tp: 0,
  swap: 0,
  pnl: 0,
  ...p,
});

/** A 10 000 USD account without positions. */
export const accountRecord = (a: Partial<Account> = {}): Account => ({
  balance: 10000,
  credit: 0,
  equity: 10000,
  used_margin: 0,
  free_margin: 10000,
  floating_pnl: 0,
  currency: 'USD',
  ...a,
});
