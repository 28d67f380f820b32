// Whether the toolbar's labelled buttons show their text. The row shrinks those buttons first when it is too
// narrow; rather than clipped letters they then show their icon alone (the tooltip still names them), until the
// row is again as wide as it was found to need with every label in full.

export interface LabelFit {
  shown: boolean;
  /** The row's width with every label in full, once measured (px); null until a label was found clipped. */
  needed: number | null;
}

/**
 * The next state after a measurement of the row: `available` is its width, `clipped` how many pixels of label
 * text its labelled buttons lack (measured only while the labels show).
 */
export function fitLabels(current: LabelFit, available: number, clipped: number): LabelFit {
  if (current.shown) return clipped > 0 ? { shown: false, needed: available + clipped } : current;
  const shown = current.needed === null || available >= current.needed;
  return shown === current.shown ? current : { ...current, shown };
}
