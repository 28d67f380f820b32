import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import type { ScriptInput } from '../indicators/types';
import { InputsTab } from './InputsTab';

const noop = () => undefined;

const INPUTS: ScriptInput[] = [
  { title: 'Show', kind: 'bool', value: true },
  { title: 'Method', kind: 'int', value: 2, options: [1, 2, 3] },
  { title: 'Src', kind: 'source', value: 'close' },
  { title: 'Length', kind: 'int', value: 14 },
  { title: 'Label', kind: 'string', value: null },
];

describe('InputsTab', () => {
  it('gives each input the control of its kind, showing the edited value before the script default', () => {
    const html = renderToStaticMarkup(<InputsTab inputs={INPUTS} values={{ Src: 'hl2', Show: false }} setInput={noop} onApply={noop} />);
    expect(html).toMatch(/^<div class="form pine-inputs">/);
    expect(html).toContain('<input id="pine-input-Show" type="checkbox"/>');
    expect(html).toContain('<option value="2" selected="">2</option>');
    expect([...html.matchAll(/<option value="([^"]+)"/g)].map((m) => m[1]).slice(3)).toEqual(['close', 'open', 'high', 'low', 'hl2', 'hlc3', 'ohlc4']);
    expect(html).toContain('<option value="hl2" selected="">hl2</option>');
    expect(html).toContain('<input id="pine-input-Length" class="short" value="14"/>');
    expect(html).toContain('<input id="pine-input-Label" class="short" value=""/>');
    expect(html).toMatch(/<span><\/span><button type="button" class="ct-btn primary">Apply<\/button><\/div>$/);
  });

  it('asks for a run while there are no inputs', () => {
    expect(renderToStaticMarkup(<InputsTab inputs={[]} values={{}} setInput={noop} onApply={noop} />)).toBe(
      '<div class="muted">Run the script to see its inputs.</div>',
    );
  });
});
