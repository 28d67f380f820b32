import { useEffect, useState, type ReactNode } from 'react';
import { INDICATOR_GROUPS, INDICATORS } from '../indicators/registry';
import { LogoMark } from '../session/Logo';
import { api } from '../session/api';
import { NAV_DRAG_TYPE, beginNavigatorDrag, endNavigatorDrag, type NavigatorItem } from '../session/navigatorDrag';
import { removeSavedAccount } from '../session/session';
import type { AccountListEntry, SavedAccount, Script } from '../session/types';
import { useStore } from '../session/useStore';
import { TRADE_SCRIPTS } from '../trading/tradeScripts';
import { TreeIcon } from './icons';
import { NAV_OPEN_KEY, parseFolderState, type FolderState } from './navigatorFolders';
import { customScriptRows, expertScriptRows, savedAccountRows, serverAccountRows, type ScriptRow } from './navigatorTree';
import { readStored, writeStored } from './storage';

const DEFAULT_TIP = 'Double-click or drag onto the chart';
const EXPERT_TIP = 'Double-click or drag onto a chart to run it as a 24/7 expert';

export interface NavigatorProps {
  /** Grows whenever the script lists may have changed: the Navigator loads them again. */
  ver: number;
  onAction: (item: NavigatorItem) => void;
  onClose: () => void;
  onAccount: (account: SavedAccount | string) => void;
}

