import { useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { DEFAULT_ROW_HEIGHT, NO_ROWS, rowsInView, rowsToDraw, type RowRange } from './rowWindow';

export interface RowWindow {
  /** The box the table scrolls in. */
  box: RefObject<HTMLDivElement | null>;
  /** The table's body, whose top is the top of the first row (drawn or not). */
  body: RefObject<HTMLTableSectionElement | null>;
  /** The rows to draw. */
  range: RowRange;
  /** The height of a drawn row (px), which the rows not drawn take up too. */
  rowHeight: number;
}

/** A drawn row: the table marks each with its place (`data-row`), and the window measures a row's height on one. */
const DRAWN_ROW = 'tr[data-row]';

/**
 * The rows of a `count`-row table in a scroll box that are drawn: those in view and a margin, followed as the box
 * scrolls or changes size. Only a scroll past the margin, a new size or a new count draws other rows.
 */
export function useRowWindow(count: number): RowWindow {
  const box = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLTableSectionElement>(null);
  const [rowHeight, setRowHeight] = useState(DEFAULT_ROW_HEIGHT);
  const [range, setRange] = useState<RowRange>(() => rowsToDraw(NO_ROWS, rowsInView(count, 0, 0, DEFAULT_ROW_HEIGHT), count));
  // The last height measured, for the handlers: a row may not be drawn when they run.
  const measuredHeight = useRef(DEFAULT_ROW_HEIGHT);

  useLayoutEffect(() => {
    const view = box.current;
    const rows = body.current;
    if (!view || !rows) return;
    const follow = (): void => {
      const drawnRow = rows.querySelector(DRAWN_ROW);
      const measured = drawnRow ? drawnRow.getBoundingClientRect().height : 0;
      if (measured > 0 && Math.abs(measured - measuredHeight.current) > 0.01) {
        measuredHeight.current = measured;
        setRowHeight(measured);
      }
      const scrolled = view.getBoundingClientRect().top - rows.getBoundingClientRect().top;
      const inView = rowsInView(count, scrolled, view.clientHeight, measuredHeight.current);
      setRange((drawn) => rowsToDraw(drawn, inView, count));
    };
    follow();
    view.addEventListener('scroll', follow, { passive: true });
    const resizes = typeof ResizeObserver === 'function' ? new ResizeObserver(follow) : null;
    resizes?.observe(view);
    return () => {
      view.removeEventListener('scroll', follow);
      resizes?.disconnect();
    };
  }, [count]);

  return { box, body, range, rowHeight };
}
