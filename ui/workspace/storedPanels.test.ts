import { describe, expect, it } from 'vitest';
import { parseFolderState } from './navigatorFolders';
import { parseToolboxTab } from './toolboxTabs';

describe('stored panel state', () => {
  it.each([
    [null, 'Trade'],
    ['Alerts', 'Alerts'],
    ['Code Base', 'Code Base'],
    ['alerts', 'Trade'],
    ['Nonsense', 'Trade'],
  ])('qv_tb_tab %j gives %s', (text, tab) => expect(parseToolboxTab(text)).toBe(tab));

  it.each([
    [null, { acc: true, ind: true, ea: true, sc: true }],
    ['not json', { acc: true, ind: true, ea: true, sc: true }],
    ['[true]', { acc: true, ind: true, ea: true, sc: true }],
    ['{"acc":false,"ind-Trend":true,"ea":"yes","sc":1}', { acc: false, 'ind-Trend': true }],
    ['{}', {}],
  ])('qv_nav_open %j', (text, state) => expect(parseFolderState(text)).toEqual(state));
});
