import { readFileSync } from 'node:fs';
import { relative, resolve, sep } from 'node:path';
import { describe, expect, it } from 'vitest';
import { importedNames, resolveImport, sourceFiles } from './imports.test-util';

// The web application stands on three floors. The session folder is the ground floor and imports no other
// folder; the features build on it and, where one part builds on another, on that lower feature; the workspace
// on top may import every feature; and only the page's entry module imports the workspace. Every import counts,
// type-only ones, re-exports, lazy and mocked ones among them, in tests too.

const ROOT = resolve(__dirname);

const FEATURES = ['trading', 'indicators', 'chart', 'scripts', 'info', 'copytrading'];

/** The places each place of ui/ may import from besides itself. A place missing here may import from none. */
const ALLOWED: Readonly<Record<string, readonly string[]>> = {
  // The production server address, shared with the build configuration.
  session: ['../build'],
  trading: ['session'],
  indicators: ['session'],
  chart: ['session', 'indicators', 'trading'],
  scripts: ['session', 'indicators'],
  info: ['session'],
  copytrading: ['session'],
  workspace: ['session', ...FEATURES],
  styles: [],
  'main.tsx': ['session', 'workspace', 'styles'],
  // The tests of the whole tree and their helper.
  'importCycles.test.ts': ['imports.test-util.ts'],
  'layers.test.ts': ['imports.test-util.ts'],
};

/** The place of a path relative to ui/: its folder, the file itself at the top, or "../<folder>" outside. */
function placeOf(path: string): string {
  const [first, second] = path.split(sep);
  return first === '..' ? `../${second}` : first;
}

/** "from → to" for each import between two places that the table does not allow. */
function forbiddenImports(imports: readonly (readonly [from: string, to: string])[]): string[] {
  return imports
    .filter(([from, to]) => {
      const [a, b] = [placeOf(from), placeOf(to)];
      return a !== b && !(ALLOWED[a] ?? []).includes(b);
    })
    .map(([from, to]) => `${from} → ${to}`);
}

/** Every import of ui/'s source files as paths relative to ui/. */
function importsOfUi(): [string, string][] {
  return sourceFiles(ROOT, true).flatMap((file) =>
    importedNames(readFileSync(file, 'utf8')).map((name): [string, string] => [
      relative(ROOT, file),
      relative(ROOT, resolveImport(file, name) ?? resolve(file, '..', name)),
    ]),
  );
}

describe('floors of the web application', () => {
  it('reads every kind of import of a module', () => {
    const text = [
      "import { a } from './a';",
      "import type { B } from '../session/types';",
      'import {',
      '  c,',
      "  type D,",
      "} from '../chart/c';",
      "import './styles/index.css';",
      "export { e } from '../info/e';",
      "export type { F } from '../scripts/f';",
      'type G = typeof import(\'../trading/g\');',
      'vi.mock(\'../workspace/h\', () => ({}));',
      "import { useState } from 'react';",
      "const note = 'import from here';",
    ].join('\n');
    expect(importedNames(text).sort()).toEqual(
      ['./a', '../session/types', '../chart/c', './styles/index.css', '../info/e', '../scripts/f', '../trading/g', '../workspace/h'].sort(),
    );
  });

  it.each<[string, [string, string], boolean]>([
    ['a feature on the session', ['trading/TradeTab.tsx', 'session/store.ts'], true],
    ['the chart on indicators', ['chart/drawChart.ts', 'indicators/render.ts'], true],
    ['the workspace on a feature', ['workspace/dialogs.tsx', 'copytrading/CopyTradingDialog.tsx'], true],
    ['a module of its own folder', ['session/App.tsx', 'session/LoginDialog.tsx'], true],
    ['the session on the workspace', ['session/App.tsx', 'workspace/Terminal.tsx'], false],
    ['a type of a feature in the session', ['session/types.ts', 'chart/constants.ts'], false],
    ['indicators on the chart', ['indicators/render.ts', 'chart/constants.ts'], false],
    ['trading on the chart', ['trading/TradeTab.tsx', 'chart/contextMenuRows.ts'], false],
    ['a feature on the workspace', ['chart/ChartView.tsx', 'workspace/navigatorDrag.ts'], false],
    ['a feature outside ui/', ['chart/ChartView.tsx', `..${sep}sim-server${sep}candles.ts`], false],
    ['a top-level test on a folder', ['layers.test.ts', 'session/store.ts'], false],
  ])('%s: allowed %s', (_name, [from, to], allowed) => {
    const edge: [string, string] = [from.split('/').join(sep), to.split('/').join(sep)];
    expect(forbiddenImports([edge])).toHaveLength(allowed ? 0 : 1);
  });

  it('has no import between folders outside the table', () => {
    expect(forbiddenImports(importsOfUi())).toEqual([]);
  });
});
