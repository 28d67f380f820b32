import { parseJson, readLocal } from '../session/storage';
import { parseServerTime } from '../session/serverTime';
import type { CalendarEvent } from '../session/types';

// The economic calendar's rules: priorities, the stored filter, and which events are shown in which order
// under which day headings. Times are read by the one server-time parser; an event whose time cannot be read
// is shown with its text as received, after all others, and is never today's nor past.

export type PriorityKey = 'high' | 'medium' | 'low';

export interface CalendarPriority {
  key: PriorityKey;
  label: string;
  color: string;
}

export const CALENDAR_PRIORITIES: readonly CalendarPriority[] = [
  { key: 'high', label: 'High', color: '#e0352b' },
  { key: 'medium', label: 'Medium', color: '#f59e0b' },
  { key: 'low', label: 'Low', color: '#16a34a' },
];

export const CAL_IMPACTS_KEY = 'qv_cal_impacts';
export const CAL_WEEK_KEY = 'qv_cal_week';

/** Ten minutes between reloads while the calendar is shown. */
export const CALENDAR_RELOAD_MS = 600_000;

const ALL_PRIORITIES: readonly PriorityKey[] = CALENDAR_PRIORITIES.map((p) => p.key);

function isPriorityKey(value: unknown): value is PriorityKey {
  return typeof value === 'string' && (ALL_PRIORITIES as readonly string[]).includes(value);
}

/** "high" and "medium" in any case are themselves; everything else, missing and empty included, is "low". */
export function normalizeImpact(impact: unknown): PriorityKey {
  const key = typeof impact === 'string' ? impact.toLowerCase() : '';
  return key === 'high' || key === 'medium' ? key : 'low';
}

/**
 * The stored priority selection (JSON text of `qv_cal_impacts`): only known priorities are kept, each once, in
 * the stored order; when none remains (or the text is no list) all three are on, so the calendar is never
 * filtered down to nothing by an old or edited value.
 */
export function parseCalendarImpacts(text: string | null): PriorityKey[] {
  const parsed = parseJson(text);
  const keys = Array.isArray(parsed) ? parsed.filter(isPriorityKey) : [];
  const unique = keys.filter((key, i) => keys.indexOf(key) === i);
  return unique.length > 0 ? unique : [...ALL_PRIORITIES];
}

export function loadCalendarImpacts(): PriorityKey[] {
  return parseCalendarImpacts(readLocal(CAL_IMPACTS_KEY));
}

/** `qv_cal_week`: "1" is This week; anything else is Today. */
export function parseCalendarWeek(text: string | null): boolean {
  return text === '1';
}

/** Clicking a priority switches it, appending when it comes on; the last selected one cannot be switched off. */
export function toggleImpact(selected: readonly PriorityKey[], key: PriorityKey): PriorityKey[] {
  const next = selected.includes(key) ? selected.filter((k) => k !== key) : [...selected, key];
  return next.length > 0 ? next : [key];
}

/** Events of the whole reply per priority, whatever the day filter and the selection. */
export function impactCounts(events: readonly CalendarEvent[]): Record<PriorityKey, number> {
  const counts: Record<PriorityKey, number> = { high: 0, medium: 0, low: 0 };
  for (const event of events) counts[normalizeImpact(event.impact)] += 1;
  return counts;
}

const TIME_FORMAT = new Intl.DateTimeFormat('en-GB', { hour: '2-digit', minute: '2-digit', hourCycle: 'h23' });
const DAY_FORMAT = new Intl.DateTimeFormat('en-GB', { weekday: 'short', day: 'numeric', month: 'short' });

/** Local "14:30". */
export function formatEventTime(ms: number): string {
  return TIME_FORMAT.format(ms);
}

/** Local "Mon 3 Jun"; some platforms' data put a comma after the weekday, the heading has none. */
export function formatEventDay(ms: number): string {
  return DAY_FORMAT.format(ms).replace(',', '');
}

function sameLocalDay(a: number, b: number): boolean {
  const x = new Date(a);
  const y = new Date(b);
  return x.getFullYear() === y.getFullYear() && x.getMonth() === y.getMonth() && x.getDate() === y.getDate();
}

export type CalendarRow =
  | { kind: 'day'; key: string; text: string }
  | { kind: 'event'; key: string; event: CalendarEvent; time: string; past: boolean };

/** The heading of events whose time cannot be read: they have no day. */
export const UNKNOWN_DAY_TEXT = '—';

/**
 * The rows of the table at the moment `now`: events of the selected priorities (today's only unless `week`),
 * earliest first with unreadable times last, each under its day's heading in week mode.
 */
export function calendarRows(
  events: readonly CalendarEvent[],
  selected: readonly PriorityKey[],
  week: boolean,
  now: number,
): CalendarRow[] {
  const timed = events
    .map((event, index) => ({ event, index, at: parseServerTime(typeof event.time === 'string' ? event.time : null) }))
    .filter(({ event }) => selected.includes(normalizeImpact(event.impact)))
    .filter(({ at }) => week || (at !== null && sameLocalDay(at, now)));
  // Unreadable times after all readable ones; equal times keep the reply's order.
  timed.sort((a, b) => {
    if (a.at === null || b.at === null) return a.at === b.at ? a.index - b.index : a.at === null ? 1 : -1;
    return a.at - b.at || a.index - b.index;
  });

  const rows: CalendarRow[] = [];
  let lastDay: string | null = null;
  for (const { event, index, at } of timed) {
    if (week) {
      const day = at === null ? UNKNOWN_DAY_TEXT : formatEventDay(at);
      if (day !== lastDay) rows.push({ kind: 'day', key: `day-${rows.length}`, text: day });
      lastDay = day;
    }
    rows.push({
      kind: 'event',
      key: `ev-${index}`,
      event,
      time: at === null ? event.time : formatEventTime(at),
      past: at !== null && at < now,
    });
  }
  return rows;
}

/** The text of the empty table: "No events with the selected priority this week." or "… today.". */
export function noEventsText(week: boolean): string {
  return `No events with the selected priority ${week ? 'this week' : 'today'}.`;
}
