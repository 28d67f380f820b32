import { describe, expect, it } from 'vitest';
import { isTextField } from './textField';

describe('text fields', () => {
  it.each([
    [{ tagName: 'INPUT' }, true],
    [{ tagName: 'textarea' }, true],
    [{ tagName: 'SELECT' }, true],
    [{ tagName: 'DIV' }, false],
    [{}, false],
    [null, false],
  ])('target %j is a text field: %s', (target, expected) => expect(isTextField(target)).toBe(expected));
});
