import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

// Faults a browser forgives silently: a misspelt variable falls back to the property's initial value,
// and a file left out of the entry never reaches the page.

const DIR = dirname(fileURLToPath(import.meta.url));
const FILES = readdirSync(DIR).filter((f) => f.endsWith('.css'));
const SOURCES = new Map(FILES.map((f) => [f, readFileSync(join(DIR, f), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '')]));
const ALL = [...SOURCES.values()].join('\n');

// Variables that an element sets on itself (the calendar's priority colour).
const SET_BY_ELEMENTS = new Set(['--c']);

describe('style sheet files', () => {
  it('imports every file of the folder from the entry, each once', () => {
    const imports = [...SOURCES.get('index.css')!.matchAll(/@import\s+['"]\.\/([^'"]+)['"]/g)].map((m) => m[1]);
    expect(new Set(imports).size).toBe(imports.length);
    expect(imports.sort()).toEqual(FILES.filter((f) => f !== 'index.css').sort());
  });

  it('uses only variables that the themes define', () => {
    const defined = new Set([...ALL.matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
    const used = new Set([...ALL.matchAll(/var\(\s*(--[\w-]+)/g)].map((m) => m[1]));
    const undefinedOnes = [...used].filter((v) => !defined.has(v) && !SET_BY_ELEMENTS.has(v));
    expect(undefinedOnes).toEqual([]);
  });

  it('defines every theme variable in both themes, and only the brand yellow once', () => {
    const block = (selector: RegExp) => {
      const match = SOURCES.get('theme.css')!.match(selector);
      if (!match) throw new Error(`no block ${selector}`);
      return new Set([...match[1].matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
    };
    // The light values are shared by :root and the subtrees that stay light in both themes.
    const light = block(/:root(?:,[^{]*)?\s*\{([^}]*)\}/);
    const dark = block(/:root\[data-theme='dark'\]\s*\{([^}]*)\}/);
    expect(light.size).toBe(16);
    expect([...light].filter((v) => !dark.has(v))).toEqual(['--brand']);
    expect([...dark].filter((v) => !light.has(v))).toEqual([]);
  });

  it('balances its braces in every file', () => {
    for (const [file, text] of SOURCES) {
      let depth = 0;
      let lowest = 0;
      for (const ch of text) {
        depth += ch === '{' ? 1 : ch === '}' ? -1 : 0;
        lowest = Math.min(lowest, depth);
      }
      expect({ file, depth, lowest }).toEqual({ file, depth: 0, lowest: 0 });
    }
  });
});
