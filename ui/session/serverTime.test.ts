import { afterAll, describe, expect, it } from 'vitest';
import { formatLocalDateTime, formatTimestamp, parseServerTime } from './serverTime';

// A half-hour offset catches code that drops the minutes of a zone or mixes local and UTC fields.
const previousZone = process.env.TZ;
process.env.TZ = 'Asia/Kolkata';
afterAll(() => {
  process.env.TZ = previousZone;
});

const UTC_0905 = Date.UTC(2024, 2, 7, 9, 5, 0);

describe('parseServerTime', () => {
  it.each([
    ['2024-03-07T09:05:00Z', UTC_0905],
    ['2024-03-07 09:05:00Z', UTC_0905],
    ['2024-03-07 09:05:00+00', UTC_0905],
    ['2024-03-07 12:05:00+03', UTC_0905],
    ['2024-03-07T12:05:00+03:00', UTC_0905],
    ['2024-03-07T14:35:00+0530', UTC_0905],
    ['2024-03-07T03:35:00-05:30', UTC_0905],
    ['2024-03-07T09:05Z', UTC_0905],
    ['2024-03-07T09:05:00.250Z', UTC_0905 + 250],
    ['2024-03-07 09:05:00.5+00', UTC_0905 + 500],
    ['2024-03-07T09:05:00.123456789Z', UTC_0905 + 123],
    // without a zone the text is local time: 14:35 in Kolkata is 09:05 UTC
    ['2024-03-07 14:35:00', UTC_0905],
    ['2024-03-07T14:35:00', UTC_0905],
    ['2024-02-29T00:00:00Z', Date.UTC(2024, 1, 29)],
    // two-digit years stay in the first century, not 1900-1999
    ['0099-01-01T00:00:00Z', -59042995200000],
  ])('%s', (text, expected) => {
    expect(parseServerTime(text)).toBe(expected);
  });

  it.each([
    [''],
    ['yesterday'],
    ['2024-03-07'],
    ['2024-03-07  09:05:00'],
    ['2024-03-07X09:05:00'],
    [' 2024-03-07T09:05:00Z'],
    ['2024-03-07T09:05:00 Z'],
    ['2024-03-07T09:05:00+3'],
    ['2024-03-07T09:05:00+03:0'],
    ['2024-02-30T09:05:00Z'],
    ['2023-02-29T09:05:00Z'],
    ['2024-13-01T09:05:00Z'],
    ['2024-00-01T09:05:00Z'],
    ['2024-03-07T24:00:00Z'],
    ['2024-03-07T09:60:00Z'],
    ['2024-03-07T09:05:60Z'],
    ['2024-03-07T09:05:00+24:00'],
    ['2024-03-07T09:05:00+03:60'],
    ['1709802300000'],
  ])('%j is unreadable', (text) => {
    expect(parseServerTime(text)).toBeNull();
  });

  it.each([[null], [undefined]])('%s is unreadable', (text) => {
    expect(parseServerTime(text)).toBeNull();
  });
});

describe('formatTimestamp', () => {
  it.each([
    ['2024-03-07 09:05:00+00', '2024.03.07 14:35:00'],
    ['2024-03-07T09:05:00Z', '2024.03.07 14:35:00'],
    ['2024-03-07 09:05:00', '2024.03.07 09:05:00'],
    // crossing midnight in the local zone moves the date too
    ['2024-12-31T20:00:00Z', '2025.01.01 01:30:00'],
    ['2024-03-07T09:05:07.999Z', '2024.03.07 14:35:07'],
    ['yesterday', 'yesterday'],
    ['2024-02-30 10:00:00', '2024-02-30 10:00:00'],
    ['', ''],
  ])('%j gives %j', (text, expected) => {
    expect(formatTimestamp(text)).toBe(expected);
  });

  it.each([[null], [undefined]])('%s gives an empty text', (text) => {
    expect(formatTimestamp(text)).toBe('');
  });
});

describe('formatLocalDateTime', () => {
  it('pads every part but the year to two digits', () => {
    expect(formatLocalDateTime(Date.UTC(2024, 0, 2, 0, 0, 3))).toBe('2024.01.02 05:30:03');
  });
});
