import { describe, expect, it } from 'vitest';
import { evaluatePine } from './pine';
import { bars, refusal, run, script } from './pineFixture';

describe('reading a script', () => {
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
