import { useEffect, useState } from 'react';
import { saveAlerts, shortestDecimal } from '../session/alerts';
import { errorText } from '../session/errorText';
import { priceDigits } from '../session/orders';
import { addJournal, getState } from '../session/store';
import type { AlertRule } from '../session/types';
import { useStore } from '../session/useStore';
import {
  COND_OPTIONS,
  FIELD_OPTIONS,
  NO_ALERTS_TEXT,
  alertAddedText,
  canCreate,
  conditionText,
  defaultPriceText,
  newRuleId,
  removeRule,
  ruleFromForm,
  stateText,
  toggleRule,
  type AlertCond,
  type AlertField,
  type AlertForm,
} from './alertRules';

const formatTriggerTime = (ms: number) => new Date(ms).toLocaleTimeString();

/** The engine announces fired rules on the desktop only with permission; the first rule made is the time to ask. */
function askNotificationPermission(): void {
  try {
    const Notice = globalThis.Notification;
    if (typeof Notice !== 'function' || Notice.permission !== 'default') return;
    void Promise.resolve(Notice.requestPermission()).catch(() => {
      // Refused or failed: alerts still beep and write to the journal.
    });
  } catch {
    // A platform that throws on the request is one without desktop notifications.
  }
}

/**
 * Saves the rule list made from the store's rules of this moment, never from the list this tab last rendered:
 * the engine may have fired a rule since. A refused write leaves the rules as they were and says so.
 */
function editRules(change: (rules: readonly AlertRule[]) => AlertRule[]): boolean {
  try {
    saveAlerts(change(getState().alerts));
    return true;
  } catch (error) {
    addJournal(`alerts: not saved: ${errorText(error)}`);
    return false;
  }
}

/** The Toolbox tab "Alerts": makes price-alert rules, switches them off and on, and deletes them. */
export function AlertsPanel() {
  const rules = useStore((s) => s.alerts);
  const order = useStore((s) => s.order);
  const selected = useStore((s) => s.selected);
  const [form, setForm] = useState<AlertForm>({ symbol: selected, field: 'bid', cond: '>', value: '', note: '' });

  // The form follows the selected symbol and its bid, but never over a price the user has typed.
  useEffect(() => {
    const price = defaultPriceText(getState().ticks[selected]?.bid, priceDigits(selected));
    setForm((f) => (f.value === '' ? { ...f, symbol: selected, value: price } : f));
  }, [selected]);

  const create = () => {
    const rule = ruleFromForm(form, newRuleId());
    if (!rule) return;
    askNotificationPermission();
    if (!editRules((list) => [...list, rule])) return;
    addJournal(alertAddedText(rule));
    setForm((f) => ({ ...f, value: '', note: '' }));
  };

  const symbols = order.includes(form.symbol) || form.symbol === '' ? order : [form.symbol, ...order];
  return (
    <div className="ins">
      <div className="ins-bar alerts-form">
        <select aria-label="Symbol" value={form.symbol} onChange={(e) => setForm({ ...form, symbol: e.target.value })}>
          {symbols.map((symbol) => (
            <option key={symbol} value={symbol}>
              {symbol}
            </option>
          ))}
        </select>
        <select
          aria-label="Price field"
          value={form.field}
          onChange={(e) => setForm({ ...form, field: e.target.value as AlertField })}
        >
          {FIELD_OPTIONS.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
        <select
          aria-label="Condition"
          value={form.cond}
          onChange={(e) => setForm({ ...form, cond: e.target.value as AlertCond })}
        >
          {COND_OPTIONS.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
        <input
          type="text"
          placeholder="price"
          style={{ width: 90 }}
          value={form.value}
          onChange={(e) => setForm({ ...form, value: e.target.value })}
        />
        <input
          type="text"
          placeholder="comment (optional)"
          style={{ width: 160 }}
          value={form.note}
          onChange={(e) => setForm({ ...form, note: e.target.value })}
        />
        <button type="button" className="btn-primary" disabled={!canCreate(form)} onClick={create}>
          Create alert
        </button>
      </div>
      <table className="grid trade">
        <thead>
          <tr>
            <th>Symbol</th>
            <th>Condition</th>
            <th className="r">Value</th>
            <th>Comment</th>
            <th>State</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {rules.length === 0 ? (
            <tr>
              <td className="muted" colSpan={6}>
                {NO_ALERTS_TEXT}
              </td>
            </tr>
          ) : (
            rules.map((rule) => (
              <tr key={rule.id} className={rule.enabled ? undefined : 'muted'}>
                <td>{rule.symbol}</td>
                <td>{conditionText(rule)}</td>
                <td className="r">{shortestDecimal(rule.value)}</td>
                <td>{rule.note ?? ''}</td>
                <td>{stateText(rule, formatTriggerTime)}</td>
                <td className="r">
                  <a className="ins-link" role="button" onClick={() => editRules((list) => toggleRule(list, rule.id))}>
                    {rule.enabled ? 'Disable' : 'Enable'}
                  </a>
                  {' · '}
                  <a className="ins-link" role="button" onClick={() => editRules((list) => removeRule(list, rule.id))}>
                    Delete
                  </a>
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}
