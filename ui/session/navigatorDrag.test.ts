import { afterEach, describe, expect, it } from 'vitest';
import { acceptChartDrop, beginNavigatorDrag, endNavigatorDrag, parseNavigatorItem } from './navigatorDrag';

afterEach(() => endNavigatorDrag());

describe('parseNavigatorItem', () => {
  it.each<[string, unknown, unknown]>([
    ['indicator', { type: 'ind', id: 'ma' }, { type: 'ind', id: 'ma' }],
    ['library script without id', { type: 'custom', name: 'X', source: '//' }, { type: 'custom', name: 'X', source: '//' }],
    ['extra fields are left out', { type: 'ea', id: '7', name: 'E', source: 's', evil: 1 }, { type: 'ea', id: '7', name: 'E', source: 's' }],
    ['unknown type', { type: 'exec', id: 'x' }, null],
    ['indicator without id', { type: 'ind' }, null],
    ['trade script with empty id', { type: 'script', id: '' }, null],
    ['numeric id', { type: 'custom', id: 5, name: 'X', source: '' }, null],
    ['source that is not text', { type: 'custom', name: 'X', source: { code: 1 } }, null],
    ['an array', [{ type: 'ind', id: 'ma' }], null],
    ['null', null, null],
    ['text', 'ind', null],
  ])('%s', (_name, value, expected) => expect(parseNavigatorItem(value)).toEqual(expected));
});

describe('acceptChartDrop', () => {
  it('accepts the drag that this page’s Navigator started', () => {
    const data = beginNavigatorDrag({ type: 'ind', id: 'rsi' });
    expect(acceptChartDrop(data)).toEqual({ type: 'ind', id: 'rsi' });
  });

  it.each([
    ['no drag from the Navigator', false, '{"type":"ind","id":"ma"}'],
    ['other text than the Navigator’s drag', true, '{"type":"ind","id":"ma"}'],
    ['not JSON', true, '{type'],
  ])('ignores a drop with %s', (_name, started, text) => {
    if (started) beginNavigatorDrag({ type: 'ind', id: 'rsi' });
    expect(acceptChartDrop(text)).toBeNull();
  });

  it('hands over the Navigator’s own record of the item, its loaded source included', () => {
    const item = { type: 'custom' as const, id: 's1', name: 'Trend', source: 'indicator("Trend")' };
    expect(acceptChartDrop(beginNavigatorDrag(item))).toEqual(item);
    // The same item with another source in the drop's text is not the Navigator's drag.
    expect(acceptChartDrop(JSON.stringify({ ...item, source: 'strategy("x")' }))).toBeNull();
  });

  it('ignores drops after the Navigator’s drag ended', () => {
    const data = beginNavigatorDrag({ type: 'ind', id: 'rsi' });
    endNavigatorDrag();
    expect(acceptChartDrop(data)).toBeNull();
  });
});
