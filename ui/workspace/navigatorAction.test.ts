import { describe, expect, it } from 'vitest';
import type { NavigatorItem } from '../session/navigatorDrag';
import { editorScriptOfItem, navigatorActionFor } from './navigatorAction';

describe('navigator actions', () => {
  it.each<[string, NavigatorItem, unknown]>([
    ['indicator', { type: 'ind', id: 'rsi' }, { kind: 'newIndicator', id: 'rsi' }],
    ['trade script', { type: 'script', id: 'close-all' }, { kind: 'tradeScript', id: 'close-all' }],
    ['"New indicator…" link', { type: 'custom', name: '', source: '' }, { kind: 'newScript' }],
    ['"New expert…" link', { type: 'ea', name: '', source: '' }, { kind: 'newScript' }],
    ['expert', { type: 'ea', id: '9', name: 'Breakout', source: 's' }, { kind: 'expert', item: { type: 'ea', id: '9', name: 'Breakout', source: 's' } }],
    ['own script keyed by id', { type: 'custom', id: '12', name: 'Mine', source: 's' }, { kind: 'chartScript', key: '12', name: 'Mine', source: 's' }],
    ['library script keyed by name', { type: 'custom', name: 'Example', source: 's' }, { kind: 'chartScript', key: 'Example', name: 'Example', source: 's' }],
  ])('%s', (_name, item, action) => expect(navigatorActionFor(item)).toEqual(action));
});

describe('a strategy sent to the strategy tester', () => {
  it.each<[string, NavigatorItem, unknown]>([
    ['own strategy with its id', { type: 'ea', id: '9', name: 'Breakout', source: 's' }, { id: '9', name: 'Breakout', source: 's' }],
    ['library strategy without id', { type: 'ea', name: 'Grid', source: 'g' }, { name: 'Grid', source: 'g' }],
  ])('%s', (_name, item, script) => expect(editorScriptOfItem(item)).toEqual(script));
});
