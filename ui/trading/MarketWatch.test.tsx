// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { click, frame, render, typeInto, setUpRenderHarness } from '../session/renderHarness.test-util';
import { setState } from '../session/store';
import { applyTick } from '../session/ticks';
import { MarketWatch } from './MarketWatch';

// Every row of the quotes table and every trading card asks for its symbol's digits once per render, and nothing
// else in Market Watch does: the count of those calls per symbol is the count of renders of its row.
const rowRenders = vi.hoisted(() => new Map<string, number>());
vi.mock('../session/orders', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../session/orders')>();
  return {
    ...actual,
    priceDigits: (symbol: string) => {
      rowRenders.set(symbol, (rowRenders.get(symbol) ?? 0) + 1);
      return actual.priceDigits(symbol);
    },
  };
});

const SYMBOLS = ['EURUSD', 'GBPUSD', 'USDJPY'];
let stamp = 1_700_000_000_000;

function tick(symbol: string, bid: number): void {
  stamp += 250;
  applyTick({ symbol, bid, ask: Number((bid + 0.0002).toFixed(5)), timestamp: stamp }, stamp);
}

function rendersSince(before: ReadonlyMap<string, number>): Record<string, number> {
  return Object.fromEntries(SYMBOLS.map((s) => [s, (rowRenders.get(s) ?? 0) - (before.get(s) ?? 0)]));
}

setUpRenderHarness();

beforeEach(() => {
  setState({
    instruments: Object.fromEntries(SYMBOLS.map((symbol) => [symbol, { symbol, name: symbol, digits: symbol.endsWith('JPY') ? 3 : 5 }])),
    order: SYMBOLS,
    ticks: {},
    dir: {},
    tickHist: {},
    positions: [],
    selected: 'EURUSD',
    session: { accountNo: '10001', name: 'Demo', readOnly: false, demo: true },
  });
  tick('EURUSD', 1.08345);
  tick('GBPUSD', 1.26512);
  tick('USDJPY', 151.234);
  frame();
});

describe('Market Watch under ticks', () => {
  it.each([
    ['one tick of EURUSD', [['EURUSD', 1.08351]], { EURUSD: ['up', '1.08351'] }],
    [
      'three ticks of EURUSD within one frame',
      [['EURUSD', 1.08351], ['EURUSD', 1.08348], ['EURUSD', 1.08355]],
      { EURUSD: ['up', '1.08355'] },
    ],
    [
      'a tick of two symbols each',
      [['GBPUSD', 1.26505], ['USDJPY', 151.3]],
      { GBPUSD: ['down', '1.26505'], USDJPY: ['up', '151.300'] },
    ],
  ] as const)('writes the quotes of the symbols that ticked in the next frame, rendering no row: %s', (_name, ticks, shown) => {
    const { container } = render(<MarketWatch onOrder={() => undefined} onClose={() => undefined} />);
    const rowOf = (symbol: string) =>
      [...container.querySelectorAll('tbody tr')].find((tr) => tr.textContent?.startsWith(symbol));
    const cellsOf = (symbol: string) => [...(rowOf(symbol)?.querySelectorAll('td') ?? [])];
    const others = SYMBOLS.filter((s) => !(s in shown));
    const othersBefore = others.map((s) => rowOf(s)?.innerHTML);
    const before = new Map(rowRenders);
    for (const [symbol, bid] of ticks) tick(symbol, bid);
    expect(cellsOf(ticks[0][0])[1].textContent).not.toBe(ticks[ticks.length - 1][1].toFixed(5));
    frame();
    expect(rendersSince(before)).toEqual({ EURUSD: 0, GBPUSD: 0, USDJPY: 0 });
    for (const [symbol, [direction, bid]] of Object.entries(shown)) {
      const cells = cellsOf(symbol);
      expect(cells.map((td) => td.textContent).slice(1)).toEqual([
        bid,
        (Number(bid) + 0.0002).toFixed(bid.length - bid.indexOf('.') - 1),
        symbol === 'USDJPY' ? '0' : '20',
      ]);
      expect([cells[0].querySelector('.sq')?.className, cells[1].className, cells[2].className]).toEqual([
        `sq ${direction}`,
        `r ${direction}`,
        `r ${direction}`,
      ]);
    }
    expect(others.map((s) => rowOf(s)?.innerHTML)).toEqual(othersBefore);
  });

  it('shows every quote in the frame that mounts the table', () => {
    const { container } = render(<MarketWatch onOrder={() => undefined} onClose={() => undefined} />);
    const rows = [...container.querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));
    expect(rows).toEqual([
      ['EURUSD', '1.08345', '1.08365', '20'],
      ['GBPUSD', '1.26512', '1.26532', '20'],
      ['USDJPY', '151.234', '151.234', '0'],
    ]);
    expect(container.querySelector('tbody tr td span')?.className).toBe('sq up');
  });

  it('renders a row again for its selection and shows its newest quote then', () => {
    const { container } = render(<MarketWatch onOrder={() => undefined} onClose={() => undefined} />);
    tick('GBPUSD', 1.26533);
    frame();
    const before = new Map(rowRenders);
    click([...container.querySelectorAll('tbody tr')].find((tr) => tr.textContent?.startsWith('GBPUSD')));
    frame();
    expect(rendersSince(before)).toEqual({ EURUSD: 1, GBPUSD: 1, USDJPY: 0 });
    const row = container.querySelector('tbody tr.sel');
    expect([...(row?.querySelectorAll('td') ?? [])].map((td) => td.textContent)).toEqual(['GBPUSD', '1.26533', '1.26553', '20']);
    tick('GBPUSD', 1.26521);
    frame();
    expect(row?.querySelectorAll('td')[1].textContent).toBe('1.26521');
    expect(row?.querySelector('.sq')?.className).toBe('sq down');
  });

  it('keeps the volume typed on the Trading tab through ticks, and renders only the card that ticked', () => {
    const { container } = render(<MarketWatch onOrder={() => undefined} onClose={() => undefined} />);
    click([...container.querySelectorAll('.tabs span')].find((s) => s.textContent === 'Trading'));
    const field = container.querySelector('.mw-lots input') as HTMLInputElement;
    typeInto(field, '0.');
    const before = new Map(rowRenders);
    tick('EURUSD', 1.08399);
    tick('EURUSD', 1.08401);
    frame();
    tick('EURUSD', 1.08404);
    frame();
    expect(field.value).toBe('0.');
    expect(rendersSince(before)).toEqual({ EURUSD: 2, GBPUSD: 0, USDJPY: 0 });
    const card = container.querySelector('.mw-tcard[data-symbol="EURUSD"] .sell');
    expect(card?.textContent).toBe('SELL1.08404');
  });
});
