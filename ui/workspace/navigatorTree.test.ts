import { describe, expect, it } from 'vitest';
import type { Bot, SavedAccount, Script } from '../session/types';
import { customScriptRows, expertScriptRows, savedAccountRows, serverAccountRows, strategyTag } from './navigatorTree';

const saved = (accountNo: string, readOnly: boolean, more: Partial<SavedAccount> = {}): SavedAccount => ({
  accountNo,
  name: 'Lee Live',
  readOnly,
  demo: false,
  savedAt: 1,
  ...more,
});

describe('account rows', () => {
  const list = [saved('20001', true), saved('10001', false, { name: 'Dana Demo', demo: true, token: 't' }), saved('20001', false)];

  it('sorts by number and marks the session’s own login as current', () => {
    const rows = savedAccountRows(list, { accountNo: '20001', name: 'Lee Live', readOnly: true, demo: false });
    expect(rows.map((r) => [r.labelParts.join(''), r.isCurrent, r.tooltip])).toEqual([
      ['10001: Dana Demo (Demo)', false, 'Double-click to switch to this account'],
      ['20001: Lee Live  (read only)', true, 'Connected'],
      ['20001: Lee Live ', false, 'Double-click to log in'],
    ]);
    // The name comes apart from the marks, so that a narrow row can cut it first.
    expect(rows.map((r) => r.labelParts)).toEqual([
      ['10001: Dana Demo', ' (Demo)'],
      ['20001: Lee Live', '  (read only)'],
      ['20001: Lee Live', ' '],
    ]);
  });

  it('marks nothing current without a session', () => {
    expect(savedAccountRows(list, null).some((r) => r.isCurrent)).toBe(false);
  });

  it('lists a server account only when it is not saved', () => {
    const rows = serverAccountRows(
      [
        { account_no: '10001', type: 'demo' },
        { account_no: '30001', type: 'live' },
      ],
      list,
    );
    expect(rows).toEqual([{ kind: 'server', accountNo: '30001', label: '30001 (live)' }]);
  });
});

const own = (name: string, kind: string, id = `id-${name}`): Script => ({ id, name, source: `// ${name}`, kind });
const lib = (name: string, kind: string): Script => ({ name, source: `// ${name}`, kind });
const bot = (script: string, active: boolean): Bot =>
  ({ id: script, script, symbol: 'EURUSD', tf: 'H1', lots: 0.1, account_no: '1', active, trades: 0, in_position: false, last_error: '', last_log: '' }) as Bot;

describe('script rows', () => {
  const mine = [own('Trend', 'indicator'), own('Mine', 'strategy')];
  const library = [lib('EMA Ribbon', 'indicator'), lib('Breakout (strategy)', 'strategy')];

  it('puts indicators in the custom folder, own before library, library ones without id and tagged', () => {
    expect(customScriptRows(mine, library)).toEqual([
      { key: 'c-id-Trend', label: 'Trend', item: { type: 'custom', id: 'id-Trend', name: 'Trend', source: '// Trend' } },
      { key: 'c-EMA Ribbon', label: 'EMA Ribbon', item: { type: 'custom', name: 'EMA Ribbon', source: '// EMA Ribbon' }, tag: { text: 'example', isRunning: false } },
    ]);
  });

  it('lists strategies as experts, library names without " (strategy)"', () => {
    const rows = expertScriptRows(mine, library, [bot('Breakout', true)]);
    expect(rows.map((r) => [r.key, r.label, r.item.id, r.tag?.text])).toEqual([
      ['e-id-Mine', 'Mine', 'id-Mine', undefined],
      ['e-Breakout', 'Breakout', undefined, 'running ×1'],
    ]);
  });

  it.each<[string, Bot[], boolean, string | undefined, boolean]>([
    ['one running of two', [bot('S', false), bot('S', true)], false, 'running ×2', true],
    ['all stopped', [bot('S', false)], true, 'stopped ×1', false],
    ['none, library', [bot('Other', true)], true, 'example', false],
    ['none, own', [], false, undefined, false],
  ])('tags a strategy with %s', (_name, bots, isLibrary, text, running) => {
    const tag = strategyTag('S', bots, isLibrary);
    expect(tag?.text).toBe(text);
    expect(tag?.isRunning ?? false).toBe(running);
  });
});
