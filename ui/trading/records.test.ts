import { describe, expect, it } from 'vitest';
import { shortId, sumAmounts, ticketNumber } from './records';

describe('reading short records', () => {
  it.each([
    ['a1b2c3d4-e5f6-7788', 'A1B2C3D4', '#a1b2c3d4'],
    ['ab-cd-ef12345', 'ABCDEF12', '#ab-cd-ef'],
    ['x1', 'X1', '#x1'],
    ['', '', '#'],
  ])('id %j: ticket %j, short id %j', (id, ticket, short) => {
    expect([ticketNumber(id), shortId(id)]).toEqual([ticket, short]);
  });
});

describe('sumAmounts', () => {
  it.each([
    [[0.1, 0.2, -0.3], 0],
    [[-0.3, 0.2, 0.1], 0],
    [[-12.5, 12.5], 0],
    [[-0.004], -0.004],
    [[1.005, 2.675], 3.68],
    [[10, Number.NaN, 5], 15],
    [[], 0],
  ])('%j sums to %d', (values, expected) => {
    const sum = sumAmounts(values);
    expect(sum).toBe(expected);
    expect(Object.is(sum, -0)).toBe(false);
  });
});
