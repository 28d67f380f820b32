import { describe, expect, it } from 'vitest';
import { expertsOnChart } from './chartExperts';
import { botRecord as bot } from './testRecords.test-util';

describe('experts on a chart', () => {
  it('takes the symbol in any case and the exact timeframe', () => {
    const bots = [bot({ id: 'a', symbol: 'eurusd' }), bot({ id: 'b', tf: 'M5' }), bot({ id: 'c', script: 'Other' }), bot({ id: 'd', symbol: 'GBPUSD' })];
    expect(expertsOnChart(bots, 'EURUSD', 'H1').map((b) => b.id)).toEqual(['a', 'c']);
  });
});
