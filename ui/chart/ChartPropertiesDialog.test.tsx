import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import type { ChartConfig } from './constants';
import { ChartPropertiesDialog } from './ChartPropertiesDialog';

describe('Chart Properties dialog', () => {
  it('opens on Common with a stored configuration’s missing options shown at their defaults', () => {
    const stored = { type: 'bars', grid: false } as unknown as ChartConfig;
    const html = renderToStaticMarkup(<ChartPropertiesDialog cfg={stored} setCfg={() => undefined} onClose={() => undefined} />);
    expect(html).toContain('<div class="cp-tabs"><button type="button" class="on">Common</button><button type="button">Show</button>');
    expect(html).toMatch(/<b>Line type<\/b><small>How prices are drawn<\/small><\/div><select>.*<option value="bars" selected="">Bar chart<\/option>/);
    expect(html).toMatch(/<option value="tick" selected="">Tick volumes<\/option>/);
    expect(html).toMatch(/<b>Show grid<\/b><small>Grid on the chart<\/small><\/div><input type="checkbox"\/>/);
    expect(html).toMatch(/<b>OHLC<\/b>.*?<input type="checkbox" checked=""\/>/);
    expect(html).toContain('<button type="button" class="ct-btn nd-left">Reset</button><button type="button" class="ct-btn primary">OK</button><button type="button" class="ct-btn">Cancel</button>');
  });
});
