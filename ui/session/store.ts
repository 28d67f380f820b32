import { isRecord, parseJson, readLocal } from './storage';
import type { AlertRule, StoreState, Theme } from './types';

// The terminal's one shared state. Writes take effect at once; subscribers hear of them at most once per
// animation frame, so a burst of stream ticks costs one re-render.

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

function initialState(): StoreState {
  return {
    session: null,
    instruments: {},
    order: [],
    ticks: {},
    dir: {},
    selected: 'EURUSD',
    account: null,
    positions: [],
    bots: [],
    connected: false,
    ping: null,
    saved: [],
    theme: parseTheme(readLocal(THEME_KEY)),
    journal: [],
    tickHist: {},
    alerts: readStoredAlerts(),
    workspace: null,
  };
}

let state: StoreState = initialState();
const subscribers = new Set<() => void>();
let notificationScheduled = false;

function nextFrame(callback: () => void): void {
  if (typeof globalThis.requestAnimationFrame === 'function') globalThis.requestAnimationFrame(callback);
  // Outside a page (tools, tests without a stub) a short timer stands in for the frame.
  else setTimeout(callback, 16);
}

function notify(): void {
  // Cleared first, so that a write made by a subscriber's reaction schedules the next frame.
  notificationScheduled = false;
  for (const callback of [...subscribers]) callback();
}

/** The current record, including writes whose notification has not run yet. */
export function getState(): StoreState {
  return state;
}

/** Replaces the given keys at once; subscribers are told at the next animation frame. */
export function setState(partial: Partial<StoreState>): void {
  state = { ...state, ...partial };
  if (notificationScheduled) return;
  notificationScheduled = true;
  nextFrame(notify);
}

/**
 * Replaces the given keys and tells subscribers at once, for writes that answer the user's own action (a click,
 * a key) and must show in the same frame, as a component's own state would.
 */
export function setStateNow(partial: Partial<StoreState>): void {
  state = { ...state, ...partial };
  notify();
}

export function subscribe(callback: () => void): () => void {
  subscribers.add(callback);
  return () => {
    subscribers.delete(callback);
  };
}

/** Local time, two blanks, the message; newest first, the oldest falls off beyond 300 lines. */
export function addJournal(message: string): void {
  const line = `${new Date().toLocaleTimeString()}  ${message}`;
  setState({ journal: [line, ...state.journal].slice(0, JOURNAL_LIMIT) });
}

/** A failing storage write is not caught: the caller learns the theme was not kept. */
export function setTheme(theme: Theme): void {
  globalThis.localStorage.setItem(THEME_KEY, theme);
  setState({ theme });
}

export function selectSymbol(symbol: string): void {
  setState({ selected: symbol });
}
