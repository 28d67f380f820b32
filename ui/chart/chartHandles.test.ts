import { describe, expect, it } from 'vitest';
import { chartHandle, registerChartHandle, type ChartHandle } from './chartHandles';

const handle = (name: string): ChartHandle => ({ zoom: () => {}, notice: () => {}, picture: () => Promise.resolve(name) });

describe('chart handle registry', () => {
  it('finds a window’s handle while it is registered', async () => {
    const unregister = registerChartHandle('w1', handle('a'));
    await expect(chartHandle('w1')?.picture()).resolves.toBe('a');
    expect(chartHandle('w2')).toBeUndefined();
    unregister();
    expect(chartHandle('w1')).toBeUndefined();
  });

  it('keeps a newer registration when an older one for the same window ends late', async () => {
    const first = registerChartHandle('w3', handle('old'));
    const second = registerChartHandle('w3', handle('new'));
    first();
    await expect(chartHandle('w3')?.picture()).resolves.toBe('new');
    second();
    expect(chartHandle('w3')).toBeUndefined();
  });
});
