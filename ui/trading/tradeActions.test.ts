import { beforeEach, describe, expect, it, vi } from 'vitest';

const { close, cancel, setTrailing, refreshAccount } = vi.hoisted(() => ({
  close: vi.fn(),
  cancel: vi.fn(),
  setTrailing: vi.fn(),
  refreshAccount: vi.fn(),
}));
vi.mock('../session/api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../session/api')>()),
  api: { close, cancel, setTrailing },
}));
vi.mock('../session/marketData', () => ({ refreshAccount }));

import { ApiError } from '../session/api';
import { getState, setState } from '../session/store';
import { closeOrCancel, setTrailingStop } from './tradeActions';
import { positionRecord as position } from './testRecords';

/** The messages of the journal, newest first, without their time. */
const journal = () => getState().journal.map((line) => line.replace(/^.*? {2}/, ''));

beforeEach(() => {
  vi.resetAllMocks();
  refreshAccount.mockResolvedValue(undefined);
  setState({ journal: [], positions: [] });
});

describe('closeOrCancel', () => {
  it('closes an open position at the latest price the store holds for it, then refreshes', async () => {
    const row = position({ current_price: 1.1012 });
    setState({ positions: [position({ id: 'other', current_price: 9 }), position({ current_price: 1.1019 })] });
    close.mockResolvedValue({});
    await closeOrCancel(row);
    expect(close).toHaveBeenCalledWith('a1b2c3d4-e5f6', undefined, 1.1019);
    expect(cancel).not.toHaveBeenCalled();
    expect(journal()).toEqual(['close #a1b2c3d4 buy 0.1 EURUSD']);
    expect(refreshAccount).toHaveBeenCalledTimes(1);
  });

  it('falls back to the row price when the store no longer holds the position', async () => {
    close.mockResolvedValue({});
    await closeOrCancel(position({ current_price: 1.1012 }));
    expect(close).toHaveBeenCalledWith('a1b2c3d4-e5f6', undefined, 1.1012);
  });

  it('closes a position whose figures could not be read without a price, the server taking its own', async () => {
    close.mockResolvedValue({});
    await closeOrCancel({ ...position(), lots: undefined, current_price: undefined });
    expect(close).toHaveBeenCalledWith('a1b2c3d4-e5f6', undefined, undefined);
    expect(journal()).toEqual(['close #a1b2c3d4 buy EURUSD']);
  });

  it('cancels a pending order', async () => {
    cancel.mockResolvedValue({});
    await closeOrCancel(position({ status: 'PENDING', side: 'SELL', lots: 2.5, type: 'LIMIT' }));
    expect(cancel).toHaveBeenCalledWith('a1b2c3d4-e5f6');
    expect(close).not.toHaveBeenCalled();
    expect(journal()).toEqual(['cancel #a1b2c3d4 sell 2.5 EURUSD']);
  });

  it.each([
    [new ApiError('Requote: EURUSD is now 1.10210', 409), 'failed: Requote: EURUSD is now 1.10210'],
    [new ApiError('No connection to the trading server.'), 'failed: No connection to the trading server.'],
    ['odd', 'failed: odd'],
  ])('writes a failure (%s) to the journal without refreshing and without rejecting', async (error, line) => {
    close.mockRejectedValue(error);
    await expect(closeOrCancel(position({}))).resolves.toBeUndefined();
    expect(journal()).toEqual([line]);
    expect(refreshAccount).not.toHaveBeenCalled();
  });
});

describe('setTrailingStop', () => {
  it.each([
    [50, 'trailing stop 50 points for #a1b2c3d4 EURUSD'],
    [0, 'trailing stop off for #a1b2c3d4 EURUSD'],
  ])('sets level %d and notes it', async (level, line) => {
    setTrailing.mockResolvedValue({});
    await setTrailingStop(position({}), level);
    expect(setTrailing).toHaveBeenCalledWith('a1b2c3d4-e5f6', level);
    expect(journal()).toEqual([line]);
    expect(refreshAccount).toHaveBeenCalledTimes(1);
  });

  it('writes a refusal to the journal', async () => {
    setTrailing.mockRejectedValue(new ApiError('This login is read-only', 403));
    await setTrailingStop(position({}), 50);
    expect(journal()).toEqual(['failed: This login is read-only']);
    expect(refreshAccount).not.toHaveBeenCalled();
  });
});
