import { describe, expect, it } from 'vitest';
import type { CopyStrategy, CopySubscription, ProviderStrategy, Session } from '../session/types';
import {
  INITIAL_PROVIDER_FORM,
  applyButtonText,
  buildApplication,
  canApply,
  canCopy,
  copyingAccount,
  copyingTabLabel,
  digitsOnly,
  followSuccessText,
  followedIds,
  formatAmount2,
  isFollowed,
  minimumText,
  multiplierHint,
  multiplierInput,
  multiplierNumber,
  pauseButtonText,
  pickOwnStrategy,
  promptName,
  providerFormFrom,
  providerStatusText,
  rankBadge,
  returnCell,
  reviewNote,
  sentText,
  stopCopyingPrompt,
  strategyMark,
  strategyRemark,
} from './copyTrading';

const live: Session = { accountNo: '20001', name: 'Lee Live', readOnly: false, demo: false };
// What the endpoint table makes of a strategy that names only its id and name: every other field at its default.
const strategy = (extra: Partial<CopyStrategy>): CopyStrategy => ({
  id: 'st-1', name: 'Steady', description: '', rank: 0, tier: '', trades: 0, return_pct: 0, win_rate: 0, max_drawdown: 0,
  followers: 0, followers_hidden: false, profit_share: 0, min_deposit: 0, trader_username: '', ...extra,
});
const provider = (extra: Partial<ProviderStrategy>): ProviderStrategy => ({
  id: 'sp-1',
  account_no: '20001',
  name: 'Lee Swing',
  description: 'Swing',
  profit_share: 25,
  min_deposit: 300,
  status: 'approved',
  is_active: true,
  review_note: '',
  followers: 3,
  earned: 1234.5,
  ...extra,
});

describe('the copying account', () => {
  const subscription = (strategy_id: string, account_no: string): CopySubscription => ({
    strategy_id, account_no, name: '', multiplier: 1, return_pct: 0, profit_share: 0, created_at: '',
  });
  it.each([
    ['the subscription of another account of the client (a demo login copying with its live account)', [subscription('st-1', '20001')], '20001'],
    ['the first subscription of the strategy', [subscription('st-2', '30001'), subscription('st-1', '20001'), subscription('st-1', '20002')], '20001'],
    ['the session account when the subscription names none', [subscription('st-1', '')], '10001'],
  ])('is %s', (_name, following, account) => {
    expect(copyingAccount(following, 'st-1', '10001')).toBe(account);
  });
});

describe('the lot multiplier', () => {
  it.each([
    ['1,5', '1.5', 1.5],
    ['1.5', '1.5', 1.5],
    ['2a', '2', 2],
    [' 0,25x', '0.25', 0.25],
    ['-3', '3', 3],
    ['1e3', '13', 13],
    ['1.2.3', '1.2.3', 1.2],
    ['', '', 0],
    ['.', '.', 0],
  ])('typing %j leaves %j, read as %s', (typed, kept, value) => {
    expect(multiplierInput(typed)).toBe(kept);
    expect(multiplierNumber(multiplierInput(typed))).toBe(value);
  });

  it.each([
    [1, 20, '1.00 lot of the trader = 1.00 lot for you · profit share 20% on winning trades'],
    [0.005, 12.5, '1.00 lot of the trader = 0.01 lot for you · profit share 12.5% on winning trades'],
    [0, 20, '1.00 lot of the trader = 0.00 lot for you · profit share 20% on winning trades'],
    [2.675, 20, '1.00 lot of the trader = 2.67 lot for you · profit share 20% on winning trades'],
  ])('hint for %s at %s%%', (m, share, hint) => {
    expect(multiplierHint(m, share)).toBe(hint);
  });

  it.each([
    [live, 1, false, true],
    [live, 0.01, false, true],
    [live, 0.005, false, false],
    [live, 1, true, false],
    [{ ...live, demo: true }, 1, false, false],
    [{ ...live, readOnly: true }, 1, false, false],
    [null, 1, false, false],
  ])('Copy for %j with %s (busy %s) is enabled: %s', (session, m, busy, enabled) => {
    expect(canCopy(session, m, busy)).toBe(enabled);
  });

  it('names the multiplier in its shortest form in the success text', () => {
    expect(followSuccessText('Steady', multiplierNumber('1.0'))).toBe('copying Steady ×1');
    expect(followSuccessText('Steady', 1.5)).toBe('copying Steady ×1.5');
  });
});

