import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../session/memoryStorage';

// Each test opens a fresh window over its own storage, as a page load followed by a login would.
async function openWindow(stored: Record<string, string> = {}) {
  const storage = memoryStorage(stored);
  vi.stubGlobal('localStorage', storage);
  vi.resetModules();
  const workspace = await import('./workspace');
  const writers = await import('./writers');
  const store = await import('../session/store');
  workspace.openWorkspace();
  return { storage, workspace, writers, store };
}

beforeEach(() => {
  vi.stubGlobal('requestAnimationFrame', () => 0);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('opening and closing the window', () => {
  it('reads the stored settings and writes back the read form of the six that are kept whole', async () => {
    const { storage, workspace } = await openWindow({
      qv_layout: '{"nav":false,"leftW":"wide"}',
      qv_tile: '0',
      qv_win_active: 'nothing',
      qv_indicators: 'not json',
    });
    const w = workspace.getWorkspace();
    expect(w.layout).toMatchObject({ nav: false, leftW: 290 });
    expect(w.tileMode).toBe(false);
    expect(w.wins.map((win) => win.symbol)).toEqual(['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD']);
    expect(JSON.parse(storage.getItem('qv_layout')!)).toEqual({ mw: true, nav: false, tb: true, leftW: 290, tbH: 240, mwFrac: 0.58 });
    expect(storage.getItem('qv_tf')).toBe('M15');
    expect(JSON.parse(storage.getItem('qv_wins')!)).toHaveLength(4);
    // The active id and the tile flag are written only when they change.
    expect(storage.getItem('qv_win_active')).toBe('nothing');
    expect(storage.getItem('qv_tile')).toBe('0');
  });

  it('drops writes while no window is open, and the next window starts from storage', async () => {
    const { storage, workspace, writers } = await openWindow();
    writers.openDialog('copyTrading', {});
    workspace.closeWorkspace();
    expect(workspace.workspaceStore.getState().workspace).toBeNull();
    writers.toggleLayout('mw');
    expect(JSON.parse(storage.getItem('qv_layout')!).mw).toBe(true);
    workspace.openWorkspace();
    expect(workspace.getWorkspace().dialogs).toEqual({});
  });
});

describe('writers store what they change', () => {
  it.each<[string, (w: typeof import('./writers')) => void, string, string]>([
    ['toggleLayout', (w) => w.toggleLayout('tb'), 'qv_layout', '"tb":false'],
    ['setTileMode', (w) => w.setTileMode(false), 'qv_tile', '0'],
    ['toggleCfg', (w) => w.toggleCfg('grid'), 'qv_chart_cfg', '"grid":false'],
    ['setActiveTimeframe', (w) => w.setActiveTimeframe('H4'), 'qv_tf', 'H4'],
    ['removeIndicator', (w) => w.removeIndicator('no-such-key'), 'qv_indicators', '['],
    ['openChartWindow', (w) => w.openChartWindow('btcusd'), 'qv_wins', '"BTCUSD"'],
  ])('%s writes %s', async (_name, write, key, part) => {
    const { storage, writers } = await openWindow();
    storage.removeItem(key);
    write(writers);
    expect(storage.getItem(key)).toContain(part);
  });

  it('writes nothing for a change that touches no stored setting', async () => {
    const { storage, writers } = await openWindow();
    const setItem = vi.spyOn(storage, 'setItem');
    writers.setTool('trend');
    writers.openDialog('list', {});
    expect(setItem).not.toHaveBeenCalled();
  });

  it('opening a window brings it to the front and selects its symbol', async () => {
    const { storage, workspace, writers, store } = await openWindow();
    writers.openChartWindow('usdchf');
    const w = workspace.getWorkspace();
    expect(w.wins.at(-1)?.symbol).toBe('USDCHF');
    expect(w.activeId).toBe(w.wins.at(-1)?.id);
    expect(storage.getItem('qv_win_active')).toBe(w.activeId);
    expect(store.getState().selected).toBe('USDCHF');
  });
});

describe('dialogs', () => {
  it('keeps one dialog of the shared slot and any number of the others', async () => {
    const { workspace, writers } = await openWindow();
    writers.openDialog('order', { symbol: 'EURUSD' });
    writers.openDialog('ind', { ind: { id: 'ma' } });
    writers.openDialog('list', {});
    expect(workspace.getWorkspace().dialogs).toEqual({ order: { symbol: 'EURUSD' }, list: {} });
    writers.closeDialog('list');
    writers.closeDialog('list');
    expect(workspace.getWorkspace().dialogs).toEqual({ order: { symbol: 'EURUSD' } });
  });

  it.each([
    [{ type: 'ind', id: 'rsi' } as const, { ind: { ind: { id: 'rsi' } } }],
    [{ type: 'script', id: 'close-all' } as const, { script: { id: 'close-all' } }],
    [{ type: 'custom', name: 'x' } as const, { scriptEditor: {} }],
  ])('the Navigator item %j opens %j', async (item, dialogs) => {
    const { workspace, writers } = await openWindow();
    writers.handleNavigatorAction(item);
    expect(workspace.getWorkspace().dialogs).toEqual(dialogs);
  });

  it('a custom script from the Navigator joins the chart scripts and the journal', async () => {
    const { storage, workspace, writers, store } = await openWindow();
    writers.handleNavigatorAction({ type: 'custom', id: '7', name: 'My RSI', source: 'plot(close)' });
    expect(workspace.getWorkspace().chartScripts).toEqual([{ key: '7', name: 'My RSI', source: 'plot(close)', inputs: {} }]);
    expect(JSON.parse(storage.getItem('qv_chart_scripts')!)).toHaveLength(1);
    expect(store.getState().journal[0]).toMatch(/custom indicator "My RSI" added to EURUSD,M15$/);
  });
});
