import { describe, expect, it } from 'vitest';
import { fullScreenAfterDocumentChange, matchShortcut, type KeyPress } from './keyboard';

const press = (key: string, mods = '', inField = false): KeyPress => ({
  key,
  ctrlKey: mods.includes('ctrl'),
  altKey: mods.includes('alt'),
  inField,
});

describe('keyboard table', () => {
  it.each<[string, string, string, boolean, string | null]>([
    // key, modifiers, out of / in a field, full screen, action
    ['F8', '', 'out', false, 'chartProperties'],
    ['F8', '', 'in', false, 'chartProperties'],
    ['F9', '', 'in', false, 'newOrder'],
    ['F9', 'ctrl', 'out', false, 'newOrder'],
    ['F11', '', 'in', false, 'toggleFullScreen'],
    ['F11', '', 'out', true, 'toggleFullScreen'],
    ['Escape', '', 'out', true, 'leaveFullScreen'],
    ['Escape', '', 'in', true, 'leaveFullScreen'],
    ['Escape', '', 'out', false, null],
    ['m', 'ctrl', 'out', false, 'toggleMarketWatch'],
    ['M', 'ctrl', 'out', false, 'toggleMarketWatch'],
    ['M', 'ctrl shift', 'out', false, 'toggleMarketWatch'],
    ['m', 'ctrl', 'in', false, null],
    ['m', '', 'out', false, null],
    ['n', 'ctrl', 'out', false, 'toggleNavigator'],
    ['n', 'ctrl', 'in', false, null],
    ['t', 'ctrl', 'out', false, 'toggleToolbox'],
    ['T', 'ctrl', 'in', false, null],
    ['i', 'ctrl', 'out', false, 'indicatorsList'],
    ['I', 'ctrl', 'in', false, 'indicatorsList'],
    ['g', 'ctrl', 'out', false, 'toggleGrid'],
    ['g', 'ctrl', 'in', false, null],
    ['l', 'ctrl', 'out', false, 'toggleVolumes'],
    ['l', 'ctrl', 'in', false, null],
    ['r', 'alt', 'out', false, 'toggleTile'],
    ['R', 'alt', 'in', false, 'toggleTile'],
    ['r', 'ctrl', 'out', false, null],
    ['1', 'alt', 'out', false, 'barChart'],
    ['1', 'alt', 'in', false, 'barChart'],
    ['2', 'alt', 'in', false, 'candles'],
    ['3', 'alt ctrl', 'out', false, 'lineChart'],
    ['1', '', 'out', false, null],
    ['+', '', 'out', false, null],
    ['-', '', 'out', false, null],
  ])('%s with [%s] %s of a field, full screen %s: %s', (key, mods, where, full, action) => {
    const row = matchShortcut(press(key, mods, where === 'in'), full);
    expect(row?.action ?? null).toBe(action);
  });

  it('lets Escape through to its default action and prevents the others', () => {
    expect(matchShortcut(press('Escape'), true)?.preventDefault).toBe(false);
    expect(matchShortcut(press('m', 'ctrl'), false)?.preventDefault).toBe(true);
  });
});

describe('full-screen flag and the document', () => {
  it.each([
    [true, false, false],
    [false, false, false],
    [true, true, true],
    [false, true, false],
  ])('flag %s, document full screen now %s: %s', (flag, doc, expected) =>
    expect(fullScreenAfterDocumentChange(flag, doc)).toBe(expected));
});
