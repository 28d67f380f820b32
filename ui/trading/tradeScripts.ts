// The built-in trade scripts: which positions and orders each one acts on, and the run that closes or cancels
// them strictly one after another. "Open" is decided by the same predicate as the Trade tab's, so a script never
// counts a row differently from the table the user sees.

import type { PositionWithGaps } from '../session/types';
import { isOpenPosition, shortId } from './records';

export interface TradeScript {
  id: string;
  name: string;
  about: string;
}

export const TRADE_SCRIPTS: readonly TradeScript[] = [
  { id: 'close_all', name: 'Close All Positions', about: 'Closes every open position at market.' },
  { id: 'close_profit', name: 'Close Profitable Positions', about: 'Closes open positions that are in profit.' },
  { id: 'close_loss', name: 'Close Losing Positions', about: 'Closes open positions that are at a loss.' },
  { id: 'close_buy', name: 'Close Buy Positions', about: 'Closes all open buy positions.' },
  { id: 'close_sell', name: 'Close Sell Positions', about: 'Closes all open sell positions.' },
  { id: 'close_symbol', name: 'Close Chart Symbol Positions', about: 'Closes open positions on the symbol of the active chart.' },
  { id: 'delete_pending', name: 'Delete Pending Orders', about: 'Deletes all pending orders (limit / stop).' },
  { id: 'close_everything', name: 'Close All & Delete Pending', about: 'Closes every position and deletes every pending order.' },
];

/** Which rows a script takes, given the chart symbol in upper case. */
const TARGET_RULES: Readonly<Record<string, (p: PositionWithGaps, symbol: string) => boolean>> = {
  close_all: (p) => isOpenPosition(p),
  // A profit that could not be read is neither.
  close_profit: (p) => isOpenPosition(p) && p.pnl !== undefined && p.pnl > 0,
  close_loss: (p) => isOpenPosition(p) && p.pnl !== undefined && p.pnl < 0,
  close_buy: (p) => isOpenPosition(p) && p.side === 'BUY',
  close_sell: (p) => isOpenPosition(p) && p.side === 'SELL',
  close_symbol: (p, symbol) => isOpenPosition(p) && p.symbol.toUpperCase() === symbol,
  delete_pending: (p) => !isOpenPosition(p),
  close_everything: () => true,
};

/** The script of an id, or undefined for an id the table lacks. */
export function findTradeScript(id: string): TradeScript | undefined {
  return TRADE_SCRIPTS.find((s) => s.id === id);
}

/** The rows the script acts on, in the list's order; an unknown script acts on nothing. */
export function selectScriptTargets(id: string, symbol: string, positions: readonly PositionWithGaps[]): PositionWithGaps[] {
  const rule = Object.hasOwn(TARGET_RULES, id) ? TARGET_RULES[id] : undefined;
  if (!rule) return [];
  const chartSymbol = symbol.toUpperCase();
  return positions.filter((p) => rule(p, chartSymbol));
}

/** "3 position(s)/order(s) will be affected.", "2 order(s) will be affected." or "Nothing to do right now.". */
export function targetCountText(id: string, count: number): string {
  if (count === 0) return 'Nothing to do right now.';
  return `${count} ${id === 'delete_pending' ? 'order(s)' : 'position(s)/order(s)'} will be affected.`;
}

export const scriptLoadedLine = (name: string) => `script "${name}" loaded successfully`;

export const scriptTargetFailedLine = (name: string, target: PositionWithGaps, message: string) =>
  `script "${name}": ${shortId(target.id)} ${target.symbol} failed: ${message}`;

export function scriptRemovedLine(name: string, done: number, failed: number): string {
  return `script "${name}" removed — ${done} done${failed > 0 ? `, ${failed} failed` : ''}`;
}

/** What a run needs from the outside world; the dialog hands in the real requests, tests hand in fakes. */
export interface TradeScriptRunner {
  close: (target: PositionWithGaps) => Promise<unknown>;
  cancel: (target: PositionWithGaps) => Promise<unknown>;
  journal: (line: string) => void;
  errorText: (error: unknown) => string;
}

/**
 * Closes the open targets and cancels the others, each request finished before the next starts, so the server
 * sees them in the store's order. A failure is counted and journaled and the run goes on.
 */
export async function runTradeScript(
  script: TradeScript,
  targets: readonly PositionWithGaps[],
  runner: TradeScriptRunner,
): Promise<{ done: number; failed: number }> {
  runner.journal(scriptLoadedLine(script.name));
  let done = 0;
  let failed = 0;
  for (const target of targets) {
    try {
      if (isOpenPosition(target)) await runner.close(target);
      else await runner.cancel(target);
      done += 1;
    } catch (error) {
      failed += 1;
      runner.journal(scriptTargetFailedLine(script.name, target, runner.errorText(error)));
    }
  }
  runner.journal(scriptRemovedLine(script.name, done, failed));
  return { done, failed };
}
