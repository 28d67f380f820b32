// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { frame, setUpRenderHarness } from '../session/renderHarness.test-util';
import { resetRevaluationBase, setRevaluationBase } from '../session/revaluation';
import { setState } from '../session/store';
import { applyTick } from '../session/ticks';
import { watchQuote, watchSummary, watchTradeFigures } from './liveRows';
import { accountRecord, positionRecord } from './testRecords';

// A figure is written into its own element wherever the row puts it: rows with columns added, moved or taken out
// keep every live value in its element and leave every other cell as it was.

setUpRenderHarness();

/** Figures that are an element inside their cell, as the rows render them; the others are their cell. */
const INNER_FIGURES = new Set(['square', 'bid', 'ask', 'spread', 'current', 'profit', 'text', 'total']);

/**
 * A row of cells in the given order: a figure's cell is named `figure:<name>`, any other holds its own name.
 * `figure` finds a figure's element, `cell` its cell.
 */
function rowOf(columns: readonly string[]): {
  row: HTMLTableRowElement;
  figure: (name: string) => Element | null;
  cell: (name: string) => Element | null;
} {
  const row = document.createElement('tr');
  for (const column of columns) {
    const cell = row.insertCell();
    if (column.startsWith('figure:')) {
      cell.dataset.figure = column.slice('figure:'.length);
      if (INNER_FIGURES.has(cell.dataset.figure)) cell.append(document.createElement('span'));
    } else {
      cell.textContent = column;
      cell.className = `r ${column}`;
    }
  }
  document.body.append(row);
  const cell = (name: string) => row.querySelector(`[data-figure="${name}"]`);
  const figure = (name: string) => (INNER_FIGURES.has(name) ? (cell(name)?.firstElementChild ?? null) : cell(name));
  return { row, figure, cell };
}

/** Every cell that is not a figure, as it stands. */
const others = (row: HTMLTableRowElement) =>
  [...row.cells].filter((cell) => !cell.dataset.figure).map((cell) => [cell.className, cell.textContent]);

const account = accountRecord({ balance: 1000, equity: 1000, free_margin: 1000 });
let stop: () => void = () => undefined;

beforeEach(() => {
  setState({
    instruments: { EURUSD: { symbol: 'EURUSD', name: 'EURUSD', digits: 5 } },
    ticks: {},
    dir: {},
    tickHist: {},
    session: null,
  });
  const open = positionRecord({ current_price: 1.1, pnl: 0, contract_size: 100000 });
  setRevaluationBase(account, [open]);
  setState({ account, positions: [open] });
  applyTick({ symbol: 'EURUSD', bid: 1.1001, ask: 1.1003, timestamp: 1 }, 1);
  frame();
});

afterEach(() => {
  stop();
  resetRevaluationBase();
});

const tickDown = () => {
  applyTick({ symbol: 'EURUSD', bid: 1.0995, ask: 1.0997, timestamp: 2 }, 2);
  frame();
};

describe('live figures in rows of any shape', () => {
  it.each([
    ['as Market Watch shows them', ['figure:square', 'figure:bid', 'figure:ask', 'figure:spread']],
    ['with a column before them', ['High', 'figure:square', 'figure:bid', 'figure:ask', 'figure:spread']],
    ['reordered, a column between them', ['figure:spread', 'figure:ask', 'Time', 'figure:bid', 'figure:square']],
  ])('writes the quote into its figures %s', (_name, columns) => {
    const { row, figure, cell } = rowOf(columns);
    const before = others(row);
    stop = watchQuote(
      { square: figure('square'), bidCell: cell('bid'), bid: figure('bid'), askCell: cell('ask'), ask: figure('ask'), spread: figure('spread') },
      'EURUSD',
      5,
    );
    tickDown();
    expect([figure('square')?.className, cell('bid')?.className, cell('ask')?.className]).toEqual(['sq down', 'r down', 'r down']);
    expect([figure('bid')?.textContent, figure('ask')?.textContent, figure('spread')?.textContent]).toEqual(['1.09950', '1.09970', '20']);
    expect(others(row)).toEqual(before);
  });

  it.each([
    ['as the Trade tab shows them', ['Symbol', 'Ticket', 'Time', 'Type', 'Volume', 'Price', 'S / L', 'T / P', 'figure:current', 'Swap', 'figure:profit', '×']],
    ['with a column added before them', ['Symbol', 'Comment', 'Ticket', 'Time', 'Type', 'Volume', 'Price', 'S / L', 'T / P', 'figure:current', 'Swap', 'figure:profit', '×']],
    ['reordered', ['figure:profit', 'Symbol', 'figure:current', 'Swap']],
    ['with the swap column taken out', ['Symbol', 'Price', 'figure:current', 'figure:profit']],
  ])('writes a position\'s price and profit into its figures %s', (_name, columns) => {
    const { row, figure, cell } = rowOf(columns);
    const before = others(row);
    stop = watchTradeFigures({ current: figure('current'), profitCell: cell('profit'), profit: figure('profit') }, 0, 5);
    expect([figure('current')?.textContent, figure('profit')?.textContent]).toEqual(['1.10010', '1.00']);
    tickDown();
    expect([figure('current')?.textContent, cell('profit')?.className, figure('profit')?.textContent]).toEqual(['1.09950', 'r sell', '-5.00']);
    expect(others(row)).toEqual(before);
  });

  it.each([
    ['as the Trade tab shows it', ['figure:text', 'figure:total', '']],
    ['with a column before it', ['Account', 'figure:text', 'figure:total', '']],
    ['reordered', ['figure:total', '', 'figure:text']],
  ])('writes the summary into its figures %s', (_name, columns) => {
    const { row, figure, cell } = rowOf(columns);
    const before = others(row);
    stop = watchSummary({ text: figure('text'), totalCell: cell('total'), total: figure('total') });
    tickDown();
    expect(figure('text')?.textContent).toMatch(/^Balance: 1 000.00 USD\u00a0\u00a0 Equity: 995.00\u00a0\u00a0 /);
    expect([cell('total')?.className, figure('total')?.textContent]).toEqual(['r sell', '-5.00']);
    expect(others(row)).toEqual(before);
  });
});
