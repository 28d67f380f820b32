import { describe, expect, it, vi } from 'vitest';
import { DEFAULT_CHART_CONFIG } from './constants';
import { contextMenuRows, runMenuAction, type MenuDeps, type MenuInput } from './contextMenuRows';

const input = (over: Partial<MenuInput> = {}): MenuInput => ({
  mayTrade: true,
  bid: 1.08,
  ask: 1.0802,
  lots: 0.1,
  digits: 5,
  price: 1.08,
  obj: null,
  hasObjects: false,
  cfg: DEFAULT_CHART_CONFIG,
  ...over,
});

const labels = (m: MenuInput) =>
  contextMenuRows(m).map((r) => (r.row === 'item' ? (r.hint ? `${r.label} [${r.hint}]` : r.label) : r.row === 'sep' ? '—' : 'TFS'));

const TAIL = [
  'Indicators List [Ctrl+I]',
  '—',
  'Bar Chart',
  '✓ Candlesticks',
  'Line Chart',
  '—',
  '✓ Grid [Ctrl+G]',
  '✓ Tick Volumes [Ctrl+L]',
  '✓ Auto Scroll',
  '✓ Chart Shift',
  '✓ Trade Levels',
  '—',
  'Properties… [F8]',
  '—',
  'Zoom In [+]',
  'Zoom Out [\u2212]',
  'TFS',
];

describe('context menu rows', () => {
  it('at a price between bid and ask: only the two market rows', () => {
    expect(labels(input({ price: 1.0801 }))).toEqual(['Buy 0.10 at market', 'Sell 0.10 at market', '—', ...TAIL]);
  });

  it.each([
    ['below the bid', 1.07512, ['Buy Limit 0.50 at 1.07512', 'Sell Stop 0.50 at 1.07512']],
    ['above the ask', 1.09, ['Sell Limit 0.50 at 1.09000', 'Buy Stop 0.50 at 1.09000']],
  ])('%s: pending rows at the clicked price', (_n, price, pending) => {
    expect(labels(input({ price, lots: 0.5 })).slice(0, 5)).toEqual(['Buy 0.50 at market', 'Sell 0.50 at market', ...pending, '—']);
  });

  it.each([
    ['a read-only login', { mayTrade: false }],
    ['no quote yet', { ask: 0, bid: 0, price: 1.07 }],
  ])('%s: no trading rows and no leading separator', (_n, over) => {
    expect(labels(input(over))).toEqual(TAIL);
  });

  it('offers deleting the object under the click and all objects, and ticks the current choices', () => {
    const rows = labels(input({ mayTrade: false, obj: 'x', hasObjects: true, cfg: { ...DEFAULT_CHART_CONFIG, type: 'line', grid: false } }));
    expect(rows.slice(0, 3)).toEqual(['Indicators List [Ctrl+I]', 'Delete object [Del]', 'Delete all objects']);
    expect(rows).toContain('✓ Line Chart');
    expect(rows).toContain('Candlesticks');
    expect(rows).toContain('Grid [Ctrl+G]');
  });

  it('carries out a row after closing the menu', () => {
    const calls: string[] = [];
    const deps: MenuDeps = {
      close: () => calls.push('close'),
      order: (side) => calls.push(`order ${side}`),
      pending: (o, p) => calls.push(`pending ${o.side} ${o.type} ${p}`),
      indicators: () => calls.push('indicators'),
      deleteObject: (id) => calls.push(`delete ${id}`),
      deleteAll: () => calls.push('delete all'),
      patchCfg: (patch) => calls.push(`cfg ${JSON.stringify(patch)}`),
      cfg: { ...DEFAULT_CHART_CONFIG, volumes: false },
      zoom: (f) => calls.push(`zoom ${f}`),
    };
    for (const row of contextMenuRows(input({ price: 1.07, obj: 'o', hasObjects: true })))
      if (row.row === 'item') runMenuAction(row.action, deps);
    expect(calls.filter((c) => c !== 'close')).toEqual([
      'order BUY',
      'order SELL',
      'pending BUY LIMIT 1.07',
      'pending SELL STOP 1.07',
      'indicators',
      'delete o',
      'delete all',
      'cfg {"type":"bars"}',
      'cfg {"type":"candles"}',
      'cfg {"type":"line"}',
      'cfg {"grid":false}',
      'cfg {"volumes":true}',
      'cfg {"autoscroll":false}',
      'cfg {"shift":false}',
      'cfg {"levels":false}',
      'zoom 1.25',
      'zoom 0.8',
    ]);
    expect(calls.filter((c) => c === 'close')).toHaveLength(18);
    const spy = vi.fn();
    runMenuAction({ kind: 'properties' }, { ...deps, properties: spy });
    expect(spy).toHaveBeenCalled();
  });
});
