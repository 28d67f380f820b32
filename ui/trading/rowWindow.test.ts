import { describe, expect, it } from 'vitest';
import { rowsInView, rowsToDraw, UNMEASURED_ROWS, type RowRange } from './rowWindow';

describe('rowsInView', () => {
  it.each([
    // count, scrolled past the first row's top (px), view height, row height, rows in view
    ['the top of a long list', 2000, 0, 200, 20, { first: 0, end: 10 }],
    ['rows starting below the view top (the head above them)', 2000, -20, 200, 20, { first: 0, end: 9 }],
    ['a row cut at either edge', 2000, 1010, 200, 20, { first: 50, end: 61 }],
    ['the end', 2000, 39_800, 200, 20, { first: 1990, end: 2000 }],
    ['a list shorter than the view', 3, 0, 200, 20, { first: 0, end: 3 }],
    ['no rows', 0, 0, 200, 20, { first: 0, end: 0 }],
    ['rows of a fractional height', 2000, 195, 100, 19.5, { first: 10, end: 16 }],
    ['a view not laid out', 2000, 0, 0, 20, { first: 0, end: UNMEASURED_ROWS }],
    ['a view not laid out, scrolled', 2000, 400, 0, 20, { first: 20, end: 20 + UNMEASURED_ROWS }],
    ['no row height measured', 2000, 400, 200, 0, { first: 20, end: 30 }],
  ])('%s', (_name, count, scrolled, height, rowHeight, expected) => {
    expect(rowsInView(count, scrolled, height, rowHeight)).toEqual(expected);
  });
});

describe('rowsToDraw', () => {
  const drawn: RowRange = { first: 40, end: 70 };
  it.each([
    // rows in view, count, rows to draw
    ['the same rows in view', { first: 50, end: 60 }, 2000, drawn],
    ['a scroll within the margin', { first: 44, end: 54 }, 2000, drawn],
    ['a scroll past the margin', { first: 61, end: 71 }, 2000, { first: 51, end: 81 }],
    ['a taller view', { first: 50, end: 75 }, 2000, { first: 40, end: 85 }],
    ['a view grown shorter: the drawn rows shrink to fit', { first: 50, end: 52 }, 2000, { first: 40, end: 62 }],
    ['a list cut short below the drawn rows', { first: 50, end: 60 }, 65, { first: 40, end: 65 }],
    ['the rows in view at the top', { first: 0, end: 10 }, 2000, { first: 0, end: 20 }],
    ['an emptied list', { first: 0, end: 0 }, 0, { first: 0, end: 0 }],
  ])('keeps or moves the drawn rows 40 to 70 for %s', (_name, inView, count, expected) => {
    const next = rowsToDraw(drawn, inView, count, 10);
    expect(next).toEqual(expected);
    if (expected === drawn) expect(next).toBe(drawn);
  });
});
