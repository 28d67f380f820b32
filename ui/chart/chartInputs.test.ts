import { describe, expect, it } from 'vitest';
import type { Position } from '../session/types';
import { chartTimeframe, samePositionsBesides } from './chartInputs';

describe('chart inputs', () => {
  it.each([
    ['H4', 'H4'],
    ['MN', 'MN'],
    ['h4', 'M15'],
    ['M2', 'M15'],
    [undefined, 'M15'],
    [42, 'M15'],
  ])('timeframe %j reads as %s', (tf, expected) => expect(chartTimeframe(tf)).toBe(expected));

  describe('positions alike but for the fields a tick moves', () => {
    const same = samePositionsBesides(['current_price', 'pnl']);
    const record = {
      id: 'p1', symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status: 'OPEN', lots: 0.1, open_price: 1.1,
      open_time: '2026.01.05 10:00:00', current_price: 1.1012, sl: 1.09, tp: 1.12, swap: 0, pnl: 12, contract_size: 100000,
    } as Position;
    it.each([
      ['a revalued copy: new price and profit', [{ ...record, current_price: 1.1, pnl: 0 }], true],
      ["a poll's fresh record of the same position", [{ ...record }], true],
      ['a moved stop loss', [{ ...record, sl: 1.095 }], false],
      ['other lots', [{ ...record, lots: 0.2 }], false],
      ['a pending order filled', [{ ...record, status: 'PENDING' }], false],
      ['a field the chart has never heard of', [{ ...record, comment: 'x' }], false],
      ['another position', [{ ...record, id: 'p2' }], false],
      ['one position more', [record, { ...record, id: 'p2' }], false],
      ['none', [], false],
    ])('%s', (_name, after, alike) => expect(same([record], after as Position[])).toBe(alike));
  });
});
