import { describe, expect, it } from 'vitest';
import { DEFAULT_CHART_CONFIG } from '../chart/constants';
import { DEFAULT_LAYOUT } from './layout';
import type { CommandActions as MenuActions, CommandState as MenuState } from './commands';
import { MENU_NAMES, buildMenus, insertMenuIndicators, splitLabel, type MenuName } from './menus';

const REGISTRY = [
  { id: 'ma', name: 'Moving Average' },
  { id: 'bands', name: 'Bollinger Bands' },
  { id: 'envelopes', name: 'Envelopes' },
  { id: 'sar', name: 'Parabolic SAR' },
  { id: 'rsi', name: 'Relative Strength Index' },
  { id: 'macd', name: 'MACD' },
  { id: 'stoch', name: 'Stochastic Oscillator' },
  { id: 'atr', name: 'Average True Range' },
];

const state: MenuState = {
  theme: 'light',
  layout: { ...DEFAULT_LAYOUT, nav: false },
  fullScreen: false,
  cfg: { ...DEFAULT_CHART_CONFIG, grid: false },
  tileMode: true,
  soundOn: true,
  windows: [
    { id: 'w0', symbol: 'EURUSD', tf: 'H1' },
    { id: 'w1', symbol: 'GBPUSD', tf: 'M15' },
  ],
  activeId: 'w1',
  activeTf: 'M15',
  chartScripts: [{ key: '12', name: 'My RSI', source: '', inputs: {} }],
  indicators: insertMenuIndicators(REGISTRY),
  serverName: 'Quorvex-Test',
  tool: 'cursor',
  readOnly: true,
};

function recordingActions(): { actions: MenuActions; calls: unknown[][] } {
  const calls: unknown[][] = [];
  const actions = new Proxy({} as MenuActions, {
    get: (_t, name) => (...args: unknown[]) => calls.push([name, ...args]),
  });
  return { actions, calls };
}

const EXPECTED: Record<MenuName, string[]> = {
  File: ['New Chart', 'Login to Trade Account…', 'New Order\tF9', 'Change Password…', 'Log out'],
  View: [
    'Dark theme',
    '✓ Light theme',
    '✓ Market Watch\tCtrl+M',
    'Navigator\tCtrl+N',
    '✓ Toolbox\tCtrl+T',
    'Full Screen\tF11',
    'Reset layout',
    'Experts',
    'Journal',
  ],
  Insert: [
    'Indicators List…\tCtrl+I',
    'Moving Average…',
    'Bollinger Bands…',
    'Parabolic SAR…',
    'Relative Strength Index…',
    'MACD…',
    'Stochastic Oscillator…',
    'Indicator / Script (Pine)…',
    'Horizontal Line',
    'Vertical Line',
    'Trend Line',
    'Fibonacci Retracement',
    'Text',
    '✕ Remove My RSI',
  ],
  Charts: [
    'Bar Chart\tAlt+1',
    '✓ Candlesticks\tAlt+2',
    'Line Chart\tAlt+3',
    'Grid\tCtrl+G',
    '✓ Tick Volumes\tCtrl+L',
    '✓ Auto Scroll',
    '✓ Chart Shift',
    '✓ Trade Levels',
    'Properties…\tF8',
    'Zoom In\t+',
    'Zoom Out\t−',
    'M1',
    'M5',
    '✓ M15',
    'M30',
    'H1',
    'H4',
    'D1',
    'W1',
    'MN',
  ],
  Tools: ['Script Editor (Pine)…', 'Strategy Tester…', 'Copy Trading…', 'Change Password…', '✓ Trade sounds'],
  Window: [
    '✓ Tile Windows\tAlt+R',
    'Maximize Active Chart',
    'New Chart',
    'Full Screen\tF11',
    'Chart only (hide panels)',
    'Show all panels',
    'EURUSD,H1',
    '✓ GBPUSD,M15',
  ],
  Help: ['Server: Quorvex-Test'],
};

describe('menus', () => {
  const menus = buildMenus(state, recordingActions().actions);

  it('has the seven menus in order', () => expect(Object.keys(menus)).toEqual([...MENU_NAMES]));

  it.each(MENU_NAMES.map((name) => [name]))('%s has every entry, hint and tick', (name) => {
    expect(menus[name].map((m) => m.label)).toEqual(EXPECTED[name]);
  });

  it('ticks follow the state', () => {
    const other = buildMenus(
      { ...state, theme: 'dark', fullScreen: true, tileMode: false, soundOn: false, cfg: { ...DEFAULT_CHART_CONFIG, type: 'line' } },
      recordingActions().actions,
    );
    const labels = (name: MenuName) => other[name].map((m) => m.label);
    expect(labels('View').slice(0, 2)).toEqual(['✓ Dark theme', 'Light theme']);
    expect(labels('View')[5]).toBe('✓ Full Screen\tF11');
    expect(labels('Charts').slice(0, 3)).toEqual(['Bar Chart\tAlt+1', 'Candlesticks\tAlt+2', '✓ Line Chart\tAlt+3']);
    expect(labels('Tools')[4]).toBe('Trade sounds');
    expect(labels('Window').slice(0, 2)).toEqual(['Tile Windows\tAlt+R', '✓ Maximize Active Chart']);
  });

  it('ends Insert with "Text" when no chart script is shown', () => {
    const insert = buildMenus({ ...state, chartScripts: [] }, recordingActions().actions).Insert;
    expect(insert[insert.length - 1].label).toBe('Text');
  });

  it.each<[MenuName, number, unknown[]]>([
    ['File', 0, ['openNewChartList']],
    ['File', 2, ['openOrder']],
    ['File', 4, ['logout']],
    ['View', 0, ['setTheme', 'dark']],
    ['View', 3, ['toggleLayout', 'nav']],
    ['View', 6, ['resetLayout']],
    ['View', 8, ['requestToolboxTab', 'Journal']],
    ['Insert', 3, ['openNewIndicator', 'sar']],
    ['Insert', 9, ['setTool', 'vline']],
    ['Insert', 13, ['removeChartScript', '12']],
    ['Charts', 0, ['setChartType', 'bars']],
    ['Charts', 3, ['toggleCfg', 'grid']],
    ['Charts', 9, ['zoom', 1.25]],
    ['Charts', 10, ['zoom', 0.8]],
    ['Charts', 15, ['setTimeframe', 'H1']],
    ['Tools', 1, ['openScriptEditor']],
    ['Tools', 4, ['toggleSound']],
    ['Window', 1, ['setTileMode', false]],
    ['Window', 4, ['setPanels', false]],
    ['Window', 6, ['activateWindow', state.windows[0]]],
  ])('%s entry %i runs %j', (menu, index, call) => {
    const { actions, calls } = recordingActions();
    buildMenus(state, actions)[menu][index].run();
    expect(calls).toEqual([call]);
  });

  it('the Help entry does nothing', () => {
    const { actions, calls } = recordingActions();
    buildMenus(state, actions).Help[0].run();
    expect(calls).toEqual([]);
  });

  it.each([
    ['New Order\tF9', 'New Order', 'F9'],
    ['Log out', 'Log out', ''],
  ])('label %j shows %j and hint %j', (label, text, hint) => expect(splitLabel(label)).toEqual({ text, hint }));

  it('keeps the registry order for the Insert indicators', () => {
    expect(insertMenuIndicators([...REGISTRY].reverse()).map((d) => d.id)).toEqual(['stoch', 'macd', 'rsi', 'sar', 'bands', 'ma']);
  });

});
