import { shortestDecimal } from '../session/alerts';
import { readDecimal } from '../session/decimalText';
import type { CopyStrategy, CopySubscription, MessageReply, ProviderApplication, ProviderStrategy, Session } from '../session/types';

// The rules of the Copy Trading dialog: what its tables show, the lot multiplier, the provider's status and
// form, and the texts of its actions. Strategy names and descriptions are written by other clients: they are
// only ever shown as text, and the one place they reach a system prompt cleans them first.

export const COPY_TABS = ['Strategies', 'Copying', 'My strategy'] as const;
export type CopyTab = (typeof COPY_TABS)[number];

/** The smallest multiplier that may be copied. */
export const MIN_MULTIPLIER = 0.01;
export const INITIAL_MULTIPLIER = '1.0';

/** n decimals rounded half away from zero on the exact value (toFixed does that); a rounded-away minus is dropped. */
export function fixed(value: number, decimals: number): string {
  const out = value.toFixed(decimals);
  return /^-0(\.0*)?$/.test(out) ? out.slice(1) : out;
}

/**
 * The multiplier field keeps digits and points of whatever is typed or pasted; a decimal comma becomes a point,
 * so "1,5" is 1.5 and never silently 15.
 */
export function multiplierInput(typed: string): string {
  return typed.replace(/,/g, '.').replace(/[^0-9.]/g, '');
}

/** The multiplier text as a number: its longest leading decimal number, 0 when none. */
export function multiplierNumber(typed: string): number {
  return readDecimal(typed);
}

export function multiplierHint(multiplier: number, profitShare: number): string {
  return (
    `1.00 lot of the trader = ${fixed(multiplier, 2)} lot for you · ` +
    `profit share ${shortestDecimal(profitShare)}% on winning trades`
  );
}

export interface RankBadge {
  text: string;
  cls: 'r0' | 'r1' | 'r2' | 'r3';
}

export function rankBadge(strategy: CopyStrategy): RankBadge {
  const rank = strategy.rank;
  const cls = rank === 1 ? 'r1' : rank === 2 ? 'r2' : rank === 3 ? 'r3' : 'r0';
  if (rank !== 0) return { text: `#${rank}`, cls };
  return { text: strategy.tier === 'new' ? 'New' : '—', cls };
}

/** The small remark after a strategy's name: trades so far for a new one, unverified statistics. */
export function strategyRemark(strategy: CopyStrategy): string {
  if (strategy.tier === 'new') return ` · ${strategy.trades} trades so far`;
  if (strategy.tier === 'unverified') return ' · stats not verified';
  return '';
}

/** "+12.3%" (signed) or "12.3%"; 0 and above is `up`, below `down`. */
export function returnCell(returnPct: number, signed: boolean): { text: string; cls: 'up' | 'down' } {
  const value = returnPct;
  const body = fixed(value, 1);
  return { text: `${signed && value > 0 ? '+' : ''}${body}%`, cls: value >= 0 ? 'up' : 'down' };
}

/** A percentage in its shortest decimal form: "48.5%". */
export function percentText(value: number): string {
  return `${shortestDecimal(value)}%`;
}

export function minimumText(minDeposit: number): string {
  const value = minDeposit;
  return value !== 0 ? `$${shortestDecimal(value)}` : '—';
}

export function copiersText(strategy: CopyStrategy): string {
  return strategy.followers_hidden === true ? 'New' : String(strategy.followers);
}

export function isOwnStrategy(strategy: CopyStrategy, session: Session | null): boolean {
  return session !== null && strategy.trader_username === session.accountNo;
}

/** Whether the user copies the strategy; ids are compared as texts, as the followed set holds them. */
export function isFollowed(strategy: CopyStrategy, followed: ReadonlySet<string>): boolean {
  return followed.has(strategy.id);
}

/** The last column of the strategies table: "yours", "copying" or nothing. */
export function strategyMark(strategy: CopyStrategy, session: Session | null, followed: ReadonlySet<string>): string {
  if (isOwnStrategy(strategy, session)) return 'yours';
  return isFollowed(strategy, followed) ? 'copying' : '';
}

export function copyingTabLabel(subscriptions: number): string {
  return subscriptions > 0 ? `Copying (${subscriptions})` : 'Copying';
}

/** The longest name a prompt shows. */
export const PROMPT_NAME_MAX = 80;

/**
 * A name as a system prompt may show it: control characters and line breaks (which could fake a second
 * question in the prompt) are dropped, blanks squeezed, and the name cut to 80 characters.
 */
export function promptName(name: string): string {
  // eslint-disable-next-line no-control-regex
  const clean = name.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029\u200e\u200f\u202a-\u202e\u2066-\u2069]+/g, ' ');
  const squeezed = clean.replace(/\s+/g, ' ').trim();
  const chars = Array.from(squeezed);
  return chars.length > PROMPT_NAME_MAX ? chars.slice(0, PROMPT_NAME_MAX).join('') : squeezed;
}

export function stopCopyingPrompt(name: string): string {
  return `Stop copying ${promptName(name)}? Open copied positions stay open.`;
}

