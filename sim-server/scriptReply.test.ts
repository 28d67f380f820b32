import { describe, expect, it } from 'vitest';
import { SimError } from './errors';
import { studyReply } from './scriptReply';
import type { StudyResult } from './scriptRunner';

const result: StudyResult = {
  kind: 'indicator', title: 'Bänder “2.675”', overlay: true, inputs: [{ title: 'Länge', kind: 'int', value: 20 }],
  times: [1_767_225_600_000, 1_767_225_660_000], plots: [{ title: 'P', values: [1.005, null], color: '#FF5252', linewidth: 1, style: 'line', colors: ['#FF5252', '#4CAF50'] }],
  hlines: [], shapes: [], alerts: [{ time: 1_767_225_600_000, title: 'A', message: 'Kurs über 2.675 ✓' }], alerts_fired: 1,
  trades: [], summary: null, warnings: ['Line 3: label.new is not supported and was skipped'],
};
const whole = JSON.stringify({ data: result });
const bytes = Buffer.byteLength(whole);

function outcome(maxBytes: number): string {
  try {
    return new TextDecoder().decode(studyReply(result, maxBytes));
  } catch (error) {
    if (error instanceof SimError) return `${error.status} ${error.message}`;
    throw error;
  }
}

describe('the reply of a run', () => {
  it('is the JSON text of the result under "data", as any other reply', () => {
    expect(outcome(8 * 1024 * 1024)).toBe(whole);
  });

  it.each([
    ['at its limit', 0, true],
    ['one byte over it, counted in bytes where texts go beyond ASCII', -1, false],
    ['far over it', 64 - bytes, false],
  ])('is refused only past its size: %s', (_name, slack, fits) => {
    const maxBytes = bytes + slack;
    expect(outcome(maxBytes)).toBe(fits ? whole : `400 The result of the script is larger than ${maxBytes / (1024 * 1024)} MB, the limit of one reply`);
  });
});
