// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { frame, render, settle, typeInto, setUpRenderHarness } from '../session/renderHarness.test-util';
import { setState, terminalStore } from '../session/store';
import { applyTick } from '../session/ticks';
import type { Bar } from '../session/types';
import type { ChartServices } from './chartController';
import { ChartView, type ChartViewProps } from './ChartView';
import { DEFAULT_CHART_CONFIG, type Timeframe } from './constants';

// The chart view reads its timeframe once per render, and nothing else does: the count of those reads is the
// count of its renders.
const renders = vi.hoisted(() => ({ chartView: 0 }));
vi.mock('./chartInputs', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./chartInputs')>();
  return {
    ...actual,
    chartTimeframe: (tf: unknown) => {
      renders.chartView++;
      return actual.chartTimeframe(tf);
    },
  };
});

const HOUR = 3_600_000;
const NOW = Date.UTC(2026, 2, 5, 9, 20);
let stamp = NOW;

function hourBars(count: number, close: number): Bar[] {
  const newest = Math.floor(NOW / HOUR) * HOUR;
  return Array.from({ length: count }, (_, i) => ({ time: newest - (count - 1 - i) * HOUR, o: close, h: close + 0.001, l: close - 0.001, c: close, v: 10 }));
}

function tick(symbol: string, bid: number): void {
  stamp += 1000;
  applyTick({ symbol, bid, ask: Number((bid + 0.0002).toFixed(5)), timestamp: stamp }, stamp);
}

interface Pending {
  tf: string;
  resolve: (bars: Bar[]) => void;
}

function services(pending: Pending[]): ChartServices {
  return {
    store: terminalStore,
    fetchCandles: (_symbol, tf) => new Promise((resolve) => pending.push({ tf, resolve })),
    runScript: () => Promise.reject(new Error('no scripts here')),
    history: () => Promise.resolve([]),
    modify: () => Promise.resolve(null),
    journal: () => undefined,
    refreshAccount: () => Promise.resolve(),
    askText: () => null,
    errorText: String,
    pixelRatio: () => 1,
    now: () => stamp,
  };
}

function chartView(tf: Timeframe, pending: Pending[], onOrder: ChartViewProps['onOrder'] = () => undefined) {
  return (
    <ChartView
      symbol="EURUSD"
      tf={tf}
      active
      onOrder={onOrder}
      scripts={[]}
      onScriptError={() => undefined}
      indicators={[]}
      cfg={DEFAULT_CHART_CONFIG}
      setCfg={() => undefined}
      tool="cursor"
      setTool={() => undefined}
      setTf={() => undefined}
      onIndicatorsList={() => undefined}
      onDropItem={() => undefined}
      onProperties={() => undefined}
      services={services(pending)}
    />
  );
}

setUpRenderHarness();

beforeEach(() => {
  stamp = NOW;
  setState({
    instruments: { EURUSD: { symbol: 'EURUSD', name: 'Euro', digits: 5 }, GBPUSD: { symbol: 'GBPUSD', name: 'Pound', digits: 5 } },
    order: ['EURUSD', 'GBPUSD'],
    ticks: {},
    dir: {},
    tickHist: {},
    positions: [],
    session: { accountNo: '10001', name: 'Demo', readOnly: false, demo: true },
  });
  tick('EURUSD', 1.08);
  frame();
});

/** A chart view of EURUSD H1 with its first page of 50 bars drawn. */
async function loadedChart() {
  const pending: Pending[] = [];
  const rendered = render(chartView('H1', pending));
  expect(pending.map((p) => p.tf)).toEqual(['H1']);
  pending[0].resolve(hourBars(50, 1.08));
  await settle();
  frame();
  return { ...rendered, pending };
}

const headText = (container: HTMLElement) => container.querySelector('.chart-head')?.textContent;

describe('chart view under ticks', () => {
  it.each([
    ['a tick a frame', [[1.08012], [1.08021], [1.07995]]],
    ['three ticks within one frame', [[1.08012, 1.08021, 1.07995]]],
  ])('renders the view no more for ticks, while the header and the one-click prices follow them: %s', async (_name, frames) => {
    const { container } = await loadedChart();
    const before = renders.chartView;
    let last = 0;
    for (const bids of frames) {
      for (const bid of bids) {
        tick('EURUSD', bid);
        tick('GBPUSD', 1.265);
        last = bid;
      }
      frame();
    }
    expect(renders.chartView - before).toBe(0);
    expect(headText(container)).toBe(`EURUSD,H1 1.08000 1.08100 1.07900 ${last.toFixed(5)}`);
    expect(container.querySelector('.oc.sell')?.textContent).toBe(`SELL${last.toFixed(5)}`);
  });

  it('shows no bar of the previous timeframe while a new one loads', async () => {
    const { container, pending, rerender } = await loadedChart();
    expect(headText(container)).toBe('EURUSD,H1 1.08000 1.08100 1.07900 1.08000');
    rerender(chartView('H4', pending));
    expect(headText(container)).toBe('EURUSD,H4');
    expect(container.querySelector('.chart')?.getAttribute('data-bars')).toBe('0');
    tick('EURUSD', 1.081);
    frame();
    expect(headText(container)).toBe('EURUSD,H4');
    pending[1].resolve(hourBars(20, 1.09));
    await settle();
    frame();
    expect(headText(container)).toBe('EURUSD,H4 1.09000 1.09100 1.08900 1.09000');
    expect(container.querySelector('.chart')?.getAttribute('data-bars')).toBe('20');
  });

  it('keeps what is typed in the lot field through ticks, and orders that lot size', async () => {
    const orders: [string, number][] = [];
    const pending: Pending[] = [];
    const { container } = render(chartView('H1', pending, (side, lots) => orders.push([side, lots])));
    pending[0].resolve(hourBars(50, 1.08));
    await settle();
    const field = container.querySelector('.oc-lots') as HTMLInputElement;
    typeInto(field, '0.5');
    typeInto(field, '0.');
    let writes = 0;
    const own = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field) as object, 'value')!;
    Object.defineProperty(field, 'value', {
      configurable: true,
      get: () => own.get!.call(field) as string,
      set: (v: string) => {
        writes++;
        own.set!.call(field, v);
      },
    });
    for (const bid of [1.08012, 1.08021, 1.07995]) {
      tick('EURUSD', bid);
      frame();
    }
    expect(field.value).toBe('0.');
    expect(writes).toBe(0);
    (container.querySelector('.oc.buy') as HTMLButtonElement).click();
    expect(orders).toEqual([['BUY', 0.5]]);
  });
});
