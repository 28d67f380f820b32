import { describe, expect, it } from 'vitest';
import { oneClickVolume, ticketLots, tidyTicketVolume } from './volume';

describe('oneClickVolume', () => {
  it.each([
    ['0.126', 0.13],
    ['0.005', 0.01],
    ['0.125', 0.13],
    ['0', 0.01],
    ['', 0.01],
    ['2', 2],
    ['1,5', 1.5],
    ['0.', 0.01],
    ['.5', 0.5],
    ['-3', 0.01],
    ['abc', 0.01],
    ['1e3', 1],
  ])('%j gives %d lots', (text, lots) => {
    expect(oneClickVolume(text)).toBe(lots);
  });
});

describe('ticket volume', () => {
  it.each([
    ['0.10', 0.1, '0.10'],
    ['0.1abc', 0.1, '0.10'],
    ['1,5', 1.5, '1.50'],
    ['0.126', 0.13, '0.13'],
    ['2', 2, '2.00'],
    ['0.004', 0, '0.004'],
    ['abc', 0, 'abc'],
    ['', 0, ''],
    ['0', 0, '0'],
    ['-1', -1, '-1'],
    ['2e2', 2, '2.00'],
  ])('%j is %d lots and reads %j after leaving the field', (text, lots, tidy) => {
    expect(ticketLots(text)).toBe(lots);
    expect(tidyTicketVolume(text)).toBe(tidy);
  });
});
