// The logo mark's geometry in its 120 by 120 box, shared by the page icon (logo.svg) and the components.

export const BRAND_YELLOW = '#FACC15';
export const BRAND_BLUE = '#0B2A5B';
export const LOGO_CORNER_RADIUS = 27;

/** The glyph: a "Q" whose ring holds a rising price line. `width` is the stroke width in box units. */
export const LOGO_STROKES: readonly { d: string; width: number }[] = [
  { d: 'M58 24a32 32 0 1 0 0.01 0', width: 12 },
  { d: 'M70 72l24 24', width: 12 },
  { d: 'M40 70l12-13 10 9 17-20', width: 9 },
];
