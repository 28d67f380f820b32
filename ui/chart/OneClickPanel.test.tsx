// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import { setUpRenderHarness, render, frame } from '../session/renderHarness.test-util';
import { setState } from '../session/store';
import { applyTick } from '../session/ticks';
import { showSplitPrice } from './oneClickPrice';
import { OneClickPanel } from './OneClickPanel';

setUpRenderHarness();

describe('one-click price box', () => {
  it('shows each price in small, big and raised parts, and a dash without one, whatever it showed before', () => {
    const box = document.createElement('em');
    const steps: [number | undefined, number, string][] = [
      [1.08345, 5, '<small>1.08</small><strong>34</strong><sup>5</sup>'],
      [1.08352, 5, '<small>1.08</small><strong>35</strong><sup>2</sup>'],
      [2345.67, 2, '<small>2345.</small><strong>67</strong>'],
      [undefined, 5, '—'],
      [151.234, 3, '<small>151.</small><strong>23</strong><sup>4</sup>'],
      [0, 3, '—'],
      [2345.6, 2, '<small>2345.</small><strong>60</strong>'],
    ];
    for (const [price, digits, html] of steps) {
      showSplitPrice(box, price, digits);
      expect(box.innerHTML).toBe(html);
    }
  });
});

describe('one-click panel', () => {
  beforeEach(() => {
    setState({
      instruments: { EURUSD: { symbol: 'EURUSD', name: 'EURUSD', digits: 5 } },
      ticks: { EURUSD: { symbol: 'EURUSD', bid: 1.08345, ask: 1.08352, timestamp: 1 } },
      dir: { EURUSD: -1 },
    });
  });

  it('colours both buttons by the last move, shows the lot size with two decimals, and follows ticks', () => {
    const { container } = render(
      <OneClickPanel symbol="EURUSD" digits={5} lots={0.1} setLots={() => undefined} bottom onOrder={() => undefined} />,
    );
    const buttons = () =>
      [...container.querySelectorAll('button')].map((b) => [b.className, b.querySelector('em')?.innerHTML]);
    expect(container.querySelector('.oneclick')?.className).toBe('oneclick bottom');
    expect((container.querySelector('.oc-lots') as HTMLInputElement).value).toBe('0.10');
    expect(buttons()).toEqual([
      ['oc sell down', '<small>1.08</small><strong>34</strong><sup>5</sup>'],
      ['oc buy down', '<small>1.08</small><strong>35</strong><sup>2</sup>'],
    ]);
    applyTick({ symbol: 'EURUSD', bid: 1.08361, ask: 1.08368, timestamp: 2 }, 2);
    frame();
    expect(buttons()).toEqual([
      ['oc sell up', '<small>1.08</small><strong>36</strong><sup>1</sup>'],
      ['oc buy up', '<small>1.08</small><strong>36</strong><sup>8</sup>'],
    ]);
  });

  it('keeps the colour and prices its watch wrote when a new lot size renders it', () => {
    const orders: [string, number][] = [];
    const panel = (lots: number) => (
      <OneClickPanel symbol="EURUSD" digits={5} lots={lots} setLots={() => undefined} bottom={false} onOrder={(side, l) => orders.push([side, l])} />
    );
    const { container, rerender } = render(panel(0.1));
    applyTick({ symbol: 'EURUSD', bid: 1.08361, ask: 1.08368, timestamp: 2 }, 2);
    frame();
    rerender(panel(0.2));
    const buy = container.querySelectorAll('button')[1];
    expect([buy.className, buy.querySelector('em')?.innerHTML]).toEqual(['oc buy up', '<small>1.08</small><strong>36</strong><sup>8</sup>']);
    buy.click();
    expect(orders).toEqual([['BUY', 0.2]]);
  });
});
