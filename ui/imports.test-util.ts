// Reading the imports of the web application's modules, for the tests that keep its import graph in shape.
import { readdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';

/** The .ts and .tsx files under dir, declaration files left out; tests and their helpers only when asked. */
export function sourceFiles(dir: string, withTests: boolean): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sourceFiles(path, withTests);
    if (!/\.tsx?$/.test(name) || name.endsWith('.d.ts')) return [];
    return withTests || !/\.test(-util)?\.tsx?$/.test(name) ? [path] : [];
  });
}

// Each pattern captures a relative module name. A statement's clause stops at its semicolon, so a side-effect
// import never hides inside the clause of the import before it.
const IMPORT_PATTERNS = [
  // import … from, import type … from, export … from, export type … from: at the start of a line
  /^\s*(?:import|export)\s[^;]*?\bfrom\s*['"](\.{1,2}\/[^'"]*)['"]/gm,
  // a side-effect import of a style sheet or module
  /^\s*import\s*['"](\.{1,2}\/[^'"]*)['"]/gm,
  // a lazy import, and the module type of a type query
  /\bimport\(\s*['"](\.{1,2}\/[^'"]*)['"]\s*\)/g,
  // a module a test mocks
  /\bvi\.(?:doM|m)ock\(\s*['"](\.{1,2}\/[^'"]*)['"]/g,
];

/** Every relative module name a source text imports, type-only imports included, in no particular order. */
export function importedNames(text: string): string[] {
  return IMPORT_PATTERNS.flatMap((pattern) => [...text.matchAll(pattern)].map((match) => match[1]));
}

/** The file a relative module name of `from` stands for, or null when there is none. */
export function resolveImport(from: string, name: string): string | null {
  const base = resolve(dirname(from), name);
  for (const path of [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx')]) {
    try {
      if (statSync(path).isFile()) return path;
    } catch {
      // not this form of the name: try the next
    }
  }
  return null;
}
