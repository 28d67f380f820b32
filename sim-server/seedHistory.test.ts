import { describe, expect, it } from 'vitest';
import { Simulator } from './simulator';

const NOW = Date.UTC(2026, 11, 9, 14, 37, 21);
const DAY = 86400000;

// The phrases the terminal turns into tags; any other phrase of a deal comment would show as nothing.
const KNOWN_PHRASES: readonly RegExp[] = [
  /^auto closed by (sl|tp|stop out|stop_out|so)$/i,
  /^copy auto close by (sl|tp|stop out|so)$/i,
  /^partial close of #\S+$/i,
  /^pending order expired$/i,
  /^cancelled by manager$/i,
  // Phrases the server adds for the trader's own reading: who placed the trade.
  /^copy .+$/i,
  /^expert .+$/i,
];

describe('closed deals of the live accounts', () => {
  const sim = new Simulator(5, () => NOW);
  const month = sim.trading.historyRecords('20001', 30);
  const quarter = sim.trading.historyRecords('20001', 90);

  it('filters by close time: the month lies within 30 days, three months reach further back', () => {
    expect(month.length).toBeGreaterThan(0);
    expect(quarter.length).toBeGreaterThan(month.length);
    for (const d of month) expect(Date.parse(d.close_time)).toBeGreaterThanOrEqual(NOW - 30 * DAY);
    expect(quarter.some((d) => Date.parse(d.close_time) < NOW - 30 * DAY)).toBe(true);
    expect(quarter.slice(-month.length)).toEqual(month);
    expect(sim.trading.historyRecords('10001', 90)).toEqual([]);
  });

  it('writes only comment phrases the terminal knows, and covers each kind of closing', () => {
    const pieces = quarter.flatMap((d) => d.comment.split('|')).filter((p) => p.trim() !== '');
    for (const piece of pieces) expect(KNOWN_PHRASES.some((re) => re.test(piece.trim())), piece).toBe(true);
    for (const phrase of [/by SL$/, /by TP$/, /by Stop Out$/, /^Partial close of #/, /^Pending order expired$/, /^Cancelled by manager$/, /^Copy auto close by/]) {
      expect(pieces.some((p) => phrase.test(p)), String(phrase)).toBe(true);
    }
  });

  it.each([
    ['Auto closed by TP', 1],
    ['Auto closed by SL', -1],
    ['Auto closed by Stop Out', -1],
  ])('gives deals closed "%s" a profit of the matching sign and the stop at the close price', (phrase, sign) => {
    const deals = quarter.filter((d) => d.comment.endsWith(phrase));
    expect(deals.length).toBeGreaterThan(0);
    for (const d of deals) {
      expect(Math.sign(d.pnl) === sign || d.pnl === 0, `${d.id} ${d.pnl}`).toBe(true);
      if (phrase.endsWith('TP')) expect(d.tp).toBe(d.close_price);
      if (phrase.endsWith('SL')) expect(d.sl).toBe(d.close_price);
    }
  });

  it('leaves unfilled orders without profit or swap, closed at their order price', () => {
    const unfilled = quarter.filter((d) => /expired|Cancelled/.test(d.comment));
    expect(unfilled).toHaveLength(2);
    for (const d of unfilled) expect(d).toMatchObject({ pnl: 0, swap: 0, close_price: d.open_price });
  });
});
