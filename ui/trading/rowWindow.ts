// Which rows of a long table are drawn: those in view and a margin above and below them. A table of thousands of
// positions lays out and writes only these; the rest are stood in for by two gaps of their height, so the table
// scrolls over all of them.

/** Rows [first, end) of a list. */
export interface RowRange {
  first: number;
  end: number;
}

/** Rows drawn beyond the view on either side, so that a short scroll shows rows already there. */
export const ROW_MARGIN = 5;

/** Rows drawn while the view has no height to go by (before it is laid out, or outside a page). */
export const UNMEASURED_ROWS = 40;

/** The height of a row (px) until one is measured. */
export const DEFAULT_ROW_HEIGHT = 20;

export const NO_ROWS: RowRange = { first: 0, end: 0 };

/**
 * The rows in a view `height` px high whose top lies `scrolled` px below the top of the first row (the view
 * scrolled past it; negative while the rows start lower down the view).
 */
export function rowsInView(count: number, scrolled: number, height: number, rowHeight: number): RowRange {
  const size = rowHeight > 0 ? rowHeight : DEFAULT_ROW_HEIGHT;
  const first = Math.min(count, Math.max(0, Math.floor(scrolled / size)));
  if (!(height > 0)) return { first, end: Math.min(count, first + UNMEASURED_ROWS) };
  const end = Math.min(count, Math.max(first, Math.ceil((scrolled + height) / size)));
  return { first, end };
}

/**
 * The rows to draw: the drawn ones while they still cover the rows in view with no more than the margin on
 * either side (so a scroll within the margin draws nothing new), else the rows in view with the margin on either
 * side.
 */
export function rowsToDraw(drawn: RowRange, inView: RowRange, count: number, margin = ROW_MARGIN): RowRange {
  const covers = drawn.first <= inView.first && inView.end <= drawn.end && drawn.end <= count;
  const fits = drawn.end - drawn.first <= inView.end - inView.first + 2 * margin;
  if (covers && fits && (drawn.end > drawn.first || count === 0)) return drawn;
  const next = { first: Math.max(0, inView.first - margin), end: Math.min(count, inView.end + margin) };
  return next.first === drawn.first && next.end === drawn.end ? drawn : next;
}
