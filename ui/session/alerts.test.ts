import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memoryStorage } from './memoryStorage';
import type { AlertRule, Tick } from './types';

const alertBeep = vi.hoisted(() => vi.fn());
vi.mock('./sounds', () => ({ alertBeep }));

import { alertText, checkAlerts, loadAlerts, ruleMatches, saveAlerts, shortestDecimal } from './alerts';
import { getState, setState } from './store';

const rule = (over: Partial<AlertRule> = {}): AlertRule => ({
  id: 'r1', symbol: 'EURUSD', field: 'bid', cond: '>', value: 1.1, enabled: true, ...over,
});
const tick = (bid: number, ask = bid + 0.0001, symbol = 'EURUSD'): Tick => ({ symbol, bid, ask, timestamp: 5 });

class FakeNotification {
  static permission = 'granted';
  static shown: { title: string; body?: string }[] = [];
  constructor(title: string, options?: { body?: string }) {
    FakeNotification.shown.push({ title, body: options?.body });
  }
}

let storage: Storage;
const stored = () => JSON.parse(storage.getItem('qv_alerts') ?? 'null') as unknown;

beforeEach(() => {
  vi.useFakeTimers({ now: new Date('2026-03-02T09:30:00Z') });
  storage = memoryStorage();
  vi.spyOn(storage, 'setItem');
  vi.stubGlobal('localStorage', storage);
  FakeNotification.permission = 'granted';
  FakeNotification.shown = [];
  vi.stubGlobal('Notification', FakeNotification);
  alertBeep.mockClear();
  setState({ alerts: [], journal: [] });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('ruleMatches', () => {
  it.each([
    ['bid > level, at the level', rule(), tick(1.1), false],
    ['bid > level, just above', rule(), tick(1.10001), true],
    ['ask > level uses the ask', rule({ field: 'ask' }), tick(1.0999, 1.1001), true],
    ['< fires below', rule({ cond: '<' }), tick(1.0999), true],
    ['< never at equality', rule({ cond: '<' }), tick(1.1), false],
    ['an unknown cond acts as <', rule({ cond: 'below' }), tick(1.05), true],
    ['an unknown cond does not fire above', rule({ cond: '>=' }), tick(1.2), false],
    ['another symbol never fires', rule(), tick(1.5, 1.5, 'GBPUSD'), false],
    ['a disabled rule never fires', rule({ enabled: false }), tick(1.5), false],
  ])('%s', (_case, r, t, fires) => {
    expect(ruleMatches(r, t)).toBe(fires);
  });
});

describe('alertText', () => {
  it.each([
    [rule(), tick(1.10001), 'Alert: EURUSD bid > 1.1 (now 1.10001)'],
    [rule({ value: 1.0855, note: 'breakout' }), tick(1.08551), 'Alert: EURUSD bid > 1.0855 — breakout (now 1.08551)'],
    [rule({ field: 'ask', cond: '<', value: 150 }), tick(149, 149.5), 'Alert: EURUSD ask < 150 (now 149.5)'],
    [rule({ value: 0.0000001, cond: '<' }), tick(0), 'Alert: EURUSD bid < 0.0000001 (now 0)'],
  ])('%#: %s', (r, t, text) => {
    expect(alertText(r, t)).toBe(text);
  });

  it.each([
    [1.0855, '1.0855'],
    [2.5, '2.5'],
    [1e-7, '0.0000001'],
    [-1.5e-8, '-0.000000015'],
    [1e21, '1000000000000000000000'],
    [1.5e22, '15000000000000000000000'],
  ])('shortestDecimal(%d) = %s', (value, text) => {
    expect(shortestDecimal(value)).toBe(text);
  });
});

describe('loadAlerts and saveAlerts', () => {
  it('stores the list as JSON and sets it in the store; reads it back', () => {
    const rules = [rule(), rule({ id: 'r2', note: 'x' })];
    saveAlerts(rules);
    expect(getState().alerts).toBe(rules);
    expect(stored()).toEqual(rules);
    expect(loadAlerts()).toEqual(rules);
  });

  it('gives an empty list for missing or unreadable storage', () => {
    expect(loadAlerts()).toEqual([]);
    storage.setItem('qv_alerts', '{not json');
    expect(loadAlerts()).toEqual([]);
  });

  it('lets a failing write reach the caller and leaves the store as it was', () => {
    const before = getState().alerts;
    vi.mocked(storage.setItem).mockImplementation(() => {
      throw new Error('quota');
    });
    expect(() => saveAlerts([rule()])).toThrow('quota');
    expect(getState().alerts).toBe(before);
  });
});

describe('checkAlerts', () => {
  it('fires a rule once: disabled and stamped, a journal line, a beep and a notification titled Quorvex', () => {
    setState({ alerts: [rule()] });
    checkAlerts(tick(1.1));
    expect(getState().journal).toEqual([]);

    checkAlerts(tick(1.10001));
    const stamped = { ...rule(), enabled: false, triggered: Date.now() };
    expect(getState().alerts).toEqual([stamped]);
    expect(stored()).toEqual([stamped]);
    expect(getState().journal).toHaveLength(1);
    expect(getState().journal[0]).toMatch(/ {2}Alert: EURUSD bid > 1\.1 \(now 1\.10001\)$/);
    expect(alertBeep).toHaveBeenCalledTimes(1);
    expect(FakeNotification.shown).toEqual([{ title: 'Quorvex', body: 'Alert: EURUSD bid > 1.1 (now 1.10001)' }]);

    checkAlerts(tick(1.2));
    expect(alertBeep).toHaveBeenCalledTimes(1);
  });

  it('fires two matching rules in list order with one save, leaving the others as they were', () => {
    const other = rule({ id: 'other', symbol: 'GBPUSD' });
    setState({ alerts: [rule({ id: 'a', note: 'first' }), other, rule({ id: 'b', field: 'ask', value: 1.05 })] });
    checkAlerts(tick(1.2));
    const alerts = getState().alerts;
    expect(alerts.map((r) => [r.id, r.enabled])).toEqual([['a', false], ['other', true], ['b', false]]);
    expect(alerts[1]).toBe(other);
    expect(storage.setItem).toHaveBeenCalledTimes(1);
    expect(alertBeep).toHaveBeenCalledTimes(2);
    expect(FakeNotification.shown.map((n) => n.body)).toEqual([
      'Alert: EURUSD bid > 1.1 — first (now 1.2)',
      'Alert: EURUSD ask > 1.05 (now 1.2001)',
    ]);
    // one line per rule, newest first
    expect(getState().journal.map((line) => line.replace(/^.*? {2}/, ''))).toEqual([
      'Alert: EURUSD ask > 1.05 (now 1.2001)',
      'Alert: EURUSD bid > 1.1 — first (now 1.2)',
    ]);
  });

  it.each(['default', 'denied'])('still journals and beeps with notification permission %s', (permission) => {
    FakeNotification.permission = permission;
    setState({ alerts: [rule()] });
    checkAlerts(tick(1.3));
    expect(getState().journal).toHaveLength(1);
    expect(alertBeep).toHaveBeenCalledTimes(1);
    expect(FakeNotification.shown).toEqual([]);
  });

  it('works where the platform offers no notifications or refuses to show one', () => {
    vi.stubGlobal('Notification', undefined);
    setState({ alerts: [rule()] });
    checkAlerts(tick(1.3));
    vi.stubGlobal('Notification', Object.assign(function refused() {
      throw new Error('not allowed');
    }, { permission: 'granted' }));
    setState({ alerts: [rule({ id: 'r2' })] });
    expect(() => checkAlerts(tick(1.3))).not.toThrow();
    expect(alertBeep).toHaveBeenCalledTimes(2);
  });

  it('announces and disables before persisting; a failing save costs one journal line and stops nothing', () => {
    vi.mocked(storage.setItem).mockImplementation(() => {
      throw new Error('quota exceeded');
    });
    setState({ alerts: [rule({ id: 'a' }), rule({ id: 'b', cond: '<', value: 1 })] });
    checkAlerts(tick(1.2));
    expect(getState().alerts.map((r) => r.enabled)).toEqual([false, true]);
    expect(getState().journal.map((line) => line.replace(/^.*? {2}/, ''))).toEqual([
      'alerts: not saved: quota exceeded',
      'Alert: EURUSD bid > 1.1 (now 1.2)',
    ]);
    expect(FakeNotification.shown).toHaveLength(1);

    // the next tick still checks the remaining rule
    checkAlerts(tick(0.9));
    expect(getState().alerts.map((r) => r.enabled)).toEqual([false, false]);
    expect(alertBeep).toHaveBeenCalledTimes(2);
  });
});