/** The Navigator panel: accounts, indicators, custom scripts, strategies and the built-in trade scripts. */
export function Navigator({ ver, onAction, onClose, onAccount }: NavigatorProps) {
  const session = useStore((s) => s.session);
  const saved = useStore((s) => s.saved);
  const bots = useStore((s) => s.bots);
  const [folders, setFolders] = useState<FolderState>(() => parseFolderState(readStored(NAV_OPEN_KEY)));
  const [selected, setSelected] = useState<string | null>(null);
  const [accounts, setAccounts] = useState<AccountListEntry[]>([]);
  const [mine, setMine] = useState<Script[]>([]);
  const [library, setLibrary] = useState<Script[]>([]);

  const accountNo = session?.accountNo ?? null;
  const readOnly = session?.readOnly ?? true;
  useEffect(() => {
    // A reply for a login that is no longer the session's is dropped.
    let current = true;
    setAccounts([]);
    if (accountNo === null || readOnly) return;
    api.myAccounts().then(
      (list) => current && setAccounts(list),
      () => undefined, // no list: only the saved accounts are shown
    );
    return () => {
      current = false;
    };
  }, [accountNo, readOnly]);

  // Scripts belong to the login's client: a switch to another account loads them again as well.
  useEffect(() => {
    let current = true;
    api.scripts().then(
      (list) => current && setMine(list),
      () => current && setMine([]),
    );
    api.library().then(
      (list) => current && setLibrary(list),
      () => current && setLibrary([]),
    );
    return () => {
      current = false;
    };
  }, [ver, accountNo]);

  const toggle = (key: string) => {
    const next = { ...folders, [key]: !folders[key] };
    setFolders(next);
    writeStored(NAV_OPEN_KEY, JSON.stringify(next));
  };

  const folder = (key: string, icon: string, label: string, children: ReactNode) => {
    const isOpen = folders[key] === true;
    return (
      <li key={key}>
        <div className="tn" onClick={() => toggle(key)}>
          <span className="tw">{isOpen ? '⊟' : '⊞'}</span>
          <span className="ti">
            <TreeIcon kind={icon} open={isOpen} />
          </span>
          {label}
        </div>
        {isOpen && <ul>{children}</ul>}
      </li>
    );
  };

  const leaf = (key: string, icon: string, label: string, item: NavigatorItem, tooltip = DEFAULT_TIP, tag?: ScriptRow['tag']) => (
    <li key={key}>
      <div
        className={`tn leaf${selected === key ? ' on' : ''}`}
        title={tooltip}
        draggable
        onDragStart={(e) => {
          e.dataTransfer.setData(NAV_DRAG_TYPE, beginNavigatorDrag(item));
          e.dataTransfer.effectAllowed = 'copy';
        }}
        onDragEnd={endNavigatorDrag}
        onClick={() => setSelected(key)}
        onDoubleClick={() => onAction(item)}
      >
        <span className="ti">
          <TreeIcon kind={icon} />
        </span>
        {label}
        {tag && <span className={`tn-tag${tag.isRunning ? ' run' : ''}`}>{tag.text}</span>}
      </div>
    </li>
  );

  const link = (key: string, label: string, act: () => void) => (
    <li key={key}>
      <div className="tn leaf link" onClick={act}>
        <span className="ti">
          <TreeIcon kind="add" />
        </span>
        {label}
      </div>
    </li>
  );

  const accountRows = [
    ...savedAccountRows(saved, session).map((row) => (
      <li key={`a-${row.account.accountNo}-${row.account.readOnly ? 'ro' : 'rw'}`}>
        <div
          className={`tn leaf acct${row.isCurrent ? ' cur' : ''}`}
          title={row.tooltip}
          onDoubleClick={() => !row.isCurrent && onAccount(row.account)}
        >
          <span className="ti">
            <TreeIcon kind="account" />
          </span>
          <span className="tn-label">{row.labelParts[0]}</span>
          <span className="tn-label marks">{row.labelParts[1]}</span>
          {row.isCurrent ? (
            <span className="tn-tag run">connected</span>
          ) : (
            <span
              className="acct-x"
              title="Remove from this list"
              onClick={(e) => {
                e.stopPropagation();
                removeSavedAccount(row.account.accountNo);
              }}
              onDoubleClick={(e) => e.stopPropagation()}
            >
              ×
            </span>
          )}
        </div>
      </li>
    )),
    ...serverAccountRows(accounts, saved).map((row) => (
      <li key={`s-${row.accountNo}`}>
        <div className="tn leaf acct dim" title="Your account — double-click to log in" onDoubleClick={() => onAccount(row.accountNo)}>
          <span className="ti">
            <TreeIcon kind="account" />
          </span>
          {row.label}
        </div>
      </li>
    )),
    link('acc-login', 'Login to Trade Account…', () => onAccount('')),
  ];

  const indicatorGroups = INDICATOR_GROUPS.map((group) =>
    folder(
      `ind-${group}`,
      'folder',
      group,
      INDICATORS.filter((d) => d.group === group).map((d) => leaf(`i-${d.id}`, 'indicator', d.name, { type: 'ind', id: d.id })),
    ),
  );
  const customFolder = folder('ind-custom', 'folder', 'Custom (Pine Script)', [
    ...customScriptRows(mine, library).map((row) => leaf(row.key, 'custom', row.label, row.item, DEFAULT_TIP, row.tag)),
    link('new-ind', 'New indicator…', () => onAction({ type: 'custom', name: '', source: '' })),
  ]);
  const experts = [
    ...expertScriptRows(mine, library, bots).map((row) => leaf(row.key, 'expert', row.label, row.item, EXPERT_TIP, row.tag)),
    link('new-ea', 'New expert (strategy)…', () => onAction({ type: 'ea', name: '', source: '' })),
  ];
  const tradeScripts = TRADE_SCRIPTS.map((s) => leaf(`s-${s.id}`, 'script', s.name, { type: 'script', id: s.id }, s.about));

  return (
    <div className="panel nav">
      <div className="panel-title">
        Navigator
        <span className="x" title="Close (Ctrl+N)" onClick={onClose}>
          ×
        </span>
      </div>
      <ul className="tree">
        <li>
          <div className="tn root">
            <span className="ti">
              <LogoMark size={15} />
            </span>
            Quorvex
          </div>
        </li>
        {folder('acc', 'accounts', 'Accounts', accountRows)}
        {folder('ind', 'indicators', 'Indicators', [...indicatorGroups, customFolder])}
        {folder('ea', 'experts', 'Expert Advisors', experts)}
        {folder('sc', 'scripts', 'Scripts', tradeScripts)}
      </ul>
      <div className="tabs small">
        <span className="on">Common</span>
        <span className="dim">Favorites</span>
      </div>
    </div>
  );
}
