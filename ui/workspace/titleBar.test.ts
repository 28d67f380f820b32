import { describe, expect, it } from 'vitest';
import { serverName, titleBarText } from './titleBar';

describe('title bar', () => {
  it.each([
    [{ accountNo: '10001', name: 'Dana', readOnly: false, demo: true }, 'EURUSD', 'M15',
      '10001 - Quorvex-Demo: Demo Account - Hedge - Quorvex Ltd - [EURUSD,M15]'],
    [{ accountNo: '10001', name: 'Dana', readOnly: true, demo: true }, 'XAUUSD', 'H1',
      '10001 - Quorvex-Demo: Demo Account (read only) - Hedge - Quorvex Ltd - [XAUUSD,H1]'],
    [{ accountNo: '20001', name: 'Lee', readOnly: false, demo: false }, 'GBPUSD', 'D1',
      '20001 - Quorvex-Live: Live Account - Hedge - Quorvex Ltd - [GBPUSD,D1]'],
  ])('%j', (session, symbol, tf, text) => expect(titleBarText(session, symbol, tf)).toBe(text));

  it.each([
    [true, 'https://trade.quorvex.example', 'Quorvex-Demo'],
    [false, 'https://trade.quorvex.example/', 'Quorvex-Live'],
    [true, 'http://127.0.0.1:8787', 'Quorvex-Test'],
    [false, 'http://127.0.0.1:8787', 'Quorvex-Test'],
  ])('server name, demo %s at %s: %s', (demo, base, name) =>
    expect(serverName(demo, base, 'https://trade.quorvex.example')).toBe(name));
});
