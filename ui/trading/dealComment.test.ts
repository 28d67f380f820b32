import { describe, expect, it } from 'vitest';
import { formatDealComment } from './dealComment';

describe('formatDealComment', () => {
  it.each([
    ['Auto closed by SL', '[sl]'],
    ['auto closed by TP', '[tp]'],
    ['auto closed by Stop Out', '[so]'],
    ['Auto closed by STOP_OUT', '[so]'],
    ['auto closed by so', '[so]'],
    ['auto closed by  sl ', '[sl]'],
    ['auto closed by margin call', ''],
    ['auto closed by TP|Copy auto close by SL', '[tp] [sl] copy trade'],
    ['copy auto close', 'copy trade'],
    ['Copy auto close by Stop Out', 'copy trade'],
    ['Copy auto close by tp', '[tp] copy trade'],
    ['Partial close of #a1b2-c3', 'Partial close of #A1B2-C3'],
    ['partial close of #', 'Partial close of #'],
    ['Pending order expired', 'expired'],
    ['pending order expired soon', ''],
    ['  Pending order expired  ', 'expired'],
    ['Cancelled by manager', 'cancelled by dealer'],
    ['cancelled by manager (risk)', 'cancelled by dealer'],
    ['|| manual close | |expert ma cross', ''],
    ['expert ma cross|Auto closed by SL|Partial close of #ab', '[sl] Partial close of #AB'],
    ['', ''],
  ])('%j gives %j', (comment, tags) => {
    expect(formatDealComment(comment)).toBe(tags);
  });

  it.each([[null], [undefined]])('a missing comment (%s) gives an empty text', (comment) => {
    expect(formatDealComment(comment)).toBe('');
  });

  it('looks words up in its own table only, not in inherited members', () => {
    expect(formatDealComment('auto closed by constructor|copy auto close by toString')).toBe('copy trade');
  });
});
