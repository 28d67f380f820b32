import { describe, expect, it } from 'vitest';
import { formatDollars, formatTradeTime, inputControlOf, inputValueOfText, isUnreadableInput, needsNumberText, summaryItems } from './tester';

process.env.TZ = 'Asia/Kolkata';

describe('money and time', () => {
  it.each([
    [0, '$0.00'],
    [-12.5, '-$12.50'],
    [1234567.891, '$1,234,567.89'],
    [1.005, '$1.00'],
    [2.675, '$2.67'],
    [-0.001, '-$0.00'],
    [Number.NaN, ''],
  ])('%s dollars read %j', (amount, text) => expect(formatDollars(amount, 'en-US')).toBe(text));

  it.each([
    // 2026-03-05 23:45:30 UTC is 06 March 05:15 in India (UTC+5:30).
    [Date.UTC(2026, 2, 5, 23, 45, 30), 'Mar 6, 05:15'],
    // Midnight in India is hour 00, never 24 of the day before.
    [Date.UTC(2026, 2, 5, 18, 35), 'Mar 6, 00:05'],
  ])('shows the bar time %s in the local zone without year or seconds as %j', (time, text) => {
    expect(formatTradeTime(time, 'en-US')).toBe(text);
  });
});

describe('the summary row', () => {
  const base = { net_profit: 0, trades: 3, win_rate: 66.67, profit_factor: null, max_drawdown: 10, open_lots: 0, open_pnl: 0 };
  it('shows a net profit of 0 as up, a missing profit factor as a dash, and no Open item when flat', () => {
    expect(summaryItems(base)).toEqual([
      { label: 'Net profit ', value: '$0.00', className: 'up' },
      { label: 'Trades ', value: '3' },
      { label: 'Win rate ', value: '66.67%' },
      { label: 'Profit factor ', value: '—' },
      { label: 'Max drawdown ', value: '$10.00', className: 'down' },
    ]);
  });

  it.each([
    [-0.1, -12.5, 'short -$12.50'],
    [0.1, 3, 'long $3.00'],
  ])('open lots %s show %j', (lots, pnl, text) => {
    expect(summaryItems({ ...base, net_profit: -1, open_lots: lots, open_pnl: pnl }).at(-1)).toEqual({ label: 'Open ', value: text });
    expect(summaryItems({ ...base, net_profit: -1 })[0].className).toBe('down');
  });
});

describe('inputs', () => {
  it.each([
    [{ title: 'a', kind: 'bool', value: true, options: ['x'] }, 'check'],
    [{ title: 'a', kind: 'int', value: 1, options: [1, 2] }, 'options'],
    [{ title: 'a', kind: 'source', value: 'close' }, 'source'],
    [{ title: 'a', kind: 'float', value: 1, options: [] }, 'text'],
    [{ title: 'a', kind: 'string', value: 'x' }, 'text'],
  ])('%j gets a %s control', (input, control) => expect(inputControlOf(input)).toBe(control));

  it.each([
    ['int', '', ''],
    ['float', '2,5', 2.5],
    ['float', '1.', 1],
    ['float', ' -0.5 ', -0.5],
    ['int', '14', 14],
    // texts that read as no number store nothing: the field is marked and nothing is sent
    ['int', 'abc', undefined],
    ['int', '-', undefined],
    ['float', ' 0.1abc', undefined],
    ['int', '1e3', undefined],
    ['string', ' 2,5 ', ' 2,5 '],
    ['string', 'abc', 'abc'],
  ])('a %s field holding %j stores %j', (kind, text, value) => expect(inputValueOfText(kind, text)).toBe(value));

  it.each([
    ['an int input holding "abc"', { title: 'Length', kind: 'int', value: 14 }, 'abc', true],
    ['an int input holding a number', { title: 'Length', kind: 'int', value: 14 }, '20', false],
    ['an int input not typed into', { title: 'Length', kind: 'int', value: 14 }, undefined, false],
    ['an int input with options', { title: 'Mode', kind: 'int', value: 1, options: [1, 2] }, 'abc', false],
    ['a text input', { title: 'Label', kind: 'string', value: '' }, 'abc', false],
  ])('%s is unreadable: %s', (_name, input, text, unreadable) => expect(isUnreadableInput(input, text)).toBe(unreadable));

  it.each([
    [[], ''],
    [['Length'], 'Input "Length" needs a number.'],
    [['Fast', 'Slow'], 'Inputs "Fast", "Slow" need numbers.'],
  ])('Apply with unreadable inputs %j says %j', (titles, text) => expect(needsNumberText(titles)).toBe(text));
});
