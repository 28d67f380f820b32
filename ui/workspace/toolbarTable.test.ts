import { describe, expect, it } from 'vitest';
import { DEFAULT_CHART_CONFIG } from '../chart/constants';
import { DEFAULT_LAYOUT } from './layout';
import { TOOLBAR, type ToolbarActions, type ToolbarState } from './toolbarTable';

const state: ToolbarState = {
  theme: 'light',
  layout: { ...DEFAULT_LAYOUT, nav: false },
  fullScreen: false,
  cfg: { ...DEFAULT_CHART_CONFIG, autoscroll: false },
  tileMode: true,
  soundOn: true,
  windows: [{ id: 'w0', symbol: 'EURUSD', tf: 'M15' }],
  activeId: 'w0',
  activeTf: 'M15',
  chartScripts: [],
  indicators: [],
  serverName: 'Quorvex-Test',
  tool: 'trend',
  readOnly: true,
};

describe('toolbar table', () => {
  it('lists every item left to right with its tooltip and mark', () => {
    const rows = TOOLBAR.map((e) => {
      if (e.kind === 'tool') return `${e.icon}|${e.title}|${e.on?.(state) ? 'on' : ''}`;
      if (e.kind === 'button') return `[${e.icon}${e.text}]|${e.title}|${e.disabled?.(state) ? 'disabled' : ''}`;
      return e.kind;
    });
    expect(rows).toEqual([
      'newchart|New Chart|',
      'marketwatch|Market Watch (Ctrl+M)|on',
      'navigator|Navigator (Ctrl+N)|',
      'toolbox|Toolbox (Ctrl+T)|on',
      'sep',
      'ide|Script editor (Pine)|',
      '[algo Algo Trading]|Pine Script editor, strategy tester and bots|',
      '[order New Order]|New Order (F9)|disabled',
      '[copy Copy Trading]|Copy Trading|',
      'sep',
      'bars|Bar Chart (Alt+1)|',
      'candles|Candlesticks (Alt+2)|on',
      'line|Line Chart (Alt+3)|',
      'zoomin|Zoom In (+)|',
      'zoomout|Zoom Out (−)|',
      'tile|Tile Windows (Alt+R)|on',
      'autoscroll|Auto Scroll|',
      'shift|Chart Shift|on',
      'indicators|Indicators List (Ctrl+I)|',
      'props|Chart Properties (F8)|',
      'screenshot|Save chart as picture|',
      'sep',
      'cursor|Cursor|',
      'cross|Crosshair — drag to measure bars / points / price|',
      'vline|Vertical Line|',
      'hline|Horizontal Line|',
      'trend|Trend Line — drag on the chart|on',
      'fibo|Fibonacci Retracement — drag on the chart|',
      'text|Text|',
      'sep',
      'timeframes',
      'full|Full Screen (F11)|',
    ]);
  });

  it('enables New Order for a session that may trade', () => {
    const order = TOOLBAR.find((e) => e.kind === 'button' && e.icon === 'order');
    expect(order?.kind === 'button' && order.disabled?.({ ...state, readOnly: false })).toBe(false);
  });

  it.each<[string, unknown[]]>([
    ['newchart', ['toggleNewChartList']],
    ['zoomout', ['zoom', 0.8]],
    ['tile', ['toggleTile']],
    ['shift', ['toggleCfg', 'shift']],
    ['screenshot', ['saveChartPicture']],
    ['fibo', ['pickTool', 'fibo']],
  ])('tool %s runs %j', (icon, call) => {
    const calls: unknown[][] = [];
    const actions = new Proxy({} as ToolbarActions, { get: (_t, n) => (...a: unknown[]) => calls.push([n, ...a]) });
    const entry = TOOLBAR.find((e) => e.kind === 'tool' && e.icon === icon);
    if (entry?.kind === 'tool') entry.run(actions);
    expect(calls).toEqual([call]);
  });
});
