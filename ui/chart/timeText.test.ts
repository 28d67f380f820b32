import { describe, expect, it } from 'vitest';
import { countdownText, noteServerTime, separatorKey, serverNow, timeLabel, type ServerClock } from './timeText';

// A half-hour zone: local labels, days and months must not follow UTC.
process.env.TZ = 'Asia/Kolkata';

describe('timeLabel', () => {
  const t = Date.UTC(2025, 2, 5, 4, 0); // 09:30 on 5 March in Kolkata
  it.each([
    ['M15', false, '09:30'],
    ['H4', false, '09:30'],
    ['D1', false, '5 Mar'],
    ['MN', false, '5 Mar'],
    ['M1', true, '5 Mar 09:30'],
  ])('%s full=%s', (tf, full, text) => expect(timeLabel(t, tf, full)).toBe(text));

  it('reads the same for a time seen again', () => {
    expect(timeLabel(t + 60_000, 'M1')).toBe('09:31');
    expect(timeLabel(t + 60_000, 'M1')).toBe('09:31');
    expect(timeLabel(t + 60_000, 'D1')).toBe('5 Mar');
  });
});

describe('separatorKey', () => {
  it('starts H4 weeks at Monday 00:00 UTC', () => {
    const monday = Date.UTC(2025, 2, 3);
    expect(separatorKey(monday - 1, 14400)).not.toBe(separatorKey(monday, 14400));
    expect(separatorKey(monday, 14400)).toBe(separatorKey(monday + 6 * 86_400_000, 14400));
  });

  it('starts H1 days at local midnight', () => {
    const localMidnight = Date.UTC(2025, 2, 4, 18, 30); // 00:00 on 5 March in Kolkata
    expect(separatorKey(localMidnight - 1, 3600)).not.toBe(separatorKey(localMidnight, 3600));
    expect(separatorKey(localMidnight, 3600)).toBe(separatorKey(localMidnight + 23 * 3_600_000, 3600));
  });

  it.each([
    [86400, Date.UTC(2025, 1, 28, 18, 30)], // local 1 March
    [604800, Date.UTC(2024, 11, 31, 18, 30)], // local 1 January
  ])('starts the periods of %i s at local %s', (seconds, boundary) => {
    expect(separatorKey(boundary - 1, seconds)).not.toBe(separatorKey(boundary, seconds));
  });
});

describe('countdownText', () => {
  it.each([
    [86400, Date.UTC(2025, 2, 5, 18, 55, 57), '5:04:03'],
    [86400, Date.UTC(2025, 2, 5), '24:00:00'],
    [60, Date.UTC(2025, 2, 5), '01:00'],
    [60, Date.UTC(2025, 2, 5, 0, 0, 59, 999), '00:01'],
    [900, Date.UTC(2025, 2, 5, 0, 12, 55), '02:05'],
    [14400, Date.UTC(2025, 2, 5, 0, 52, 51), '3:07:09'],
  ])('period %i s at %i', (s, now, text) => expect(countdownText(s, now)).toBe(text));
});

describe('server clock', () => {
  it('follows the server as seen in tick times, not the local clock', () => {
    const clock: ServerClock = { offset: null };
    expect(serverNow(clock, 1000)).toBe(1000);
    noteServerTime(clock, 50_000, 10_000); // the PC clock is 40 s behind
    expect(serverNow(clock, 10_500)).toBe(50_500);
    noteServerTime(clock, 50_400, 10_500); // a tick 100 ms late does not pull the clock back
    expect(clock.offset).toBe(40_000);
    noteServerTime(clock, 52_000, 11_000); // a fresher tick moves it on
    expect(clock.offset).toBe(41_000);
    noteServerTime(clock, 20_000, 11_000); // a clock set back by more than a second is taken
    expect(clock.offset).toBe(9_000);
    noteServerTime(clock, 0, 11_000); // a tick without a time says nothing
    expect(clock.offset).toBe(9_000);
  });
});
