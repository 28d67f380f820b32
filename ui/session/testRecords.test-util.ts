// Small server records for tests: a complete record with the members a case changes.
import { revalue, setRevaluationBase } from './revaluation';
import type { Bot, Position, StoreState } from './types';

/** A running 0.1-lot expert "Breakout" on EURUSD H1. */
export const botRecord = (b: Partial<Bot> = {}): Bot => ({
  id: 'b1',
  script: 'Breakout',
  symbol: 'EURUSD',
  tf: 'H1',
  lots: 0.1,
  account_no: '10001',
  active: true,
  trades: 0,
  in_position: false,
  last_error: '',
  last_log: 'started',
  ...b,
});

/**
 * What the store holds of these positions and orders as the server sent them: the list as the revaluation makes
 * it (and indexes it) with no quote to move them (it becomes the revaluation's base).
 */
export function storedPositions(list: Position[]): Pick<StoreState, 'positions'> {
  setRevaluationBase(null, list);
  return { positions: revalue({}).positions };
}
