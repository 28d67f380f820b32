// Workers made from source text of the page's own, so that the page stays one script file.

/** A worker running `source`, or null where the page has no workers or refuses this one (a page policy). */
export function inlineWorker(source: string): Worker | null {
  if (typeof Worker === 'undefined' || typeof Blob === 'undefined' || typeof URL.createObjectURL !== 'function') return null;
  const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  try {
    return new Worker(url);
  } catch {
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}
