import { useLayoutEffect, useState, type RefObject } from 'react';
import { fitLabels, type LabelFit } from './toolbarLabels';

/**
 * How many pixels wider than the row its items are when laid out on one line; 0 when they fit. The row wraps
 * rather than hiding tools off its end, so a wrap is what tells that the labels do not fit.
 */
function rowOverflow(row: HTMLElement): number {
  const rowStyle = getComputedStyle(row);
  const items = Array.from(row.children);
  let width = parseFloat(rowStyle.paddingLeft) + parseFloat(rowStyle.paddingRight);
  width += (parseFloat(rowStyle.columnGap) || 0) * Math.max(0, items.length - 1);
  for (const item of items) {
    const style = getComputedStyle(item);
    // The brand's automatic margin only takes what the row has left over.
    if (!item.classList.contains('brand')) width += parseFloat(style.marginLeft) + parseFloat(style.marginRight);
    width += item.getBoundingClientRect().width;
  }
  const overflow = width - row.clientWidth;
  return overflow > 0.5 ? Math.ceil(overflow) : 0;
}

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
      const lacking = Math.max(clipped, rowOverflow(row));
      setFit((current) => fitLabels(current, row.clientWidth, lacking));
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
