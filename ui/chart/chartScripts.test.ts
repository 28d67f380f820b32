import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ChartScript, StudyResult } from '../session/types';
import { resetScriptFailures, runChartScripts, scriptsSignature } from './chartScripts';

const ok = (title: string): StudyResult => ({
  kind: 'indicator', title, overlay: true, inputs: [], times: [1], plots: [], hlines: [], shapes: [], alerts: [], trades: [], summary: null, warnings: [],
});
const script = (key: string, source = 'src ' + key): ChartScript => ({ key, name: 'name ' + key, source, inputs: {} });

describe('chart scripts', () => {
  beforeEach(() => resetScriptFailures());

  it('runs every script with limit 1000 and keeps the successful results in script order', async () => {
    const run = vi.fn(async (req: { source: string }) => {
      if (req.source === 'src b') throw new Error('Line 3: unknown name');
      return ok(req.source);
    });
    const onError = vi.fn();
    const results = await runChartScripts([script('a'), script('b'), script('c')], 'EURUSD', 'H1', run, onError);
    expect(results.map((r) => r.title)).toEqual(['src a', 'src c']);
    expect(run).toHaveBeenCalledWith({ source: 'src a', symbol: 'EURUSD', tf: 'H1', limit: 1000, inputs: {} });
    expect(onError.mock.calls).toEqual([['name b', 'Line 3: unknown name']]);
    expect(results[0]).toMatchObject({ hlines: [], shapes: [], trades: [], warnings: [], summary: null });
  });

  it('reports a failing script once per symbol and timeframe until it succeeds or changes', async () => {
    let fail = true;
    const run = async () => {
      if (fail) throw new Error('boom');
      return ok('x');
    };
    const onError = vi.fn();
    const again = (s: ChartScript, symbol = 'EURUSD', tf = 'M15') => runChartScripts([s], symbol, tf, run, onError);
    await again(script('a'));
    await again(script('a')); // a second window, or the next bar
    expect(onError).toHaveBeenCalledTimes(1);
    await again(script('a'), 'GBPUSD');
    await again(script('a'), 'EURUSD', 'H1');
    expect(onError).toHaveBeenCalledTimes(3);
    await again(script('a', 'edited'));
    expect(onError).toHaveBeenCalledTimes(4);
    fail = false;
    await again(script('a'));
    fail = true;
    await again(script('a'));
    expect(onError).toHaveBeenCalledTimes(5);
  });

  it('signs key, source and inputs but not the name', () => {
    const base = [script('a')];
    expect(scriptsSignature([{ ...base[0], name: 'renamed' }])).toBe(scriptsSignature(base));
    expect(scriptsSignature([{ ...base[0], inputs: { Length: 5 } }])).not.toBe(scriptsSignature(base));
    expect(scriptsSignature(undefined)).toBe('[]');
  });
});
