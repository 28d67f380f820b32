import { renderToStaticMarkup } from 'react-dom/server';
import { beforeEach, describe, expect, it } from 'vitest';
import { setState } from '../session/store';
import type { Session } from '../session/types';
import { positionRecord } from './testRecords';
import { TradeScriptDialog } from './TradeScriptDialog';

const session = (readOnly: boolean): Session => ({ accountNo: '10001', name: 'Dana Demo', readOnly, demo: true });
const noop = () => undefined;

beforeEach(() => {
  setState({ session: session(false), positions: [positionRecord({ id: 'a', pnl: 1 }), positionRecord({ id: 'b', status: 'PENDING' })] });
});

describe('TradeScriptDialog', () => {
  it.each([
    ['close_all', '1 position(s)/order(s) will be affected.', false],
    ['delete_pending', '1 order(s) will be affected.', false],
    ['close_loss', 'Nothing to do right now.', true],
  ])('%s says "%s"', (id, text, disabled) => {
    const html = renderToStaticMarkup(<TradeScriptDialog id={id} symbol="EURUSD" onClose={noop} />);
    expect(html).toContain(`<p class="muted">${text}</p>`);
    expect(html.includes('disabled="">OK</button>')).toBe(disabled);
  });

  it.each([
    ['a read-only login', session(true)],
    ['no session', null],
  ])('offers no run to %s', (_name, s) => {
    setState({ session: s });
    const html = renderToStaticMarkup(<TradeScriptDialog id="close_all" symbol="EURUSD" onClose={noop} />);
    expect(html).toContain('disabled="">OK</button>');
    expect(html).toContain('class="nd-warn"');
  });
});
