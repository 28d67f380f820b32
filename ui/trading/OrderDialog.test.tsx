import { renderToStaticMarkup } from 'react-dom/server';
import { beforeEach, describe, expect, it } from 'vitest';
import { setState } from '../session/store';
import type { Session } from '../session/types';
import { READ_ONLY_NOTE } from './format';
import { OrderDialog } from './OrderDialog';

const session = (readOnly: boolean): Session => ({ accountNo: '10001', name: 'Dana Demo', readOnly, demo: true });
const noop = () => undefined;

beforeEach(() => {
  setState({ order: ['EURUSD'], ticks: { EURUSD: { symbol: 'EURUSD', bid: 1.085, ask: 1.0851, timestamp: 0 } } });
});

describe('OrderDialog', () => {
  it.each([
    ['a read-only login', session(true), true],
    ['no session', null, true],
    ['a master login', session(false), false],
  ])('for %s: Sell and Buy disabled and the note beneath them: %s', (_name, s, readOnly) => {
    setState({ session: s });
    const html = renderToStaticMarkup(<OrderDialog symbol="EURUSD" onClose={noop} />);
    expect(html.includes('class="btn-sell" disabled=""')).toBe(readOnly);
    expect(html.includes('class="btn-buy" disabled=""')).toBe(readOnly);
    const note = `<div class="muted order-note">${READ_ONLY_NOTE}</div>`;
    expect(html.includes(note)).toBe(readOnly);
    if (readOnly) expect(html.indexOf(note)).toBeGreaterThan(html.indexOf('class="btn-buy"'));
  });
});
