import { describe, expect, it } from 'vitest';
import { newInstanceKey, withoutKey } from './instanceKeys';

describe('instance keys', () => {
  it.each([
    ['a draw gives up to eight base-36 digits', 0.5, undefined, 'i'],
    ['a long fraction is cut to eight digits', 0.123456789, undefined, '4fzzzxjy'],
    ['a draw of 0 gives the stand-in', 0, undefined, 'k'],
    ['the caller may name its own stand-in', 0, 'a', 'a'],
  ])('%s', (_name, draw, empty, key) => {
    expect(newInstanceKey(() => draw, empty)).toBe(key);
  });

  it('removes the entry of a key and leaves other keys alone', () => {
    const list = [
      { key: 'k1', id: 'ma' },
      { key: 'k2', id: 'rsi' },
    ];
    expect(withoutKey(list, 'k1')).toEqual([list[1]]);
    expect(withoutKey(list, 'nope')).toEqual(list);
  });
});
