import { alertBeep } from './sounds';
import { addJournal, ALERTS_KEY, getState, readStoredAlerts, setState } from './store';
import type { AlertRule, Tick } from './types';

// The price-alert engine: rules made in the Alerts tab are checked against every stream tick. A rule that
// matches fires once: it is switched off and stamped, and the user hears a beep, reads a journal line and,
// when allowed, sees a desktop notification.

/** Desktop notifications carry the product name as their title. */
const NOTIFICATION_TITLE = 'Quorvex';

/** The stored rule list; an empty list when it is missing or unreadable. */
export function loadAlerts(): AlertRule[] {
  return readStoredAlerts();
}

/** Stores the whole rule list and sets it in the store. A failing write reaches the caller (the Alerts tab). */
export function saveAlerts(rules: AlertRule[]): void {
  globalThis.localStorage.setItem(ALERTS_KEY, JSON.stringify(rules));
  setState({ alerts: rules });
}

/** Enabled, same symbol, and strictly beyond the level: ">" above, anything else below. Equality never fires. */
export function ruleMatches(rule: AlertRule, tick: Tick): boolean {
  if (!rule.enabled || rule.symbol !== tick.symbol) return false;
  const price = tick[rule.field];
  return rule.cond === '>' ? price > rule.value : price < rule.value;
}

/** A number as the shortest decimal text that reads back as it (1.0855, never 1.08550 nor 1e-7). */
export function shortestDecimal(value: number): string {
  const text = String(value);
  const exp = /^(-?)(\d)(?:\.(\d+))?e([+-]\d+)$/.exec(text);
  if (!exp) return text;
  const [, sign, lead, fraction = '', power] = exp;
  const shift = Number(power);
  if (shift < 0) return `${sign}0.${'0'.repeat(-shift - 1)}${lead}${fraction}`;
  return `${sign}${lead}${fraction}${'0'.repeat(shift - fraction.length)}`;
}

/** "Alert: EURUSD bid > 1.1 — note (now 1.10001)". */
export function alertText(rule: AlertRule, tick: Tick): string {
  const note = rule.note ? ` — ${rule.note}` : '';
  return (
    `Alert: ${rule.symbol} ${rule.field} ${rule.cond} ${shortestDecimal(rule.value)}${note}` +
    ` (now ${shortestDecimal(tick[rule.field])})`
  );
}

function showNotification(text: string): void {
  try {
    const Notice = globalThis.Notification;
    if (typeof Notice !== 'function' || Notice.permission !== 'granted') return;
    new Notice(NOTIFICATION_TITLE, { body: text });
  } catch {
    // The journal line and the beep have already told the user; a refused notification changes nothing.
  }
}

/**
 * Checks the rules against a new quote. Fired rules are switched off in the store before anything is
 * announced, so a rule cannot fire twice; the rules are written to storage last, and a storage failure costs
 * one journal line, never the announcement nor the next ticks' checks.
 */
export function checkAlerts(tick: Tick): void {
  const rules = getState().alerts;
  let fired: number[] | null = null;
  for (let i = 0; i < rules.length; i++) {
    if (ruleMatches(rules[i], tick)) (fired ??= []).push(i);
  }
  if (fired === null) return;

  const now = Date.now();
  const next = rules.slice();
  for (const i of fired) next[i] = { ...rules[i], enabled: false, triggered: now };
  setState({ alerts: next });

  for (const i of fired) {
    const text = alertText(rules[i], tick);
    addJournal(text);
    alertBeep();
    showNotification(text);
  }

  try {
    globalThis.localStorage.setItem(ALERTS_KEY, JSON.stringify(next));
  } catch (error) {
    addJournal(`alerts: not saved: ${error instanceof Error ? error.message : String(error)}`);
  }
}
