import { describe, expect, it } from 'vitest';
import { evaluatePine } from './pine';
import { bars, refusal, run, script } from './pineFixture';

describe('reading a script', () => {
  it.each([
    ['a switch as the value of a declaration', 'x = switch close > open\n    true => 1\n    => 2\nplot(x)', "Line 3: 'switch' is not supported"],
    ['a switch assigned to a declared variable', 'x = 0\nx := switch\n    close > open => 1\nplot(x)', "Line 4: 'switch' is not supported"],
    ['a switch statement', 'switch close > open\n    true => 1', "Line 3: 'switch' is not supported"],
    ['a switch inside a call', 'plot(switch)', "Line 3: 'switch' is not supported"],
    ['an if used as a value, its branches below', 'x = if close > open\n    1\nelse\n    2', "Line 3: 'if' cannot be used inside an expression"],
    ['a map with type arguments', 'm = map.new<string, float>()\nplot(close)', "Line 3: 'map.new<string, float>' is not supported"],
    ['a kept map', 'var m = map.new<string, float>()', "Line 3: 'map.new<string, float>' is not supported"],
    ['an array with a type argument', 'a = array.new<float>(5, 0)', "Line 3: 'array.new<float>' is not supported"],
    ['a declaration typed with an array', 'array<float> a = na', "Line 3: 'array<float>' is not supported"],
    ['a generic call of a user name', 'f = close\nplot(f<float>(close))', "Line 4: 'f<float>' is not supported"],
  ])('names the unsupported construct on its own line: %s', (_name, body, message) => {
    expect(refusal(() => run(body))).toBe(message);
  });

  it.each([
    ['comparisons beside each other in a call', 'a = 1\nb = 2\nplot(math.max(a < b, b > (a)) ? 5 : 0)', 5],
    ['a comparison with a name that reads like a type', 'float = 2.0\nplot(close < float ? 5 : 0)', 5],
  ])('still reads %s as comparisons', (_name, body, first) => {
    expect(run(body).plots[0].values[0]).toBe(first);
  });

  it('refuses expressions and blocks nested without end instead of overflowing the stack', () => {
    expect(refusal(() => run(`plot(${'('.repeat(5000)}1${')'.repeat(5000)})`))).toBe('Line 3: the expression is nested too deeply');
    const deep = Array.from({ length: 200 }, (_, i) => `${'    '.repeat(i)}if true`).join('\n') + `\n${'    '.repeat(200)}x = 1`;
    expect(refusal(() => run(deep))).toMatch(/^Line \d+: blocks are nested too deeply$/);
  });

  it('reads a 60 KB line in linear time and refuses an endless operator chain', () => {
    const started = performance.now();
    expect(evaluatePine(script(`x = "${'a'.repeat(60_000)}"\nplot(str.length(x))`), bars.slice(0, 2), {}).plots[0].values[0]).toBe(60_000);
    expect(performance.now() - started).toBeLessThan(1000);
    const terms = (k: number) => script(`plot(${Array.from({ length: k }, () => '1').join(' + ')})`);
    expect(evaluatePine(terms(400), bars.slice(0, 2), {}).plots[0].values[0]).toBe(400);
    expect(refusal(() => evaluatePine(terms(6000), bars, {}))).toBe('Line 3: the expression is too long');
  });
});
