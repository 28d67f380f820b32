import { describe, expect, it } from 'vitest';
import { noticeToShow } from './notices';

describe('which notices a chart shows', () => {
  it.each([
    ['a success on the active chart', { text: 'Buy 0.10 EURUSD done', ok: true }, true, true, { text: 'Buy 0.10 EURUSD done', ok: true }],
    ['a failure', { text: 'failed', ok: false }, true, true, { text: 'failed', ok: false }],
    ['a text alone counts as success', { text: 'done' }, true, true, { text: 'done', ok: true }],
    ['nothing while notify is off', { text: 'x', ok: true }, true, false, null],
    ['nothing on an inactive chart', { text: 'x', ok: true }, false, true, null],
    ['nothing without a text', { ok: true }, true, true, null],
    ['nothing for a detail that is not a record', 'x', true, true, null],
    ['nothing for a missing detail', null, true, true, null],
  ])('%s', (_n, detail, active, notify, expected) => {
    expect(noticeToShow(detail, active, notify)).toEqual(expected);
  });
});
