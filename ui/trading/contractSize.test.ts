import { describe, expect, it } from 'vitest';
import { contractSizeFor, ticketContractSize } from './contractSize';

describe('contract sizes', () => {
  it.each([
    ['xauusd', 100, 100],
    ['XAUEUR', 100000, 100],
    ['XAGUSD', 5000, 5000],
    ['XAGEUR', 100000, 5000],
    ['BTCUSD', 1, 100000],
    ['ethusd', 1, 100000],
    ['DOGEUSD', 1, 100000],
    ['XRPUSD', 1, 100000],
    ['LTCUSD', 1, 100000],
    ['US30', 1, 100000],
    ['NAS100', 1, 100000],
    ['UK100', 1, 100000],
    ['SPX500', 1, 100000],
    ['GER40', 1, 100000],
    ['DE40', 1, 100000],
    ['JP225', 1, 100000],
    ['WTI', 1000, 100000],
    ['XBRUSD', 1000, 100000],
    ['USOIL', 1000, 100000],
    ['UKOIL', 1000, 100000],
    ['EURUSD', 100000, 100000],
    ['USDJPY', 100000, 100000],
    ['', 100000, 100000],
  ])('%s: %d units per lot in Market Watch, %d in the order ticket', (symbol, watch, ticket) => {
    expect(contractSizeFor(symbol)).toBe(watch);
    expect(ticketContractSize(symbol)).toBe(ticket);
  });
});
