// The Trade tab's requests: close or cancel a row, set a position's trailing stop. Each writes its outcome to
// the journal and, on success, fetches the account again so the tables show the server's state.

import { api } from '../session/api';
import { errorText } from '../session/errorText';
import { refreshAccount } from '../session/marketData';
import { addJournal, getState } from '../session/store';
import type { PositionWithGaps } from '../session/types';
import { isPendingOrder } from './records';
import { closeJournalLine, trailingJournalLine } from './tradeRows';

function failureText(error: unknown): string {
  return `failed: ${errorText(error)}`;
}

/**
 * The row's position as the store holds it now, revalued by the latest tick; the row itself when it is gone (or
 * when its figures could not be read).
 */
export function latestOf(row: PositionWithGaps): PositionWithGaps {
  return getState().positions.find((p) => p.id === row.id) ?? row;
}

/**
 * The price a close is sent with: the position's latest revalued price in the store at the moment of the click,
 * else the row's own; none when it could not be read. The server closes at its own price and uses this one only to
 * spot a stale view (requote).
 */
export function closingPrice(row: PositionWithGaps): number | undefined {
  return latestOf(row).current_price;
}

/** Cancels a pending order or closes any other row in full. Never rejects: failures go to the journal. */
export async function closeOrCancel(row: PositionWithGaps): Promise<void> {
  const action = isPendingOrder(row) ? 'cancel' : 'close';
  try {
    if (action === 'cancel') await api.cancel(row.id);
    else await api.close(row.id, undefined, closingPrice(row));
  } catch (error) {
    addJournal(failureText(error));
    return;
  }
  addJournal(closeJournalLine(action, row));
  await refreshAccount();
}

/** Sets (or with 0 removes) a position's trailing stop. Never rejects: failures go to the journal. */
export async function setTrailingStop(row: PositionWithGaps, level: number): Promise<void> {
  try {
    await api.setTrailing(row.id, level);
  } catch (error) {
    addJournal(failureText(error));
    return;
  }
  addJournal(trailingJournalLine(level, row));
  await refreshAccount();
}
