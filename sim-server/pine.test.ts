import { describe, expect, it } from 'vitest';
import { evaluatePine } from './pine';
import { bars, refusal, run } from './pineFixture';

describe('errors name their line', () => {
  it.each([
    ['plot(foo)', "Line 3: Undeclared identifier 'foo'"],
    ['\nx = ta.nosuch(close, 3)', "Line 4: Could not find function or function reference 'ta.nosuch'"],
    ['plot(close +)', "Line 3: Syntax error: unexpected ')'"],
    ['x = 1\n    y = 2', 'Line 4: Syntax error: unexpected indentation'],
    ['if close > open', 'Line 3: the block has no statements'],
    ['x := 1', "Line 3: Undeclared identifier 'x'"],
    ['strategy.entry("L", strategy.long)', 'Line 3: strategy.entry can only be used in a strategy'],
    ['switch close\n    1 => 2', "Line 3: 'switch' is not supported"],
    ['for x in a\n    y = 1', "Line 3: 'for ... in' loops are not supported"],
    ['f(x) => f(x) + 1\nplot(f(close))', "Line 3: the function 'f' cannot call itself or a function defined after it"],
    ['plot(ta.sma(close, 0))', 'Line 3: ta.sma length must be a whole number from 1 to 5000'],
    ['plot("a" * 2)', 'Line 3: a number was expected, not the text "a"'],
    ['x = "unterminated', 'Line 3: Syntax error: unterminated text'],
    ['plot(close, "a", oops=1)', "Line 3: plot: unknown argument 'oops'"],
  ])('%j', (body, message) => {
    expect(refusal(() => run(body))).toBe(message);
  });

  it.each([
    ['plot(close)\n', 'Line 1: the script must declare indicator(...) or strategy(...)'],
    ['\n\n// nothing\n', 'Line 1: the script is empty'],
  ])('%j', (source, message) => {
    expect(refusal(() => evaluatePine(source, bars, {}))).toBe(message);
  });
});