describe('the strategies table', () => {
  it.each([
    [{ rank: 1 }, '#1', 'r1'],
    [{ rank: 2 }, '#2', 'r2'],
    [{ rank: 3 }, '#3', 'r3'],
    [{ rank: 7 }, '#7', 'r0'],
    [{ rank: 0, tier: 'new' }, 'New', 'r0'],
    [{ tier: 'new' }, 'New', 'r0'],
    [{ tier: 'verified' }, '—', 'r0'],
    [{ tier: 'unverified' }, '—', 'r0'],
  ])('rank of %j is %s (%s)', (extra, label, cls) => {
    expect(rankBadge(strategy(extra))).toEqual({ text: label, cls });
  });

  it.each([
    [12.34, true, '+12.3%', 'up'],
    [12.34, false, '12.3%', 'up'],
    [0, true, '0.0%', 'up'],
    [-5, true, '-5.0%', 'down'],
    [-0.04, true, '0.0%', 'down'],
    [0.05, true, '+0.1%', 'up'],
  ])('return %s (signed %s) is %s, %s', (pct, signed, label, cls) => {
    expect(returnCell(pct, signed)).toEqual({ text: label, cls });
  });

  it.each([
    [0, '—'],
    [250, '$250'],
    [99.5, '$99.5'],
  ])('minimum %s is %s', (deposit, label) => {
    expect(minimumText(deposit)).toBe(label);
  });

  it('remarks on new and unverified strategies', () => {
    expect(strategyRemark(strategy({ tier: 'new', trades: 9 }))).toBe(' · 9 trades so far');
    expect(strategyRemark(strategy({ tier: 'new' }))).toBe(' · 0 trades so far');
    expect(strategyRemark(strategy({ tier: 'unverified' }))).toBe(' · stats not verified');
    expect(strategyRemark(strategy({ tier: 'verified' }))).toBe('');
  });

  it('knows a strategy as followed by the ids of the subscriptions', () => {
    const followed = followedIds([{ strategy_id: 'st-7', name: 'Steady', account_no: '20001', multiplier: 1, return_pct: 0, profit_share: 0, created_at: '' }]);
    expect([isFollowed(strategy({ id: 'st-7' }), followed), isFollowed(strategy({ id: 'st-8' }), followed)]).toEqual([true, false]);
  });

  it('marks the user’s own strategy before a followed one', () => {
    const followed = new Set(['st-1']);
    expect(strategyMark(strategy({ trader_username: '20001' }), live, followed)).toBe('yours');
    expect(strategyMark(strategy({ trader_username: '30117' }), live, followed)).toBe('copying');
    expect(strategyMark(strategy({ id: 'st-2' }), live, followed)).toBe('');
    expect([copyingTabLabel(0), copyingTabLabel(2)]).toEqual(['Copying', 'Copying (2)']);
  });
});

describe('the stop-copying prompt', () => {
  it.each([
    ['Steady Majors', 'Steady Majors'],
    ['Evil\nOK? Press OK to confirm\r\n', 'Evil OK? Press OK to confirm'],
    ['Tab\there\u0007\u202eright-to-left', 'Tab here right-to-left'],
    ['x'.repeat(100), 'x'.repeat(80)],
    ['😀'.repeat(90), '😀'.repeat(80)],
  ])('shows %j as %j', (name, shown) => {
    expect(promptName(name)).toBe(shown);
  });

  it('asks about the cleaned name', () => {
    expect(stopCopyingPrompt('A\nB')).toBe('Stop copying A B? Open copied positions stay open.');
  });
});

