import { parseServerTime } from '../session/serverTime';

// How the information pages write what the server sends: its values as plain text, and its times in the
// British forms of the pages. Times are read by the one server-time parser; a text it cannot read is shown as
// received.

/** A server value as cell text: texts unchanged, finite numbers in their usual form, anything else empty. */
export function cellText(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

const DAY_TIME = new Intl.DateTimeFormat('en-GB', { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const DATE_TIME = new Intl.DateTimeFormat('en-GB', {
  day: '2-digit',
  month: 'short',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

function formatWith(format: Intl.DateTimeFormat, value: unknown): string {
  const text = cellText(value);
  const ms = parseServerTime(text);
  return ms === null ? text : format.format(ms);
}

/** A server time as local "3 Jun, 14:30" (news and analysis); the text as received when it cannot be read. */
export function formatDayTime(value: unknown): string {
  return formatWith(DAY_TIME, value);
}

/** A server time as local "03 Jun 2024, 14:30" (mailbox); the text as received when it cannot be read. */
export function formatDateTime(value: unknown): string {
  return formatWith(DATE_TIME, value);
}
