// A figure the stream rewrites many times a second stands in a box of its text's width (class `fig`), which the
// style sheet contains: a new text of the same width is laid out and painted inside that box alone, and the table
// around it keeps its columns without measuring every cell again. Digits are tabular in the tables, so texts that
// differ only in their digits are equally wide: the box is measured again only when a text's shape changes (a
// digit more, a sign, another word), and until it is measured it is a plain box of its text's own width.
import { setText } from '../session/liveText';

/** The attribute that marks a figure's box as measured; the style sheet contains only such boxes. */
export const SETTLED = 'data-settled';

/** A text with every digit made the same, so that texts of one width under tabular digits have one shape. */
export function textShape(text: string): string {
  return text.replace(/[0-9]/g, '0');
}

/** The shape each figure's box was measured for. */
const settledShapes = new WeakMap<HTMLElement, string>();
/** Figures whose text changed shape since they were measured, measured together before the frame is drawn. */
let unsettled = new Set<HTMLElement>();

/** Writes a figure's text, measuring its box again when the text changed shape. */
export function setFigure(element: Element | null | undefined, text: string): void {
  if (!(element instanceof HTMLElement)) return;
  setText(element, text);
  const shape = textShape(text);
  if (settledShapes.get(element) === shape) return;
  settledShapes.set(element, shape);
  // A box of the old width must not cut the new text while it waits to be measured.
  measureAgain(element);
}

/**
 * Measures every figure under `root` again, for a change that gives their texts another width without another
 * shape (a narrower panel whose style sheet takes a smaller font).
 */
export function measureFiguresAgain(root: ParentNode): void {
  for (const element of root.querySelectorAll<HTMLElement>('.fig')) if (settledShapes.has(element)) measureAgain(element);
}

function measureAgain(element: HTMLElement): void {
  unsettle(element);
  if (unsettled.size === 0) queueMicrotask(settleFigures);
  unsettled.add(element);
}

function unsettle(element: HTMLElement): void {
  element.removeAttribute(SETTLED);
  element.style.removeProperty('width');
}

/** Measures every waiting figure, then sets every width: the page lays out once for all of them. */
export function settleFigures(): void {
  const figures = [...unsettled];
  unsettled = new Set();
  const widths = figures.map(textWidth);
  figures.forEach((element, i) => {
    const width = widths[i];
    if (width === null) {
      // Not on the page or not drawn: it stays a plain box and is measured with its next text.
      settledShapes.delete(element);
      return;
    }
    element.style.width = `${width}px`;
    element.setAttribute(SETTLED, '');
  });
}

/** The width of a figure's text as the page lays it out; null while the figure is not drawn. */
function textWidth(element: HTMLElement): number | null {
  if (!element.isConnected || element.getClientRects().length === 0) return null;
  const range = document.createRange();
  range.selectNodeContents(element);
  return range.getBoundingClientRect().width;
}
