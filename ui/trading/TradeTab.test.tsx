// @vitest-environment happy-dom
import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { frame, render, setUpRenderHarness } from '../session/renderHarness.test-util';
import { resetRevaluationBase, setRevaluationBase } from '../session/revaluation';
import { setState } from '../session/store';
import { applyTick } from '../session/ticks';
import type { PositionWithGaps, Session } from '../session/types';
import { ExposureTab } from './ExposureTab';
import { accountRecord, positionRecord } from './testRecords';
import { TradeTab } from './TradeTab';

const open = positionRecord({ open_time: 'yesterday', current_price: 1.1012, pnl: 12 });
const pending = positionRecord({ id: 'b2', type: 'LIMIT', status: 'PENDING' });
const account = accountRecord({ balance: 1000, equity: 1012, free_margin: 1012, floating_pnl: 12 });
// A position whose volume, open price and profit could not be read, and of which no good record is known.
const unreadable: PositionWithGaps = { ...positionRecord({ id: 'c3-unread', symbol: 'GBPUSD' }), lots: undefined, open_price: undefined, pnl: undefined };
const session = (readOnly: boolean): Session => ({ accountNo: '10001', name: 'Dana Demo', readOnly, demo: true });

// A Trade tab row asks for its symbol's digits once per render, and nothing else in the tab does.
const rowRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock('../session/orders', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../session/orders')>();
  return {
    ...actual,
    priceDigits: (symbol: string) => {
      rowRenders.count++;
      return actual.priceDigits(symbol);
    },
  };
});

setUpRenderHarness();

afterEach(() => {
  resetRevaluationBase();
});

beforeEach(() => {
  setState({ positions: [open, pending], unreadablePositions: [], account, session: session(false) });
  frame();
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

  it('rewrites the summary for a revalued account and its positions in the next frame', () => {
    const { container } = render(<TradeTab />);
    const summary = () => [...container.querySelectorAll('tr.summary td')].map((td) => [td.className, td.textContent]);
    expect(summary()[1]).toEqual(['r buy', '12.00']);
    setState({
      positions: [{ ...open, pnl: -7.5 }, pending],
      account: { ...account, equity: 992.5, free_margin: 992.5, floating_pnl: -7.5 },
    });
    expect(summary()[1]).toEqual(['r buy', '12.00']);
    frame();
    expect(summary()[0][1]).toMatch(/^Balance: 1 000.00 USD\s+Equity: 992.50\s/);
    expect(summary()[1]).toEqual(['r sell', '-7.50']);
  });

  it('writes the price and profit of a revalued position in the next frame without rendering its row', () => {
    setState({ instruments: { EURUSD: { symbol: 'EURUSD', name: 'EURUSD', digits: 5 } }, ticks: {} });
    setRevaluationBase(account, [open, pending]);
    frame();
    const { container } = render(<TradeTab />);
    const cells = () => [...container.querySelectorAll('tbody tr')][0].querySelectorAll('td');
    const live = () => [cells()[8].textContent, cells()[10].className, cells()[10].textContent];
    expect(live()).toEqual(['1.10120', 'r buy', '12.00']);
    const before = rowRenders.count;
    applyTick({ symbol: 'EURUSD', bid: 1.0995, ask: 1.0997, timestamp: 2 }, 2);
    frame();
    expect(rowRenders.count - before).toBe(0);
    expect(live()).toEqual(['1.09950', 'r sell', '-5.00']);
    // the server's own change of the position renders the row
    const moved = { ...open, sl: 1.09, current_price: 1.0995, pnl: -5 };
    setRevaluationBase(account, [moved, pending]);
    setState({ positions: [moved, pending] });
    frame();
    expect(rowRenders.count - before).toBe(1);
    expect(cells()[6].textContent).toBe('1.09000');
    applyTick({ symbol: 'EURUSD', bid: 1.1021, ask: 1.1023, timestamp: 3 }, 3);
    frame();
    expect(live()).toEqual(['1.10210', 'r buy', '21.00']);
    expect(rowRenders.count - before).toBe(1);
  });

  it('shows a position that could not be read after the others, its unreadable figures empty, and marks the totals', () => {
    const { container } = render(<TradeTab />);
    const mark = () => container.querySelector('tr.summary td.incomplete');
    expect(mark()).toBeNull();
    setState({ unreadablePositions: [unreadable] });
    frame();
    const rows = [...container.querySelectorAll('tbody tr:not(.summary)')];
    expect(rows).toHaveLength(3);
    const cells = [...rows[2].querySelectorAll('td')].map((td) => td.textContent);
    expect(cells).toEqual(['gbpusd', 'C3UNREAD', '2024.03.07 10:05:00', 'buy', '', '', '', '', '1.10123', '0.00', '', '×']);
    // It can still be closed, and it gets the trailing-stop menu of an open position.
    expect(rows[2].getAttribute('title')).toBe('Right-click for Trailing Stop');
    expect(mark()?.textContent).toBe('⚠');
    expect(mark()?.getAttribute('title')).toBe('Some positions could not be read: the totals leave them out');
    // The totals are those of the positions that could be read.
    expect(container.querySelector('tr.summary td b')?.textContent).toBe('12.00');
  });

  it('does not mark the totals for a pending order that could not be read', () => {
    setState({ unreadablePositions: [{ ...unreadable, status: 'PENDING', type: 'LIMIT' }] });
    const html = renderToStaticMarkup(<TradeTab />);
    expect(html).toContain('buy limit');
    expect(html).not.toContain('incomplete');
  });

  it('leaves the summary out without an account', () => {
    setState({ account: null });
    expect(renderToStaticMarkup(<TradeTab />)).not.toContain('summary');
  });
});

describe('ExposureTab', () => {
  it.each([
    ['beside the total of the positions it could read', [open], '<b>Total</b><span class="incomplete" title="Some positions could not be read: the totals leave them out"> ⚠</span></td><td class="r up"><b>12.00</b>'],
    ['with no position it could read, and no total', [pending], '<b>Total</b><span class="incomplete" title="Some positions could not be read: the totals leave them out"> ⚠</span></td><td class="r up"><b></b>'],
  ])('marks the total as incomplete %s', (_name, positions, total) => {
    setState({ positions, unreadablePositions: [unreadable] });
    const html = renderToStaticMarkup(<ExposureTab />);
    expect(html).toContain(total);
    expect(html).not.toContain('No open positions.');
    expect(html).not.toContain('GBPUSD');
  });

  it('says there are no open positions when only pending orders exist', () => {
    setState({ positions: [pending] });
    const html = renderToStaticMarkup(<ExposureTab />);
    expect(html).toContain('<td colSpan="8" class="muted">No open positions.</td>');
    expect(html).not.toContain('Total');
  });
});