export const followSuccessText = (name: string, multiplier: number) => `copying ${name} ×${shortestDecimal(multiplier)}`;
export const unfollowSuccessText = (name: string) => `stopped copying ${name}`;

/** The journal line of a failed action: the action and the server's text. */
export const actionFailureText = (action: string, message: string) => `${action} failed: ${message}`;

/** The account's own strategy: the first whose account is the session's. */
export function pickOwnStrategy(list: readonly ProviderStrategy[], accountNo: string): ProviderStrategy | null {
  return list.find((p) => p.account_no === accountNo) ?? null;
}

// ---- the strategy provider ----

export const NAME_MAX = 40;
export const DESCRIPTION_MAX = 1000;

export const PROVIDER_STATUS_TEXT: Readonly<Record<string, string>> = {
  pending: 'Waiting for review — usually within one business day',
  approved: 'Live — your strategy is listed and can be copied',
  rejected: 'Not approved — update the details and send again',
  suspended: 'Suspended — copying is stopped, contact support',
};

export const DEFAULT_SENT_TEXT = 'Your strategy was sent for review.';

export interface ProviderForm {
  name: string;
  description: string;
  profitShare: string;
  minDeposit: string;
}

export const INITIAL_PROVIDER_FORM: ProviderForm = { name: '', description: '', profitShare: '20', minDeposit: '100' };

export function providerFormFrom(own: ProviderStrategy): ProviderForm {
  return {
    name: own.name,
    description: own.description,
    profitShare: String(own.profit_share),
    minDeposit: String(own.min_deposit),
  };
}

/** Only the digits 0 to 9 of what was typed or pasted: "2a0" is "20", "1 000" is "1000". */
export function digitsOnly(typed: string): string {
  return typed.replace(/[^0-9]/g, '');
}

export function isApproved(own: ProviderStrategy): boolean {
  return own.status === 'approved';
}

/** "Paused" for an approved strategy not copying; else the status's text, or the status itself when unknown. */
export function providerStatusText(own: ProviderStrategy): string {
  const status = own.status;
  if (status === 'approved' && own.is_active !== true) return 'Paused';
  return Object.prototype.hasOwnProperty.call(PROVIDER_STATUS_TEXT, status) ? PROVIDER_STATUS_TEXT[status] : status;
}

/** The reviewers' note is shown for every status but approved. */
export function reviewNote(own: ProviderStrategy): string {
  return isApproved(own) ? '' : own.review_note;
}

export function pauseButtonText(own: ProviderStrategy): string {
  return own.is_active === true ? 'Pause copying' : 'Resume copying';
}

export function pauseSuccessText(wasActive: boolean): string {
  return wasActive ? 'copying paused' : 'copying resumed';
}

export function applyButtonText(own: ProviderStrategy | null): string {
  if (own === null) return 'Apply to become a provider';
  return own.status === 'rejected' ? 'Send again for review' : 'Save changes';
}

/** Whole number of a digits-only text in base ten, 0 when empty. */
function wholeNumber(digits: string): number {
  const value = parseInt(digits, 10);
  return Number.isFinite(value) ? value : 0;
}

export function buildApplication(form: ProviderForm, accountNo: string): ProviderApplication {
  return {
    account_no: accountNo,
    name: form.name.trim(),
    description: form.description.trim(),
    profit_share: wholeNumber(form.profitShare),
    min_deposit: wholeNumber(form.minDeposit),
  };
}

/** The wide button works for a live master login with a name that is not only blanks. */
export function canApply(form: ProviderForm, session: Session | null, busy: boolean): boolean {
  return !busy && session !== null && !session.readOnly && !session.demo && form.name.trim() !== '';
}

/** The text of the sent screen: the server's message, or the default when it sent none. */
export function sentText(reply: MessageReply): string {
  return reply.message !== undefined && reply.message !== '' ? reply.message : DEFAULT_SENT_TEXT;
}

/**
 * Two decimals, grouped as the user's locale writes numbers: 1234.5 is 1,234.50 in US English. Rounded first on
 * the exact value as every amount of the terminal is (1.005 is 1.00); the locale's own rounding works on the
 * shortest decimal text and would give 1.01.
 */
export function formatAmount2(value: number, locale?: string): string {
  const rounded = Number(fixed(value, 2));
  return rounded.toLocaleString(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
}

/** Copying is for live master logins with a multiplier of at least 0.01. */
export function canCopy(session: Session | null, multiplier: number, busy: boolean): boolean {
  return !busy && session !== null && !session.readOnly && !session.demo && multiplier >= MIN_MULTIPLIER;
}

/**
 * The account that copies a followed strategy: the subscription's own account (a login may copy with another
 * account of its client), else the session's when the server named none.
 */
export function copyingAccount(following: readonly CopySubscription[], strategyId: string, sessionAccount: string): string {
  const account = following.find((s) => s.strategy_id === strategyId)?.account_no ?? '';
  return account !== '' ? account : sessionAccount;
}

/** The list of strategy ids the user copies. */
export function followedIds(following: readonly CopySubscription[]): ReadonlySet<string> {
  return new Set(following.map((s) => s.strategy_id));
}
