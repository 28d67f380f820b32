import { describe, expect, it, vi } from 'vitest';

// A zone half an hour off whole hours moves UTC midnight into the afternoon of the local day before.
vi.hoisted(() => {
  process.env.TZ = 'Asia/Kolkata';
});

import {
  calendarRows,
  impactCounts,
  noEventsText,
  normalizeImpact,
  parseCalendarImpacts,
  parseCalendarWeek,
  toggleImpact,
  type CalendarRow,
  type PriorityKey,
} from './calendar';
import type { CalendarEvent } from '../session/types';

const ev = (time: string, impact: string, title = `${impact} ${time}`): CalendarEvent => ({
  time,
  country: 'USD',
  impact,
  title,
  actual: '',
  forecast: '1.0',
  previous: 0.9,
});

/** Rows as short texts: "# Mon 3 Jun" for a heading, "14:30 title" (with "past") for an event. */
const texts = (rows: CalendarRow[]) =>
  rows.map((r) => (r.kind === 'day' ? `# ${r.text}` : `${r.time} ${r.event.title}${r.past ? ' past' : ''}`));

// 3 June 2024 is a Monday; 12:00 in Kolkata is 06:30 UTC.
const NOW = Date.UTC(2024, 5, 3, 6, 30);
const ALL: PriorityKey[] = ['high', 'medium', 'low'];

const WEEK: CalendarEvent[] = [
  ev('2024-06-04T08:00:00Z', 'Medium', 'tuesday'),
  ev('2024-06-03 09:00:00Z', 'HIGH', 'monday late'),
  ev('2024-06-02T19:00:00Z', 'high', 'monday 00:30 local'),
  ev('2024-06-02T18:00:00Z', 'High', 'sunday 23:30 local'),
  ev('soon', 'High', 'unreadable'),
  ev('2024-06-03T05:00:00+00:00', '', 'monday morning'),
];

describe('normalizeImpact', () => {
  it.each([
    ['High', 'high'],
    ['MEDIUM', 'medium'],
    ['medium', 'medium'],
    ['Low', 'low'],
    ['', 'low'],
    ['Holiday', 'low'],
    [undefined, 'low'],
    [3, 'low'],
  ])('%s counts as %s', (impact, key) => {
    expect(normalizeImpact(impact)).toBe(key);
  });
});

describe('the stored priority filter', () => {
  it.each([
    [null, ALL],
    ['not json', ALL],
    ['{"high":true}', ALL],
    ['[]', ALL],
    ['["bogus", 3, null]', ALL],
    ['["low","high"]', ['low', 'high']],
    ['["high","Extreme","high"]', ['high']],
    ['["medium","__proto__"]', ['medium']],
  ])('%s gives %j', (text, expected) => {
    expect(parseCalendarImpacts(text)).toEqual(expected);
  });

  it.each([
    [['high'], 'high', ['high']],
    [['high'], 'low', ['high', 'low']],
    [['low', 'high'], 'low', ['high']],
    [ALL, 'medium', ['high', 'low']],
  ] as const)('toggling %j with %s gives %j', (selected, key, expected) => {
    expect(toggleImpact(selected, key)).toEqual(expected);
  });

  it('reads the week flag only from "1"', () => {
    expect([parseCalendarWeek('1'), parseCalendarWeek('0'), parseCalendarWeek(null), parseCalendarWeek('true')]).toEqual([
      true,
      false,
      false,
      false,
    ]);
  });
});

describe('calendar rows', () => {
  it('shows this week by local day, earliest first, with unreadable times last under their own heading', () => {
    expect(texts(calendarRows(WEEK, ALL, true, NOW))).toEqual([
      '# Sun 2 Jun',
      '23:30 sunday 23:30 local past',
      '# Mon 3 Jun',
      '00:30 monday 00:30 local past',
      '10:30 monday morning past',
      '14:30 monday late',
      '# Tue 4 Jun',
      '13:30 tuesday',
      '# —',
      'soon unreadable',
    ]);
  });

  it('shows today only by the local calendar date, never an unreadable time', () => {
    expect(texts(calendarRows(WEEK, ALL, false, NOW))).toEqual([
      '00:30 monday 00:30 local past',
      '10:30 monday morning past',
      '14:30 monday late',
    ]);
  });

  it('keeps only the selected priorities, an empty impact counting as low', () => {
    expect(texts(calendarRows(WEEK, ['low'], false, NOW))).toEqual(['10:30 monday morning past']);
    expect(texts(calendarRows(WEEK, ['medium'], false, NOW))).toEqual([]);
    expect(noEventsText(false)).toBe('No events with the selected priority today.');
    expect(noEventsText(true)).toBe('No events with the selected priority this week.');
  });

  it('keeps the reply order for equal times', () => {
    const same = [ev('2024-06-03T10:00:00Z', 'High', 'first'), ev('2024-06-03T10:00:00Z', 'Low', 'second')];
    expect(texts(calendarRows(same, ALL, false, NOW))).toEqual(['15:30 first', '15:30 second']);
  });

  it('counts every event of the reply per priority, whatever the day and the selection', () => {
    expect(impactCounts(WEEK)).toEqual({ high: 4, medium: 1, low: 1 });
  });
});
