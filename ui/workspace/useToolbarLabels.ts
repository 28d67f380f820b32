import { useLayoutEffect, useState, type RefObject } from 'react';
import { fitLabels, type LabelFit } from './toolbarLabels';

/**
 * Whether the labelled buttons (marked `data-labelled`) of the toolbar under `ref` show their text; measured
 * whenever the row resizes.
 */
export function useToolbarLabels(ref: RefObject<HTMLElement | null>): boolean {
  const [fit, setFit] = useState<LabelFit>({ shown: true, needed: null });
  useLayoutEffect(() => {
    const row = ref.current;
    if (!row) return;
    const measure = () => {
      let clipped = 0;
      for (const button of row.querySelectorAll('[data-labelled]')) clipped += Math.max(0, button.scrollWidth - button.clientWidth);
      setFit((current) => fitLabels(current, row.clientWidth, clipped));
    };
    measure();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(measure);
    observer.observe(row);
    return () => observer.disconnect();
    // Measured again once the labels are back, as they may not fit after all.
  }, [ref, fit.shown]);
  return fit.shown;
}
