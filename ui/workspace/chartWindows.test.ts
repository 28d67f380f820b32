import { describe, expect, it } from 'vitest';
import {
  activeTimeframeOf,
  activeWindowOf,
  closeWindow,
  followSymbol,
  loadChartWindows,
  openWindow,
  parseChartSymbols,
  parseStoredWindows,
  parseTimeframe,
  setWindowTimeframe,
  type ChartWindow,
} from './chartWindows';

const win = (id: string, symbol: string, tf: ChartWindow['tf'] = 'M15'): ChartWindow => ({ id, symbol, tf });
const four = [win('w0', 'EURUSD'), win('w1', 'GBPUSD'), win('w2', 'USDJPY'), win('w3', 'XAUUSD')];

describe('loadChartWindows', () => {
  it.each([
    ['nothing stored', { wins: null, tf: null, charts: null }, ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD'], 'M15'],
    ['stored timeframe', { wins: null, tf: 'H1', charts: null }, ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD'], 'H1'],
    ['unknown timeframe', { wins: null, tf: 'H2', charts: null }, ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD'], 'M15'],
    ['qv_charts symbols, first four', { wins: null, tf: null, charts: '["btcusd","US30","A","B","C"]' }, ['BTCUSD', 'US30', 'A', 'B'], 'M15'],
    ['qv_charts empty', { wins: null, tf: null, charts: '[]' }, ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD'], 'M15'],
    ['qv_charts not JSON', { wins: null, tf: null, charts: '[oops' }, ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD'], 'M15'],
    ['qv_charts bad entries dropped', { wins: null, tf: null, charts: '[1,null,"",  "gbpusd"]' }, ['GBPUSD'], 'M15'],
    ['stored empty window list', { wins: '[]', tf: 'D1', charts: null }, ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD'], 'D1'],
    ['stored list of junk', { wins: '[1,"x",{}]', tf: null, charts: null }, ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD'], 'M15'],
  ])('%s', (_name, stored, symbols, tf) => {
    const wins = loadChartWindows(stored);
    expect(wins).toEqual(symbols.map((symbol, i) => ({ id: `w${i}`, symbol, tf })));
  });

  it('keeps a stored list as it is', () => {
    const stored = [win('w5', 'EURUSD', 'H4'), win('w1700000000000', 'XAUUSD', 'M1')];
    expect(loadChartWindows({ wins: JSON.stringify(stored), tf: 'D1', charts: '["GBPUSD"]' })).toEqual(stored);
  });
});

describe('parseStoredWindows (field by field)', () => {
  it.each<[string, unknown, ChartWindow[]]>([
    ['not an array', { id: 'w0' }, []],
    ['entry without id dropped', [{ symbol: 'EURUSD', tf: 'H1' }, win('w1', 'GBPUSD')], [win('w1', 'GBPUSD')]],
    ['numeric id dropped', [{ id: 3, symbol: 'EURUSD', tf: 'H1' }], []],
    ['empty symbol dropped', [{ id: 'w0', symbol: ' ', tf: 'H1' }], []],
    ['symbol with blanks dropped', [{ id: 'w0', symbol: 'EUR USD', tf: 'H1' }], []],
    ['symbol upper-cased', [{ id: 'w0', symbol: 'eurusd', tf: 'H1' }], [win('w0', 'EURUSD', 'H1')]],
    ['bad timeframe takes the fallback', [{ id: 'w0', symbol: 'EURUSD', tf: 'H7' }], [win('w0', 'EURUSD', 'D1')]],
    ['duplicate id keeps the first', [win('w0', 'EURUSD'), win('w0', 'GBPUSD')], [win('w0', 'EURUSD')]],
    ['a dropped entry leaves its id to a later one', [{ id: 'w0', symbol: '', tf: 'H1' }, win('w0', 'GBPUSD')], [win('w0', 'GBPUSD')]],
  ])('%s', (_name, stored, expected) => {
    expect(parseStoredWindows(JSON.stringify(stored), 'D1')).toEqual(expected);
  });

  it('keeps the newest eight of more than eight windows', () => {
    const stored = Array.from({ length: 11 }, (_, i) => win(`w${i}`, `S${i}`));
    expect(parseStoredWindows(JSON.stringify(stored), 'M15').map((w) => w.id)).toEqual(
      ['w3', 'w4', 'w5', 'w6', 'w7', 'w8', 'w9', 'w10'],
    );
  });

  it.each([null, '', 'not json', '{"a":1}'])('unreadable %j gives no windows', (text) => {
    expect(parseStoredWindows(text, 'M15')).toEqual([]);
  });
});

describe('stored timeframe and symbols', () => {
  it.each([
    [null, 'M15'],
    ['H4', 'H4'],
    ['h4', 'M15'],
    ['"H4"', 'M15'],
  ])('qv_tf %j gives %s', (text, tf) => expect(parseTimeframe(text)).toBe(tf));

  it('qv_charts that is an object counts as empty', () => expect(parseChartSymbols('{"0":"EURUSD"}')).toEqual([]));
});

describe('active window', () => {
  it.each([
    ['w2', 'w2'],
    ['', 'w0'],
    ['gone', 'w0'],
  ])('id %j shows window %s', (id, expected) => expect(activeWindowOf(four, id)?.id).toBe(expected));

  it('timeframe of the active window, M15 without windows', () => {
    expect(activeTimeframeOf([win('w0', 'EURUSD', 'H1')], 'w0')).toBe('H1');
    expect(activeTimeframeOf([], '')).toBe('M15');
  });
});

describe('openWindow', () => {
  it('appends a window with id w<ms> and the given timeframe', () => {
    const { wins, opened } = openWindow(four, 'btcusd', 'H1', 1_700_000_000_123);
    expect(opened).toEqual(win('w1700000000123', 'BTCUSD', 'H1'));
    expect(wins).toEqual([...four, opened]);
  });

  it('drops the oldest window when a ninth opens', () => {
    let wins = four;
    for (let i = 0; i < 4; i++) wins = openWindow(wins, `S${i}`, 'M15', 1000 + i).wins;
    expect(wins).toHaveLength(8);
    const { wins: nine, opened } = openWindow(wins, 'NINE', 'M15', 2000);
    expect(nine).toHaveLength(8);
    expect(nine[0].id).toBe('w1');
    expect(nine[7]).toBe(opened);
  });

  it('never repeats an id within one millisecond', () => {
    const a = openWindow(four, 'A', 'M15', 5000);
    const b = openWindow(a.wins, 'B', 'M15', 5000);
    expect(b.opened.id).toBe('w5001');
    expect(new Set(b.wins.map((w) => w.id)).size).toBe(b.wins.length);
  });
});

describe('closeWindow', () => {
  it.each<[string, string, string, string[], string | null]>([
    ['a non-active window keeps the active one', 'w1', 'w3', ['w0', 'w2', 'w3'], null],
    ['the active window activates the last one, not the neighbour', 'w1', 'w1', ['w0', 'w2', 'w3'], 'w3'],
    ['the last window closed while active activates the new last', 'w3', 'w3', ['w0', 'w1', 'w2'], 'w2'],
    ['the first window is active when the stored id matches none', 'w0', 'gone', ['w1', 'w2', 'w3'], 'w3'],
  ])('%s', (_name, id, activeId, rest, activate) => {
    const result = closeWindow(four, id, activeId);
    expect(result?.wins.map((w) => w.id)).toEqual(rest);
    expect(result?.activate?.id ?? null).toBe(activate);
  });

  it('leaves the last window and unknown ids alone', () => {
    expect(closeWindow([win('w0', 'EURUSD')], 'w0', 'w0')).toBeNull();
    expect(closeWindow(four, 'nope', 'w0')).toBeNull();
  });
});

describe('following the selected symbol', () => {
  const twice = [win('w0', 'EURUSD'), win('w1', 'GBPUSD'), win('w2', 'EURUSD')];
  it.each([
    ['shown by the active window', 'w2', 'EURUSD', { kind: 'stay' }],
    ['shown by two windows activates the first', 'w1', 'EURUSD', { kind: 'activate', win: twice[0] }],
    ['shown by none opens a window', 'w0', 'XAUUSD', { kind: 'open' }],
  ])('%s', (_name, activeId, symbol, expected) => {
    expect(followSymbol(twice, activeId, symbol)).toEqual(expected);
  });
});

it('setWindowTimeframe changes one window and keeps the others by identity', () => {
  const wins = setWindowTimeframe(four, 'w2', 'H1');
  expect(wins[2]).toEqual(win('w2', 'USDJPY', 'H1'));
  expect(wins[0]).toBe(four[0]);
});
