import { describe, expect, it } from 'vitest';

// A zone with a half-hour offset, so that a clock read in UTC would show the wrong hour and minute.
process.env.TZ = 'Asia/Kolkata';

import { clockText, formatMoneySpaced, formatPrice, roundHundredths, TRAILING_LEVELS, trailingLevelText } from './format';

describe('formatMoneySpaced', () => {
  it.each([
    [1234567.891, '1 234 567.89'],
    [-1234.5, '-1 234.50'],
    [0, '0.00'],
    [-0, '0.00'],
    [-0.004, '-0.00'],
    [999.999, '1 000.00'],
    [999.99, '999.99'],
    [100000, '100 000.00'],
    [-1000000, '-1 000 000.00'],
    // The exact binary values lie just below the half: 1.00499… and 2.67499…
    [1.005, '1.00'],
    [2.675, '2.67'],
    [-2.675, '-2.67'],
    // Exactly representable halves round away from zero.
    [0.125, '0.13'],
    [-0.125, '-0.13'],
    [1234.565, '1 234.57'],
  ])('%d gives %s', (amount, text) => {
    expect(formatMoneySpaced(amount)).toBe(text);
  });

  it.each([NaN, Infinity, -Infinity])('%d shows as a dash', (amount) => {
    expect(formatMoneySpaced(amount)).toBe('—');
  });
});

describe('TRAILING_LEVELS', () => {
  it('lists the distances with their texts in order', () => {
    expect(TRAILING_LEVELS.map(trailingLevelText)).toEqual([
      'None', '15 points', '20 points', '30 points', '50 points', '100 points', '200 points', '500 points', '1000 points',
    ]);
  });
});

describe('formatPrice and roundHundredths', () => {
  it.each([
    [1.0850, 5, '1.08500'],
    [151.2, 3, '151.200'],
    [1.005, 2, '1.00'],
    [2.675, 2, '2.67'],
    [0.125, 2, '0.13'],
    [NaN, 5, '—'],
  ])('price %d with %d digits is %s', (value, digits, text) => {
    expect(formatPrice(value, digits)).toBe(text);
  });

  it.each([
    [0.126, 0.13],
    [0.125, 0.13],
    [-0.125, -0.12],
    [1.005, 1],
    [2.675, 2.68],
    [-0.004, 0],
  ])('%d rounds to %d', (value, rounded) => {
    expect(Object.is(roundHundredths(value), rounded)).toBe(true);
  });
});

describe('clockText', () => {
  it.each([
    ['2026-12-12T08:35:09Z', '14:05:09'],
    ['2026-12-12T18:30:00Z', '00:00:00'],
    ['2026-12-12T18:29:59Z', '23:59:59'],
  ])('%s is %s in Kolkata', (utc, text) => {
    expect(clockText(new Date(utc))).toBe(text);
  });
});