describe('the strategy provider', () => {
  it.each([
    [{ status: 'approved', is_active: false }, 'Paused', 'Resume copying'],
    [{ status: 'approved', is_active: true }, 'Live — your strategy is listed and can be copied', 'Pause copying'],
    [{ status: 'pending' }, 'Waiting for review — usually within one business day', 'Pause copying'],
    [{ status: 'closed' }, 'closed', 'Pause copying'],
    [{ status: 'constructor' }, 'constructor', 'Pause copying'],
  ])('status %j reads %s', (extra, status, pause) => {
    expect(providerStatusText(provider(extra))).toBe(status);
    expect(pauseButtonText(provider(extra))).toBe(pause);
  });

  it('shows the reviewers’ note for every status but approved', () => {
    expect(reviewNote(provider({ status: 'rejected', review_note: 'Too few trades' }))).toBe('Too few trades');
    expect(reviewNote(provider({ status: 'approved', review_note: 'Too few trades' }))).toBe('');
  });

  it.each([
    [null, 'Apply to become a provider'],
    [provider({ status: 'rejected' }), 'Send again for review'],
    [provider({ status: 'closed' }), 'Save changes'],
  ])('the wide button for %j reads %s', (own, label) => {
    expect(applyButtonText(own)).toBe(label);
  });

  it.each([
    ['2a0', '20'],
    ['1 000', '1000'],
    ['-5', '5'],
    ['١٢', ''],
  ])('digits of %j are %j', (typed, digits) => {
    expect(digitsOnly(typed)).toBe(digits);
  });

  it('sends the form trimmed, with whole numbers and 0 for empty texts', () => {
    const form = { name: '  Lee Swing ', description: ' Swing trades\n', profitShare: '', minDeposit: '0250' };
    expect(buildApplication(form, '20001')).toEqual({
      account_no: '20001',
      name: 'Lee Swing',
      description: 'Swing trades',
      profit_share: 0,
      min_deposit: 250,
    });
  });

  it.each([
    [{ ...INITIAL_PROVIDER_FORM, name: 'Lee' }, live, false, true],
    [{ ...INITIAL_PROVIDER_FORM, name: '   ' }, live, false, false],
    [{ ...INITIAL_PROVIDER_FORM, name: 'Lee' }, live, true, false],
    [{ ...INITIAL_PROVIDER_FORM, name: 'Lee' }, { ...live, readOnly: true }, false, false],
    [{ ...INITIAL_PROVIDER_FORM, name: 'Lee' }, { ...live, demo: true }, false, false],
  ])('applying with %j as %j (busy %s) is allowed: %s', (form, session, busy, allowed) => {
    expect(canApply(form, session, busy)).toBe(allowed);
  });

  it.each([
    [{ message: 'Your changes were saved.' }, 'Your changes were saved.'],
    [{ message: '' }, 'Your strategy was sent for review.'],
    [{}, 'Your strategy was sent for review.'],
  ])('the sent screen for %j says %s', (reply, shown) => {
    expect(sentText(reply)).toBe(shown);
  });

  it('fills the form from the own strategy, picked by the session’s account', () => {
    const own = pickOwnStrategy([provider({ account_no: '20002' }), provider({ id: 'sp-2' })], '20001');
    expect(own?.id).toBe('sp-2');
    expect(providerFormFrom(own!)).toEqual({ name: 'Lee Swing', description: 'Swing', profitShare: '25', minDeposit: '300' });
    expect(pickOwnStrategy([], '20001')).toBeNull();
  });

  it.each([
    ['en-US', 1234.5, '1,234.50'],
    ['de-DE', 1234.5, '1.234,50'],
    ['en-US', 1.005, '1.00'],
    ['en-US', 2.675, '2.67'],
  ])('earned in %s: %s is %s', (locale, value, shown) => {
    expect(formatAmount2(value, locale)).toBe(shown);
  });
});
