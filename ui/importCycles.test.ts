import { readFileSync } from 'node:fs';
import { relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { importedNames, resolveImport, sourceFiles } from './imports.test-util';

// Every module of the web application imports one way: no chain of imports leads back to where it started.
// Type-only imports count too: they vanish from the build, but a loop of them still ties its modules together.

const ROOT = resolve(__dirname);

/** The modules each module imports. */
function importGraph(files: readonly string[]): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const file of files) {
    const targets = importedNames(readFileSync(file, 'utf8')).map((name) => resolveImport(file, name));
    graph.set(file, targets.filter((target) => target !== null));
  }
  return graph;
}

/** One cycle of the graph as a list of modules (first repeated at the end), or null. */
function findCycle(graph: ReadonlyMap<string, readonly string[]>): string[] | null {
  const state = new Map<string, 'open' | 'done'>();
  const path: string[] = [];
  const visit = (node: string): string[] | null => {
    if (state.get(node) === 'done') return null;
    if (state.get(node) === 'open') return [...path.slice(path.indexOf(node)), node];
    state.set(node, 'open');
    path.push(node);
    for (const next of graph.get(node) ?? []) {
      const cycle = visit(next);
      if (cycle) return cycle;
    }
    path.pop();
    state.set(node, 'done');
    return null;
  };
  for (const node of graph.keys()) {
    const cycle = visit(node);
    if (cycle) return cycle;
  }
  return null;
}

describe('imports of the web application', () => {
  it('finds a cycle in a small graph and none in a chain', () => {
    expect(findCycle(new Map([['a', ['b']], ['b', ['c']], ['c', ['a']]]))).toEqual(['a', 'b', 'c', 'a']);
    expect(findCycle(new Map([['a', ['b']], ['b', ['c']], ['c', []]]))).toBeNull();
  });

  it('has no import cycle', () => {
    const cycle = findCycle(importGraph(sourceFiles(ROOT, false)));
    expect(cycle?.map((file) => relative(ROOT, file)) ?? null).toBeNull();
  });
});
