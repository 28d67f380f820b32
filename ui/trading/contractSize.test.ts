import { describe, expect, it } from 'vitest';
import { contractSizeFor } from './contractSize';

describe('contract sizes', () => {
  it.each([
    ['xauusd', 100],
    ['XAUEUR', 100000],
    ['XAGUSD', 5000],
    ['XAGEUR', 100000],
    ['BTCUSD', 1],
    ['ethusd', 1],
    ['DOGEUSD', 1],
    ['XRPUSD', 1],
    ['LTCUSD', 1],
    ['US30', 1],
    ['NAS100', 1],
    ['UK100', 1],
    ['SPX500', 1],
    ['GER40', 1],
    ['DE40', 1],
    ['JP225', 1],
    ['WTI', 1000],
    ['XBRUSD', 1000],
    ['USOIL', 1000],
    ['UKOIL', 1000],
    ['EURUSD', 100000],
    ['USDJPY', 100000],
    ['', 100000],
  ])('%s: %d units per lot', (symbol, units) => {
    expect(contractSizeFor(symbol)).toBe(units);
  });
});
