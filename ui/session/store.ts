import { createStore } from './createStore';
import { isRecord, parseJson, readLocal } from './storage';
import type { AlertRule, StoreState, Theme } from './types';

// The terminal's one shared state, with the journal, theme, symbol selection and stored alert rules that live
// in it.

export const THEME_KEY = 'qv_theme';
export const ALERTS_KEY = 'qv_alerts';
export const JOURNAL_LIMIT = 300;

/** Only the two known themes are handed on; anything else stored starts the page light. */
export function parseTheme(stored: string | null): Theme {
  return stored === 'dark' ? 'dark' : 'light';
}

function isAlertRule(value: unknown): value is AlertRule {
  if (!isRecord(value)) return false;
  const rule = value;
  return (
    typeof rule.id === 'string' &&
    typeof rule.symbol === 'string' &&
    (rule.field === 'bid' || rule.field === 'ask') &&
    typeof rule.cond === 'string' &&
    typeof rule.value === 'number' &&
    Number.isFinite(rule.value) &&
    typeof rule.enabled === 'boolean' &&
    (rule.note === undefined || typeof rule.note === 'string') &&
    (rule.triggered === undefined || (typeof rule.triggered === 'number' && Number.isFinite(rule.triggered)))
  );
}

/**
 * The stored alert rules (JSON text of `qv_alerts`): a text that is not a JSON list gives an empty list, and
 * entries that are not rules are left out, so the alert check never meets a malformed rule.
 */
export function parseAlertRules(text: string | null): AlertRule[] {
  const parsed = parseJson(text);
  return Array.isArray(parsed) ? parsed.filter(isAlertRule) : [];
}

/** The rule list kept under `qv_alerts`, shape-checked. */
export function readStoredAlerts(): AlertRule[] {
  return parseAlertRules(readLocal(ALERTS_KEY));
}

/** The terminal's state before a login: the theme and the alert rules as this browser keeps them. */
export function initialState(): StoreState {
  return {
    session: null,
    instruments: {},
    order: [],
    ticks: {},
    dir: {},
    selected: 'EURUSD',
    account: null,
    positions: [],
    unreadablePositions: [],
    bots: [],
    connected: false,
    ping: null,
    saved: [],
    theme: parseTheme(readLocal(THEME_KEY)),
    journal: [],
    tickHist: {},
    alerts: readStoredAlerts(),
  };
}

/** The terminal store: written by the session's own modules, read by every part of the terminal. */
export const terminalStore = createStore<StoreState>(initialState());

export const { getState, setState, subscribe } = terminalStore;

/** Local time, two blanks, the message; newest first, the oldest falls off beyond 300 lines. */
export function addJournal(message: string): void {
  const line = `${new Date().toLocaleTimeString()}  ${message}`;
  setState({ journal: [line, ...getState().journal].slice(0, JOURNAL_LIMIT) });
}

/** A failing storage write is not caught: the caller learns the theme was not kept. */
export function setTheme(theme: Theme): void {
  globalThis.localStorage.setItem(THEME_KEY, theme);
  setState({ theme });
}

export function selectSymbol(symbol: string): void {
  setState({ selected: symbol });
}
