import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Position, Session } from './types';

const sounds = vi.hoisted(() => ({ chimeOpened: vi.fn(), chimeClosed: vi.fn() }));
vi.mock('./sounds', () => sounds);

import { detectPositionChanges, positionChange, type OpenSet } from './positionChimes';
import { setState } from './store';

const set = (key: string, ...ids: string[]): OpenSet => ({ key, ids: new Set(ids) });

function open(id: string, status = 'OPEN'): Position {
  return {
    id, symbol: 'EURUSD', side: 'BUY', type: 'MARKET', status, lots: 1, open_price: 1, open_time: '',
    current_price: 1, sl: 0, tp: 0, swap: 0, pnl: 0,
  };
}

const session = (accountNo: string): Session => ({ accountNo, name: 'Dana Demo', readOnly: false, demo: true });

describe('positionChange', () => {
  it.each([
    ['nothing before the first poll', null, set('1', 'a'), null],
    ['nothing across accounts', set('1', 'a'), set('2', 'a', 'b'), null],
    ['opened', set('1', 'a'), set('1', 'a', 'b'), 'opened'],
    ['closed', set('1', 'a', 'b'), set('1', 'a'), 'closed'],
    ['closed wins when one vanished and another appeared', set('1', 'a'), set('1', 'b'), 'closed'],
    ['nothing when the set is unchanged', set('1', 'a'), set('1', 'a'), null],
    ['opened from an empty set without a session', set(''), set('', 'a'), 'opened'],
  ] as const)('%s', (_case, previous, next, change) => {
    expect(positionChange(previous, next)).toBe(change);
  });
});

describe('detectPositionChanges', () => {
  beforeEach(() => {
    sounds.chimeOpened.mockClear();
    sounds.chimeClosed.mockClear();
  });

  it('remembers across a logout, compares within one account only, and ignores pending orders', () => {
    const played = () => [sounds.chimeOpened.mock.calls.length, sounds.chimeClosed.mock.calls.length];
    setState({ session: session('10001') });
    detectPositionChanges([open('a')]);
    expect(played()).toEqual([0, 0]); // first poll after page load only remembers

    detectPositionChanges([open('a'), open('p', 'PENDING_LIMIT')]);
    expect(played()).toEqual([0, 0]);

    detectPositionChanges([open('a'), open('b')]);
    expect(played()).toEqual([1, 0]);

    setState({ session: session('20001') });
    detectPositionChanges([]);
    expect(played()).toEqual([1, 0]); // first poll of another account only remembers

    setState({ session: null }); // logout keeps the set
    setState({ session: session('20001') });
    detectPositionChanges([open('z')]);
    expect(played()).toEqual([2, 0]);

    detectPositionChanges([open('y')]);
    expect(played()).toEqual([2, 1]);

    detectPositionChanges([open('y'), open('x', 'OPEN_PARTIAL'), open('q', 'PENDING_BUY_LIMIT')]);
    expect(played()).toEqual([3, 1]); // open by its status prefix, as the Trade tab counts it
  });
});
