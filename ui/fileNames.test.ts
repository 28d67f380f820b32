import { readdirSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

// Module names of one folder differ by more than letter case: on a case-insensitive file system `./toolbar` and
// `./Toolbar` are one file, and a build there picks either.

const ROOT = resolve(__dirname);

function folders(dir: string): string[] {
  return [dir, ...readdirSync(dir).flatMap((name) => (statSync(join(dir, name)).isDirectory() ? folders(join(dir, name)) : []))];
}

/** The module names (file name without `.test` and extension) of a folder that only letter case tells apart. */
function caseOnlyPairs(names: readonly string[]): string[][] {
  const byLowerCase = new Map<string, Set<string>>();
  for (const name of names) {
    const module = name.replace(/(\.test)?\.(tsx?|css)$/, '');
    const group = byLowerCase.get(module.toLowerCase()) ?? new Set();
    group.add(module);
    byLowerCase.set(module.toLowerCase(), group);
  }
  return [...byLowerCase.values()].filter((group) => group.size > 1).map((group) => [...group].sort());
}

describe('file names of the web application', () => {
  it('tells apart names that differ only by letter case', () => {
    expect(caseOnlyPairs(['toolbar.ts', 'Toolbar.tsx', 'menus.ts', 'menus.test.ts'])).toEqual([['Toolbar', 'toolbar']]);
  });

  it('has no two modules in one folder whose names differ only by letter case', () => {
    const found = folders(ROOT).flatMap((dir) =>
      caseOnlyPairs(readdirSync(dir).filter((name) => statSync(join(dir, name)).isFile())).map((pair) =>
        pair.map((name) => relative(ROOT, join(dir, name))).join(' / '),
      ),
    );
    expect(found).toEqual([]);
  });
});
