import { renderToStaticMarkup } from 'react-dom/server';
import { beforeEach, describe, expect, it } from 'vitest';
import { setState } from '../session/store';
import type { Account, Position, Session } from '../session/types';
import { ExposureTab } from './ExposureTab';
import { TradeTab } from './TradeTab';

const open: Position = {
  id: 'a1b2c3d4-e5f6',
  symbol: 'EURUSD',
  side: 'BUY',
  type: 'MARKET',
  status: 'OPEN',
  lots: 0.1,
  open_price: 1.1,
  open_time: 'yesterday',
  current_price: 1.1012,
  sl: 0,
  tp: 0,
  swap: 0,
  pnl: 12,
};
const pending: Position = { ...open, id: 'b2', type: 'LIMIT', status: 'PENDING', pnl: 0 };
const account: Account = { balance: 1000, credit: 0, equity: 1012, used_margin: 0, free_margin: 1012, floating_pnl: 12, currency: 'USD' };
const session = (readOnly: boolean): Session => ({ accountNo: '10001', name: 'Dana Demo', readOnly, demo: true });

beforeEach(() => {
  setState({ positions: [open, pending], account, session: session(false) });
});

describe('TradeTab', () => {
  it('offers close buttons and the trailing tooltip to a trading login', () => {
    const html = renderToStaticMarkup(<TradeTab />);
    expect(html.match(/class="xbtn"/g)).toHaveLength(2);
    expect(html.match(/title="Right-click for Trailing Stop"/g)).toHaveLength(1);
    expect(html).toContain('<tr class="summary"><td colSpan="10">Balance: 1 000.00 USD');
  });

  it.each([
    ['a read-only login', session(true)],
    ['no session', null],
  ])('shows %s no close buttons and no tooltip', (_name, s) => {
    setState({ session: s });
    const html = renderToStaticMarkup(<TradeTab />);
    expect(html).not.toContain('xbtn');
    expect(html).not.toContain('Right-click');
    expect(html).toContain('eurusd');
  });

  it('leaves the summary out without an account', () => {
    setState({ account: null });
    expect(renderToStaticMarkup(<TradeTab />)).not.toContain('summary');
  });
});

describe('ExposureTab', () => {
  it('says there are no open positions when only pending orders exist', () => {
    setState({ positions: [pending] });
    const html = renderToStaticMarkup(<ExposureTab />);
    expect(html).toContain('<td colSpan="8" class="muted">No open positions.</td>');
    expect(html).not.toContain('Total');
  });
});
