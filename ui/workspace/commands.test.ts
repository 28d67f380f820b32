import { describe, expect, it } from 'vitest';
import { COMMANDS, type CommandId } from './commands';
import { SHORTCUTS } from './keyboard';
import { MENUS } from './menus';
import { TOOLBAR_ROWS } from './toolbarTable';

const ids = Object.keys(COMMANDS) as CommandId[];

describe('command table', () => {
  it('shows every command somewhere: a menu, the toolbar or a key', () => {
    const menuIds = Object.values(MENUS)
      .flat()
      .filter((row) => typeof row === 'string');
    const shown = new Set<string>([...menuIds, ...TOOLBAR_ROWS, ...SHORTCUTS.map((s) => s.action)]);
    expect(ids.filter((id) => !shown.has(id))).toEqual([]);
  });

  it('gives every toolbar command a tool and every menu command a label', () => {
    for (const row of TOOLBAR_ROWS) if (row !== 'sep' && row !== 'timeframes') expect(COMMANDS[row]).toHaveProperty('tool');
    for (const row of Object.values(MENUS).flat()) if (typeof row === 'string') expect(COMMANDS[row].label).not.toBe('');
  });

  it('never binds one key press to two commands', () => {
    const presses = SHORTCUTS.map((s) => `${s.modifier ?? ''}+${s.key}`);
    expect(new Set(presses).size).toBe(presses.length);
  });
});
