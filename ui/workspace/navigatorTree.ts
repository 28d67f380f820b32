// The rows of the Navigator's tree worked out from the session, the saved accounts, the server's lists and the
// experts: which account is the current one, what each account row says, which scripts are indicators and
// which are strategies, and the tags of the strategies.

import type { AccountListEntry, Bot, SavedAccount, Script, Session } from '../session/types';
import type { NavigatorItem } from '../session/navigatorDrag';

export interface SavedAccountRow {
  kind: 'saved';
  account: SavedAccount;
  /**
   * The label in two parts, number and name, then a blank and the marks: ["20001: Lee Live", "  (read only)"]. A
   * row too narrow for it cuts the first part before the second.
   */
  labelParts: readonly [string, string];
  isCurrent: boolean;
  tooltip: string;
}

export interface ServerAccountRow {
  kind: 'server';
  accountNo: string;
  label: string;
}

/** "10001: Dana Demo" and " (Demo)", "20001: Lee Live" and "  (read only)": number, name, blank, the two marks. */
function savedAccountLabelParts(a: SavedAccount): [string, string] {
  return [`${a.accountNo}: ${a.name}`, ` ${a.demo ? '(Demo)' : ''}${a.readOnly ? ' (read only)' : ''}`];
}

/** The saved accounts sorted by number (as text); the current one is the entry of the session's login. */
export function savedAccountRows(saved: readonly SavedAccount[], session: Session | null): SavedAccountRow[] {
  return [...saved]
    .sort((a, b) => (a.accountNo < b.accountNo ? -1 : a.accountNo > b.accountNo ? 1 : 0))
    .map((account) => {
      const isCurrent = session !== null && account.accountNo === session.accountNo && account.readOnly === session.readOnly;
      const tooltip = isCurrent ? 'Connected' : account.token ? 'Double-click to switch to this account' : 'Double-click to log in';
      return { kind: 'saved', account, labelParts: savedAccountLabelParts(account), isCurrent, tooltip };
    });
}

/** The server's accounts of the user that are not saved, as "20001 (live)". */
export function serverAccountRows(accounts: readonly AccountListEntry[], saved: readonly SavedAccount[]): ServerAccountRow[] {
  const savedNumbers = new Set(saved.map((a) => a.accountNo));
  return accounts
    .filter((a) => typeof a.account_no === 'string' && !savedNumbers.has(a.account_no))
    .map((a) => ({ kind: 'server', accountNo: a.account_no, label: `${a.account_no} (${a.type})` }));
}

export interface ScriptRow {
  /** The selection key: "c-" or "e-" and the script's id, or its name when it has none. */
  key: string;
  label: string;
  item: NavigatorItem;
  tag?: { text: string; isRunning: boolean };
}

const isStrategy = (s: Script) => s.kind === 'strategy';
const LIBRARY_STRATEGY_SUFFIX = ' (strategy)';

function scriptItem(type: 'custom' | 'ea', s: Script, name: string, own: boolean): NavigatorItem {
  const item: NavigatorItem = { type, name, source: s.source };
  if (own && typeof s.id === 'string' && s.id !== '') item.id = s.id;
  return item;
}

const rowKey = (prefix: string, item: NavigatorItem) => `${prefix}${item.id ?? item.name ?? ''}`;

/** "Custom (Pine Script)": the user's indicator scripts, then the library's (tagged "example"). */
export function customScriptRows(mine: readonly Script[], library: readonly Script[]): ScriptRow[] {
  const rows = (list: readonly Script[], own: boolean): ScriptRow[] =>
    list
      .filter((s) => !isStrategy(s))
      .map((s) => {
        const item = scriptItem('custom', s, s.name, own);
        return { key: rowKey('c-', item), label: item.name ?? '', item, ...(own ? {} : { tag: { text: 'example', isRunning: false } }) };
      });
  return [...rows(mine, true), ...rows(library, false)];
}

/** The tag of a strategy: its experts' state and number, else "example" for a library strategy. */
export function strategyTag(name: string, bots: readonly Bot[], isLibrary: boolean): ScriptRow['tag'] {
  const runs = bots.filter((b) => b.script === name);
  if (runs.length > 0) {
    const isRunning = runs.some((b) => b.active === true);
    return { text: `${isRunning ? 'running' : 'stopped'} ×${runs.length}`, isRunning };
  }
  return isLibrary ? { text: 'example', isRunning: false } : undefined;
}

/** "Expert Advisors": the user's strategies, then the library's without their " (strategy)" ending. */
export function expertScriptRows(mine: readonly Script[], library: readonly Script[], bots: readonly Bot[]): ScriptRow[] {
  const rows = (list: readonly Script[], own: boolean): ScriptRow[] =>
    list.filter(isStrategy).map((s) => {
      const full = s.name;
      const name = !own && full.endsWith(LIBRARY_STRATEGY_SUFFIX) ? full.slice(0, -LIBRARY_STRATEGY_SUFFIX.length) : full;
      const item = scriptItem('ea', s, name, own);
      const tag = strategyTag(name, bots, !own);
      return { key: rowKey('e-', item), label: name, item, ...(tag ? { tag } : {}) };
    });
  return [...rows(mine, true), ...rows(library, false)];
}

