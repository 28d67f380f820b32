import { describe, expect, it } from 'vitest';
import { expertsOnChart } from './chartExperts';
import type { Bot } from './types';

const bot = (id: string, symbol: string, tf: string): Bot => ({
  id,
  script: 'Breakout',
  symbol,
  tf,
  lots: 0.1,
  account_no: '10001',
  active: true,
  trades: 0,
  in_position: false,
  last_error: '',
  last_log: '',
});

describe('experts on a chart', () => {
  it('takes the symbol in any case and the exact timeframe', () => {
    const bots = [bot('a', 'eurusd', 'H1'), bot('b', 'EURUSD', 'M5'), bot('c', 'EURUSD', 'H1'), bot('d', 'GBPUSD', 'H1')];
    expect(expertsOnChart(bots, 'EURUSD', 'H1').map((b) => b.id)).toEqual(['a', 'c']);
  });
});
