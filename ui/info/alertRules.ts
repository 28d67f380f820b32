import { shortestDecimal } from '../session/alerts';
import { readDecimal } from '../session/decimalText';
import { newInstanceKey } from '../session/instanceKeys';
import type { AlertRule } from '../session/types';

// The Alerts tab's edits of the rule list. Every edit starts from the list it is handed, which the tab reads
// from the store at the moment of the click: a rule the engine has just fired (switched off and stamped) must
// not be switched on again by an edit of another rule made from an older copy of the list.

export type AlertField = 'bid' | 'ask';
export type AlertCond = '>' | '<';

export interface AlertForm {
  symbol: string;
  field: AlertField;
  cond: AlertCond;
  value: string;
  note: string;
}

export const FIELD_OPTIONS: readonly { value: AlertField; label: string }[] = [
  { value: 'bid', label: 'Bid' },
  { value: 'ask', label: 'Ask' },
];

export const COND_OPTIONS: readonly { value: AlertCond; label: string }[] = [
  { value: '>', label: 'rises above' },
  { value: '<', label: 'falls below' },
];

export const NO_ALERTS_TEXT =
  'No alerts. An alert beeps, shows a notification and writes to the Journal when the price is reached.';

/** The price typed into the form: the number its text begins with, so "1.2abc" is 1.2. */
export function alertPrice(text: string): number {
  return readDecimal(text);
}

export function canCreate(form: AlertForm): boolean {
  return form.symbol !== '' && alertPrice(form.value) > 0;
}

/** The rule the form describes, or null when its price is not above 0. */
export function ruleFromForm(form: AlertForm, id: string): AlertRule | null {
  const value = alertPrice(form.value);
  if (!(value > 0) || form.symbol === '') return null;
  const note = form.note.trim();
  return {
    id,
    symbol: form.symbol,
    field: form.field,
    cond: form.cond,
    value,
    enabled: true,
    ...(note === '' ? {} : { note }),
  };
}

/** "alert added: EURUSD bid > 1.1". */
export function alertAddedText(rule: AlertRule): string {
  return `alert added: ${rule.symbol} ${rule.field} ${rule.cond} ${shortestDecimal(rule.value)}`;
}

export function toggleRule(rules: readonly AlertRule[], id: string): AlertRule[] {
  return rules.map((rule) => (rule.id === id ? { ...rule, enabled: !rule.enabled } : rule));
}

export function removeRule(rules: readonly AlertRule[], id: string): AlertRule[] {
  return rules.filter((rule) => rule.id !== id);
}

/** "Bid rises above" / "Ask falls below". */
export function conditionText(rule: AlertRule): string {
  return `${rule.field === 'ask' ? 'Ask' : 'Bid'} ${rule.cond === '>' ? 'rises above' : 'falls below'}`;
}

/** "Active"; "Triggered <local time>" for a rule that fired (even when later switched off by hand); else "Off". */
export function stateText(rule: AlertRule, formatTime: (ms: number) => string): string {
  if (rule.enabled) return 'Active';
  return rule.triggered !== undefined ? `Triggered ${formatTime(rule.triggered)}` : 'Off';
}

/** The price field's default: the bid with the symbol's digits, or empty while no quote is known. */
export function defaultPriceText(bid: number | undefined, digits: number): string {
  return bid !== undefined && Number.isFinite(bid) ? bid.toFixed(digits) : '';
}

/** A random base-36 identifier for a new rule. */
export function newRuleId(random: () => number = Math.random): string {
  return newInstanceKey(random, 'a');
}
