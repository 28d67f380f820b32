import { describe, expect, it } from 'vitest';
import { chartHandle, registerChartHandle, type ChartHandle } from './chartHandles';

const handle = (name: string): ChartHandle => ({ zoom: () => {}, notice: () => {}, picture: () => name });

describe('chart handle registry', () => {
  it('finds a window’s handle while it is registered', () => {
    const unregister = registerChartHandle('w1', handle('a'));
    expect(chartHandle('w1')?.picture()).toBe('a');
    expect(chartHandle('w2')).toBeUndefined();
    unregister();
    expect(chartHandle('w1')).toBeUndefined();
  });

  it('keeps a newer registration when an older one for the same window ends late', () => {
    const first = registerChartHandle('w3', handle('old'));
    const second = registerChartHandle('w3', handle('new'));
    first();
    expect(chartHandle('w3')?.picture()).toBe('new');
    second();
    expect(chartHandle('w3')).toBeUndefined();
  });
});
