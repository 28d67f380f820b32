import { useCallback, useEffect, useRef } from 'react';

/**
 * Loads at mount, then every `everyMs` (none when null) while the component is shown; the returned function
 * loads once more at once without resetting the timer. Replies that arrive after the component left the screen
 * are dropped; overlapping loads are applied as they arrive, so the last reply wins. `request`, `onReply` and
 * `onFailure` must be stable (module functions or state setters): they are taken once per mount.
 */
export function useServerLoad<T>(
  request: () => Promise<T>,
  onReply: (reply: T) => void,
  onFailure: (error: unknown) => void,
  everyMs: number | null,
): () => void {
  const loadNow = useRef<() => void>(() => {});
  useEffect(() => {
    let shown = true;
    const load = () => {
      request().then(
        (reply) => {
          if (shown) onReply(reply);
        },
        (error: unknown) => {
          if (shown) onFailure(error);
        },
      );
    };
    loadNow.current = load;
    load();
    const timer = everyMs === null ? null : setInterval(load, everyMs);
    return () => {
      shown = false;
      loadNow.current = () => {};
      if (timer !== null) clearInterval(timer);
    };
  }, [request, onReply, onFailure, everyMs]);
  return useCallback(() => loadNow.current(), []);
}
