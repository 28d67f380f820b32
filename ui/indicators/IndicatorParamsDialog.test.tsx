import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { IndicatorParamsDialog } from './IndicatorParamsDialog';

const noop = () => undefined;

describe('IndicatorParamsDialog', () => {
  it('opens a new Moving Average with its defaults and without Delete', () => {
    const html = renderToStaticMarkup(<IndicatorParamsDialog ind={{ id: 'ma' }} onOk={noop} onClose={noop} />);
    expect(html).toContain('Moving Average');
    expect(html).toContain('aria-label="Period" min="1" step="1" value="20"');
    expect(html).toContain('aria-label="Shift" step="1" value="0"');
    expect(html).toContain('<option value="SMA" selected="">Simple</option>');
    expect(html).toContain('value="#f5a623"');
    expect(html).not.toContain('Delete');
  });

  it('keeps an instance of an unknown indicator deletable', () => {
    const html = renderToStaticMarkup(<IndicatorParamsDialog ind={{ key: 'k', id: 'gone', params: {} }} onOk={noop} onRemove={noop} onClose={noop} />);
    expect(html).toContain('This indicator is not available in this version of the terminal.');
    expect(html).toContain('>Delete</button>');
    expect(html).not.toContain('>OK</button>');
  });
});
