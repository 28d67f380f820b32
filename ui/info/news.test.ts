import { describe, expect, it, vi } from 'vitest';

vi.hoisted(() => {
  process.env.TZ = 'Asia/Kolkata';
});

import type { AnalysisItem } from '../session/types';
import { cellText, formatDateTime, formatDayTime } from './infoFormat';
import { filterAnalysis, parseNewsView, signalClass } from './news';

describe('server times on the information pages', () => {
  it.each([
    ['2024-06-03 14:30:00', '3 Jun, 14:30', '03 Jun 2024, 14:30'],
    ['2024-06-03T09:00:00Z', '3 Jun, 14:30', '03 Jun 2024, 14:30'],
    ['2024-06-03T09:00:00.500+00:00', '3 Jun, 14:30', '03 Jun 2024, 14:30'],
    ['2024-06-02T23:59:00-01:00', '3 Jun, 06:29', '03 Jun 2024, 06:29'],
    ['today', 'today', 'today'],
    ['2024-02-30 10:00:00', '2024-02-30 10:00:00', '2024-02-30 10:00:00'],
    ['2024-06-03', '2024-06-03', '2024-06-03'],
    ['', '', ''],
    [undefined, '', ''],
  ])('%s is shown as %s and %s', (text, dayTime, dateTime) => {
    expect(formatDayTime(text)).toBe(dayTime);
    expect(formatDateTime(text)).toBe(dateTime);
  });

  it.each([
    ['<b>bold</b> &amp;', '<b>bold</b> &amp;'],
    [2.675, '2.675'],
    [null, ''],
    [{ toString: () => 'x' }, ''],
    [Number.NaN, ''],
  ])('server value %j is cell text %j', (value, text) => {
    expect(cellText(value)).toBe(text);
  });
});

describe('news view and analysis', () => {
  it.each([
    [null, 'calendar'],
    ['', 'calendar'],
    ['calendar', 'calendar'],
    ['news', 'news'],
    ['other', 'news'],
  ])('stored view %j opens %s', (text, view) => {
    expect(parseNewsView(text)).toBe(view);
  });

  it.each([
    ['Strong Buy', 'buy'],
    ['bullish', 'buy'],
    ['Bullish, sell the rips', 'buy'],
    ['SELL', 'sell'],
    ['Bearish', 'sell'],
    ['Neutral', 'flat'],
    ['', 'flat'],
  ])('signal %j is %s', (signal, cls) => {
    expect(signalClass(signal)).toBe(cls);
  });

  const items: AnalysisItem[] = [
    { id: '1', symbol: 'xauusd', title: 'gold', time: '', body: '' },
    { id: '2', symbol: 'EURUSD', title: 'euro', time: '', body: '' },
    { id: '3', title: 'outlook', time: '', body: '' },
  ];

  it.each([
    ['ALL', ['1', '2', '3']],
    ['XAUUSD', ['1']],
    ['BTCUSD', []],
  ])('filter %s keeps %j', (filter, ids) => {
    expect(filterAnalysis(items, filter).map((i) => i.id)).toEqual(ids);
  });
});
