// Texts and controls of the Strategy Tester and Inputs tabs.
import type { ScriptInput, StrategySummary } from '../indicators/types';
import { readDecimal } from '../session/decimalText';

export const SOURCE_CHOICES = ['close', 'open', 'high', 'low', 'hl2', 'hlc3', 'ohlc4'] as const;

/** "-" for a negative amount, "$", then the absolute amount with two decimals in the page's locale. */
export function formatDollars(amount: number, locale?: string): string {
  if (!Number.isFinite(amount)) return '';
  // Cents are rounded on the exact binary value first (1.005 is 1.00499… and gives 1.00); the locale only groups
  // and marks the already rounded amount.
  const cents = Number(Math.abs(amount).toFixed(2));
  const text = cents.toLocaleString(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  // A negative amount that rounds to 0.00 still keeps its sign, as the amount is negative.
  return `${amount < 0 ? '-' : ''}$${text}`;
}

/** A bar time as short month, day, and hours and minutes of two digits, in the page's locale and time zone. */
export function formatTradeTime(time: number | undefined, locale?: string): string {
  if (time === undefined || !Number.isFinite(time)) return '';
  // hourCycle h23, not hour12 false: the latter picks the 1-24 cycle in some locales and shows midnight as 24:05.
  return new Date(time).toLocaleString(locale, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
}

/** A number with fixed decimals, or empty when it is missing. */
export function fixedOrEmpty(value: number | undefined, decimals: number): string {
  return value === undefined ? '' : value.toFixed(decimals);
}

export interface SummaryItem {
  label: string;
  value: string;
  className?: string;
}

/** The items of the summary row, the Open item only while a position is open. */
export function summaryItems(s: StrategySummary): SummaryItem[] {
  const money = (x: number | undefined) => (x === undefined ? '' : formatDollars(x));
  const items: SummaryItem[] = [
    { label: 'Net profit ', value: money(s.net_profit), className: s.net_profit !== undefined && s.net_profit >= 0 ? 'up' : 'down' },
    { label: 'Trades ', value: s.trades === undefined ? '' : String(s.trades) },
    { label: 'Win rate ', value: s.win_rate === undefined ? '' : `${s.win_rate}%` },
    { label: 'Profit factor ', value: s.profit_factor === null ? '—' : String(s.profit_factor) },
    { label: 'Max drawdown ', value: money(s.max_drawdown), className: 'down' },
  ];
  if (s.open_lots !== undefined && s.open_lots !== 0) {
    items.push({ label: 'Open ', value: `${s.open_lots > 0 ? 'long' : 'short'} ${money(s.open_pnl)}` });
  }
  return items;
}

export type InputControl = 'check' | 'options' | 'source' | 'text';

/** The control of an input: the first rule that fits. */
export function inputControlOf(input: ScriptInput): InputControl {
  if (input.kind === 'bool') return 'check';
  if (Array.isArray(input.options) && input.options.length > 0) return 'options';
  if (input.kind === 'source') return 'source';
  return 'text';
}

/** The whole text is a decimal number: optional sign, digits with an optional point or comma, or a fraction alone. */
const NUMBER_TEXT = /^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)$/;

const isNumberKind = (kind: string): boolean => kind === 'int' || kind === 'float';

/**
 * What a text field stores: for an int or float input the number the text reads as (a decimal comma reads as a
 * point, "1." as 1), the empty text for an empty field, and nothing (undefined) for a text that reads as no
 * number ("abc", "12abc", a lone "-"): such a value is neither sent nor stored, and the field is marked instead.
 * Other kinds store the text as typed.
 */
export function inputValueOfText(kind: string, text: string): unknown {
  if (!isNumberKind(kind)) return text;
  const trimmed = text.trim();
  if (trimmed === '') return '';
  return NUMBER_TEXT.test(trimmed) ? readDecimal(trimmed) : undefined;
}

/** Whether a typed text cannot be stored for the input: a number input whose text reads as no number. */
export function isUnreadableInput(input: ScriptInput, text: string | undefined): boolean {
  return text !== undefined && inputControlOf(input) === 'text' && isNumberKind(input.kind) && inputValueOfText(input.kind, text) === undefined;
}

/** What Apply says while inputs hold texts that read as no number; empty when there are none. */
export function needsNumberText(titles: readonly string[]): string {
  if (titles.length === 0) return '';
  const names = titles.map((t) => `"${t}"`).join(', ');
  return titles.length === 1 ? `Input ${names} needs a number.` : `Inputs ${names} need numbers.`;
}

/** A value as a control shows it. */
export function inputText(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}
