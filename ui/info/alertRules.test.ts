import { describe, expect, it } from 'vitest';
import type { AlertRule } from '../session/types';
import {
  alertAddedText,
  canCreate,
  conditionText,
  defaultPriceText,
  removeRule,
  ruleFromForm,
  stateText,
  toggleRule,
  type AlertForm,
} from './alertRules';

const form = (value: string, note = ''): AlertForm => ({ symbol: 'EURUSD', field: 'ask', cond: '<', value, note });

describe('making a rule', () => {
  it.each([
    ['1.08514', 1.08514],
    ['1.2abc', 1.2],
    [' 1,5', 1.5],
    ['0.0000001', 1e-7],
  ])('price %j makes a rule of %s', (text, value) => {
    expect(canCreate(form(text))).toBe(true);
    expect(ruleFromForm(form(text), 'id1')).toEqual({ id: 'id1', symbol: 'EURUSD', field: 'ask', cond: '<', value, enabled: true });
  });

  it.each(['', 'abc', '0', '-1.2', '0.000'])('price %j makes none', (text) => {
    expect(canCreate(form(text))).toBe(false);
    expect(ruleFromForm(form(text), 'id1')).toBeNull();
  });

  it('keeps a trimmed comment and leaves out one of blanks only', () => {
    expect(ruleFromForm(form('1.1', '  near highs '), 'a')?.note).toBe('near highs');
    expect(ruleFromForm(form('1.1', '   '), 'a')).not.toHaveProperty('note');
  });

  it('writes the journal line with the plain number', () => {
    expect(alertAddedText(ruleFromForm(form('0.0000001'), 'a')!)).toBe('alert added: EURUSD ask < 0.0000001');
  });

  it.each([
    [1.08514, 5, '1.08514'],
    [1.005, 2, '1.00'],
    [2.675, 2, '2.67'],
    [undefined, 5, ''],
  ])('fills the price from the bid %s with %i digits as %j', (bid, digits, text) => {
    expect(defaultPriceText(bid, digits)).toBe(text);
  });
});

describe('editing the rule list', () => {
  const fired: AlertRule = { id: 'a', symbol: 'EURUSD', field: 'bid', cond: '>', value: 1.1, enabled: false, triggered: 5 };
  const other: AlertRule = { id: 'b', symbol: 'GBPUSD', field: 'ask', cond: '<', value: 1.2, enabled: true };

  it('flips only the rule it names, so a fired rule stays off while another is switched', () => {
    const next = toggleRule([fired, other], 'b');
    expect(next).toEqual([fired, { ...other, enabled: false }]);
    expect(next[0]).toBe(fired);
    expect(toggleRule(next, 'a')[0]).toEqual({ ...fired, enabled: true });
  });

  it('removes only the rule it names', () => {
    expect(removeRule([fired, other], 'a')).toEqual([other]);
  });

  it.each([
    [other, 'Active'],
    [{ ...other, enabled: false }, 'Off'],
    [fired, 'Triggered t5'],
    [{ ...fired, enabled: true }, 'Active'],
  ])('states %j as %s', (rule, text) => {
    expect(stateText(rule, (ms) => `t${ms}`)).toBe(text);
  });

  it('names the condition', () => {
    expect([conditionText(fired), conditionText(other)]).toEqual(['Bid rises above', 'Ask falls below']);
  });
});
