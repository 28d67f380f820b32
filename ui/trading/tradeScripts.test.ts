import { describe, expect, it } from 'vitest';
import type { PositionWithGaps } from '../session/types';
import { isOpenPosition } from './records';
import { positionRecord } from './testRecords';
import { TRADE_SCRIPTS, runTradeScript, selectScriptTargets, targetCountText } from './tradeScripts';

const win = positionRecord({ id: 'win', side: 'BUY', symbol: 'eurusd', pnl: 12.5 });
const flat = positionRecord({ id: 'flat', side: 'SELL', symbol: 'GBPUSD', pnl: 0 });
const loss = positionRecord({ id: 'loss', side: 'SELL', symbol: 'EURUSD', pnl: -3, status: 'OPEN_PARTIAL' });
const limit = positionRecord({ id: 'lim', side: 'BUY', symbol: 'EURUSD', type: 'LIMIT', status: 'PENDING', pnl: 0 });
const odd = positionRecord({ id: 'odd', side: 'BUY', symbol: 'EURUSD', status: undefined as unknown as string, pnl: 5 });
// An open position whose profit and volume could not be read: closed with the others, neither a win nor a loss.
const unread: PositionWithGaps = { ...positionRecord({ id: 'unread', side: 'BUY', symbol: 'EURUSD' }), lots: undefined, pnl: undefined };
const list = [win, flat, loss, limit, odd, unread];

describe('selectScriptTargets', () => {
  it.each<[string, string[]]>([
    ['close_all', ['win', 'flat', 'loss', 'unread']],
    ['close_profit', ['win']],
    ['close_loss', ['loss']],
    ['close_buy', ['win', 'unread']],
    ['close_sell', ['flat', 'loss']],
    ['close_symbol', ['win', 'loss', 'unread']],
    // Every row that is not open counts as pending, also one without a status.
    ['delete_pending', ['lim', 'odd']],
    ['close_everything', ['win', 'flat', 'loss', 'lim', 'odd', 'unread']],
    ['no_such_script', []],
  ])('%s takes %j in the store order', (id, ids) => {
    expect(selectScriptTargets(id, 'EURUSD', list).map((p) => p.id)).toEqual(ids);
  });

  it('covers every script of the table', () => {
    for (const s of TRADE_SCRIPTS) expect(selectScriptTargets(s.id, 'EURUSD', list).length).toBeGreaterThan(0);
  });

  it('splits rows exactly as the Trade tab decides "open"', () => {
    const open = selectScriptTargets('close_all', 'X', list);
    const pending = selectScriptTargets('delete_pending', 'X', list);
    expect(open.every(isOpenPosition)).toBe(true);
    expect(pending.some(isOpenPosition)).toBe(false);
    expect(open.length + pending.length).toBe(list.length);
  });
});

describe('targetCountText', () => {
  it.each([
    ['close_all', 3, '3 position(s)/order(s) will be affected.'],
    ['delete_pending', 2, '2 order(s) will be affected.'],
    ['close_everything', 0, 'Nothing to do right now.'],
  ])('%s with %i targets', (id, n, text) => expect(targetCountText(id, n)).toBe(text));
});

describe('runTradeScript', () => {
  const script = TRADE_SCRIPTS.find((s) => s.id === 'close_everything')!;

  it('sends one request at a time in order, goes on after a failure and journals the run', async () => {
    const events: string[] = [];
    let inFlight = 0;
    const request = (kind: string) => async (p: PositionWithGaps) => {
      inFlight += 1;
      expect(inFlight).toBe(1);
      events.push(`${kind} ${p.id}`);
      await new Promise((r) => setTimeout(r, 1));
      inFlight -= 1;
      if (p.id === 'flat') throw new Error('Market closed');
    };
    const result = await runTradeScript(script, [win, flat, limit], {
      close: request('close'),
      cancel: request('cancel'),
      journal: (line) => events.push(line),
      errorText: (e) => (e as Error).message,
    });
    expect(result).toEqual({ done: 2, failed: 1 });
    expect(events).toEqual([
      'script "Close All & Delete Pending" loaded successfully',
      'close win',
      'close flat',
      'script "Close All & Delete Pending": #flat GBPUSD failed: Market closed',
      'cancel lim',
      'script "Close All & Delete Pending" removed — 2 done, 1 failed',
    ]);
  });

  it('writes no failed count when all succeed', async () => {
    const lines: string[] = [];
    const ok = async () => undefined;
    await runTradeScript(script, [win], { close: ok, cancel: ok, journal: (l) => lines.push(l), errorText: String });
    expect(lines.at(-1)).toBe('script "Close All & Delete Pending" removed — 1 done');
  });
});
