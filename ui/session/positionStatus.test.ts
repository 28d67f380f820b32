import { describe, expect, it } from 'vitest';
import { isOpenPosition, isPendingOrder } from './positionStatus';

describe('open and pending by status prefix', () => {
  it.each([
    ['OPEN', true, false],
    ['OPEN_PARTIAL', true, false],
    ['PENDING', false, true],
    ['PENDING_NEW', false, true],
    ['open', false, false],
    ['CLOSED', false, false],
    [undefined, false, false],
    [7, false, false],
  ])('status %j: open %s, pending %s', (status, open, pending) => {
    expect([isOpenPosition({ status }), isPendingOrder({ status })]).toEqual([open, pending]);
  });
});
