import { renderToStaticMarkup } from 'react-dom/server';
import { beforeEach, describe, expect, it } from 'vitest';
import { ErrorBoundary } from './ErrorBoundary';
import { getState, setState } from './store';

// The server renderer does not catch render faults, so the boundary is driven as React drives it: the fault
// becomes its state, then it renders in place of the part.
function failedBoundary(props: { name: string; onClose?: () => void }, error: unknown) {
  const boundary = new ErrorBoundary(props);
  boundary.state = ErrorBoundary.getDerivedStateFromError(error);
  boundary.componentDidCatch(error, { componentStack: '' });
  return renderToStaticMarkup(<>{boundary.render()}</>);
}

beforeEach(() => setState({ journal: [] }));

describe('ErrorBoundary', () => {
  it.each([
    ['a panel', { name: 'Market Watch' }, new TypeError("Cannot read properties of null (reading 'x')"), false],
    ['a dialog, which can still be closed', { name: 'Script Editor', onClose: () => undefined }, new Error('Objects are not valid as a React child'), true],
    ['a thrown text', { name: 'Trade' }, 'odd', false],
  ])('shows a short message in place of %s and journals the fault once', (_name, props, error, isDialog) => {
    const html = failedBoundary(props, error);
    const message = error instanceof Error ? error.message : String(error);
    expect(html).toContain(`<div>${props.name} could not be shown.</div>`);
    expect(html).toContain('>Try again</button>');
    expect(html.includes('class="modal-bg"')).toBe(isDialog);
    expect(getState().journal).toHaveLength(1);
    expect(getState().journal[0]).toMatch(new RegExp(`  ${props.name}: `));
    expect(getState().journal[0].endsWith(message)).toBe(true);
  });

  it('shows its part while nothing failed', () => {
    expect(renderToStaticMarkup(<ErrorBoundary name="Navigator"><b>tree</b></ErrorBoundary>)).toBe('<b>tree</b>');
  });
});
