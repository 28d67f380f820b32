import { describe, expect, it } from 'vitest';
import { fitLabels, type LabelFit } from './toolbarLabels';

const showing: LabelFit = { shown: true, needed: null };

describe('toolbar labels', () => {
  it.each<[string, LabelFit, number, number, LabelFit]>([
    ['room for every label', showing, 1600, 0, showing],
    ['labels clipped by 48 px', showing, 1366, 48, { shown: false, needed: 1414 }],
    ['hidden, the row still too narrow', { shown: false, needed: 1414 }, 1400, 0, { shown: false, needed: 1414 }],
    ['hidden, the row wide enough again', { shown: false, needed: 1414 }, 1414, 0, { shown: true, needed: 1414 }],
    ['shown again, then clipped anew', { shown: true, needed: 1414 }, 1380, 20, { shown: false, needed: 1400 }],
  ])('%s', (_name, current, available, clipped, next) => expect(fitLabels(current, available, clipped)).toEqual(next));

  it('keeps the same record when nothing changes, so the toolbar does not render again', () => {
    const hidden: LabelFit = { shown: false, needed: 1414 };
    expect(fitLabels(hidden, 1300, 0)).toBe(hidden);
    expect(fitLabels(showing, 1600, 0)).toBe(showing);
  });
});
