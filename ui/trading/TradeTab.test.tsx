// @vitest-environment happy-dom
import { act } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { frame, render, setUpRenderHarness } from '../session/renderHarness.test-util';
import { resetRevaluationBase, revalue, setRevaluationBase } from '../session/revaluation';
import { getState, setState } from '../session/store';
import { storedPositions } from '../session/testRecords.test-util';
import { applyTick } from '../session/ticks';
import type { PositionWithGaps, Session } from '../session/types';
import { ExposureTab } from './ExposureTab';
import { ROW_MARGIN } from './rowWindow';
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
  setState({ ...storedPositions([open, pending]), unreadablePositions: [], account, session: session(false) });
  frame();
});

describe('TradeTab', () => {
  it('offers close buttons and the trailing tooltip to a trading login, and shows every figure in its first frame', () => {
    const { container } = render(<TradeTab />);
    expect(container.querySelectorAll('button.xbtn')).toHaveLength(2);
    expect(container.querySelectorAll('tr[title="Right-click for Trailing Stop"]')).toHaveLength(1);
    const cells = (row: number) => [...container.querySelectorAll('tbody tr')[row].querySelectorAll('td')].map((td) => td.textContent);
    expect([cells(0)[8], cells(0)[10], cells(1)[8], cells(1)[10]]).toEqual(['1.10120', '12.00', '', '']);
    const summary = container.querySelectorAll('tr.summary td');
    expect(summary[0].textContent).toMatch(/^Balance: 1 000.00 USD\u00a0\u00a0 Equity: 1 012.00/);
    // The total is bold: its text is all in one bold element.
    const bold = summary[1].querySelector('b');
    expect([summary[1].className, summary[1].textContent, bold?.textContent]).toEqual(['r buy', '12.00', '12.00']);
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
      ...storedPositions([{ ...open, pnl: -7.5 }, pending]),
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
    setState(revalue(getState().ticks));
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

describe('TradeTab with thousands of positions', () => {
  // happy-dom lays nothing out: the box, the rows and their places are given here. The box is 200 px high, a row
  // 20 px, and the head 20 px: unscrolled, the head and nine rows fill the box.
  const BOX = 200;
  const ROW = 20;
  const HEAD = 20;
  const COUNT = 2000;
  const M = ROW_MARGIN;
  const px = (rows: number) => `${rows * ROW}px`;
  let scrollTop = 0;
  const restore: (() => void)[] = [];

  beforeEach(() => {
    scrollTop = 0;
    const rect = vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      const top = this.matches('.trade-view') ? 0 : this.matches('.trade tbody') ? HEAD - scrollTop : 0;
      const height = this.matches('tr[data-row]') ? ROW : 0;
      return { top, height, bottom: top + height, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
    const height = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'clientHeight');
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.matches('.trade-view') ? BOX : 0;
      },
    });
    restore.push(() => rect.mockRestore());
    restore.push(() => (height ? Object.defineProperty(HTMLElement.prototype, 'clientHeight', height) : undefined));
    // Rows 0 to 999 are EURUSD buys, the rest GBPUSD sells.
    const many = Array.from({ length: COUNT }, (_, i) =>
      i < 1000
        ? positionRecord({ id: `e-${i}`, pnl: 1, current_price: 1.1001 })
        : positionRecord({ id: `g-${i}`, symbol: 'GBPUSD', side: 'SELL', open_price: 1.3, current_price: 1.2999, pnl: 1 }),
    );
    setState({ instruments: { EURUSD: { symbol: 'EURUSD', name: 'EURUSD', digits: 5 }, GBPUSD: { symbol: 'GBPUSD', name: 'GBPUSD', digits: 5 } }, ticks: {} });
    setRevaluationBase(account, many);
    setState(revalue(getState().ticks));
    frame();
  });

  afterEach(() => {
    for (const undo of restore.splice(0)) undo();
  });

  const drawn = (container: HTMLElement) => {
    const rows = [...container.querySelectorAll('tbody tr[data-row]')].map((tr) => Number(tr.getAttribute('data-row')));
    const gaps = [...container.querySelectorAll('tbody tr.gap td')].map((td) => (td as HTMLElement).style.height);
    return { first: rows[0], last: rows.at(-1), count: rows.length, gaps };
  };
  const scrollTo = (container: HTMLElement, top: number) => {
    scrollTop = top;
    act(() => {
      container.querySelector('.trade-view')?.dispatchEvent(new Event('scroll'));
    });
  };

  it.each([
    // scrolled to, rows drawn (the nine or ten in view and the margin either side), the gaps above and below
    ['the top', 0, { first: 0, last: 8 + M, count: 9 + M, gaps: [px(COUNT - 9 - M)] }],
    ['row 999', 999 * ROW + HEAD, { first: 999 - M, last: 1008 + M, count: 10 + 2 * M, gaps: [px(999 - M), px(COUNT - 1009 - M)] }],
    ['the end', COUNT * ROW + HEAD - BOX, { first: 1990 - M, last: 1999, count: 10 + M, gaps: [px(1990 - M)] }],
  ])('draws the rows in view and a margin at %s, with the others as gaps of their height', (_name, top, expected) => {
    const { container } = render(<TradeTab />);
    scrollTo(container, top);
    expect(drawn(container)).toEqual(expected);
    expect(container.querySelector('tbody tr:last-child')?.className).toBe('summary');
  });

  it('draws nothing new for a scroll within the margin, and the next rows past it', () => {
    const { container } = render(<TradeTab />);
    const before = rowRenders.count;
    scrollTo(container, (M - 1) * ROW);
    expect(drawn(container).first).toBe(0);
    expect(rowRenders.count - before).toBe(0);
    scrollTo(container, (M + 10) * ROW + HEAD);
    expect(drawn(container)).toMatchObject({ first: 10, last: 19 + 2 * M });
  });

  it('writes a tick of a symbol whose rows are off screen into the summary alone', () => {
    const { container } = render(<TradeTab />);
    const watcher = new MutationObserver(() => undefined);
    watcher.observe(container, { subtree: true, childList: true, characterData: true, attributes: true });
    applyTick({ symbol: 'GBPUSD', bid: 1.2995, ask: 1.2997, timestamp: 2 }, 2);
    frame();
    const places = watcher.takeRecords().map(({ target }) => (target instanceof Element ? target : target.parentElement)?.closest('tr')?.className);
    watcher.disconnect();
    expect(places.length).toBeGreaterThan(0);
    expect(new Set(places)).toEqual(new Set(['summary']));
    applyTick({ symbol: 'EURUSD', bid: 1.1002, ask: 1.1004, timestamp: 3 }, 3);
    frame();
    const first = container.querySelectorAll('tbody tr[data-row="0"] td');
    expect([first[8].textContent, first[10].textContent]).toEqual(['1.10020', '2.00']);
  });
});

describe('ExposureTab', () => {
  it.each([
    ['beside the total of the positions it could read', [open], '<b>Total</b><span class="incomplete" title="Some positions could not be read: the totals leave them out"> ⚠</span></td><td class="r up"><b>12.00</b>'],
    ['with no position it could read, and no total', [pending], '<b>Total</b><span class="incomplete" title="Some positions could not be read: the totals leave them out"> ⚠</span></td><td class="r up"><b></b>'],
  ])('marks the total as incomplete %s', (_name, positions, total) => {
    setState({ ...storedPositions(positions), unreadablePositions: [unreadable] });
    const html = renderToStaticMarkup(<ExposureTab />);
    expect(html).toContain(total);
    expect(html).not.toContain('No open positions.');
    expect(html).not.toContain('GBPUSD');
  });

  it('says there are no open positions when only pending orders exist', () => {
    setState(storedPositions([pending]));
    const html = renderToStaticMarkup(<ExposureTab />);
    expect(html).toContain('<td colSpan="8" class="muted">No open positions.</td>');
    expect(html).not.toContain('Total');
  });
});
