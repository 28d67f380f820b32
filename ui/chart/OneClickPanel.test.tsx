import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { setState } from '../session/store';
import { OneClickPanel, SplitPrice } from './OneClickPanel';

describe('one-click panel markup', () => {
  it('splits prices into small, big and raised parts, and shows a dash without a price', () => {
    expect(renderToStaticMarkup(<SplitPrice v={1.08345} d={5} />)).toBe('<em><small>1.08</small><strong>34</strong><sup>5</sup></em>');
    expect(renderToStaticMarkup(<SplitPrice v={2345.67} d={2} />)).toBe('<em><small>2345.</small><strong>67</strong></em>');
    expect(renderToStaticMarkup(<SplitPrice v={undefined} d={5} />)).toBe('<em>—</em>');
  });

  it('colours both buttons by the last move and shows the lot size with two decimals', () => {
    setState({ ticks: { EURUSD: { symbol: 'EURUSD', bid: 1.08345, ask: 1.08352, timestamp: 1 } }, dir: { EURUSD: -1 } });
    const html = renderToStaticMarkup(
      <OneClickPanel symbol="EURUSD" digits={5} lots={0.1} setLots={() => undefined} bottom onOrder={() => undefined} />,
    );
    expect(html).toContain('<div class="oneclick bottom">');
    expect(html).toContain('class="oc sell down"');
    expect(html).toContain('class="oc buy down"');
    expect(html).toContain('value="0.10"');
    expect(html).toContain('<strong>35</strong><sup>2</sup>');
  });
});
