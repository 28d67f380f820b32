import { describe, expect, it } from 'vitest';
import { CandleStore, LIVE_BARS_KEPT, TIMEFRAMES, periodStart, type Timeframe } from './candles';
import { DEFAULT_LIMITS } from './pineLimits';
import { barsOf, jobBars, packBars, runJob, unpackBars, type StudyJob } from './scriptJob';
import { MAX_REPLY_BYTES } from './scriptReply';

const START = Date.UTC(2026, 11, 9, 14, 37, 21);
const M1 = periodStart(START, 'M1');

function store(liveMinutes: number): CandleStore {
  const s = new CandleStore(7, START, new Map([['EURUSD', 1.085], ['XAUUSD', 2350.25], ['USDJPY', 151.2]]));
  for (let i = 1; i <= liveMinutes; i++) s.addQuote({ symbol: 'EURUSD', bid: 1.085 + (i % 3) * 0.0001, ask: 1.0852, timestamp: M1 + i * 60_000 });
  return s;
}

/** The bars a job carries for a page of the store, as the worker makes them. */
function jobBarsOf(s: CandleStore, tf: Timeframe, limit: number, before?: number) {
  const page = s.page('EURUSD', tf, limit, before)!;
  const job: StudyJob = {
    kind: 'study', source: '', inputs: {}, money: { contractSize: 100000, usdPerQuoteUnit: 1 }, context: {}, limits: DEFAULT_LIMITS,
    bars: jobBars('EURUSD', tf, page, s.origin('EURUSD')), maxReplyBytes: MAX_REPLY_BYTES,
  };
  return barsOf(job);
}

describe('the bars of a job', () => {
  it.each([
    ['derived history only', 0, 'H1' as const, 5000, undefined],
    ['derived history and live bars', 120, 'M1' as const, 300, undefined],
    ['a page that ends before the newest bar', 120, 'M1' as const, 300, M1 + 60 * 60_000],
    ['live bars only', 400, 'M1' as const, 300, undefined],
    ['history that ends at the oldest live bar kept', LIVE_BARS_KEPT + 600, 'M1' as const, 5000, M1 + 5000 * 60_000],
  ])('are the bars the candles operation serves: %s', (_name, liveMinutes, tf, limit, before) => {
    const s = store(liveMinutes);
    expect(jobBarsOf(s, tf, limit, before)).toEqual(s.candles('EURUSD', tf, limit, before));
  });

  it('serves a shorter page of the same history from what a longer one derived', () => {
    const s = store(0);
    const long = jobBarsOf(s, 'M15', 900);
    expect(jobBarsOf(s, 'M15', 250)).toEqual(long.slice(650));
    expect(jobBarsOf(s, 'M15', 1200)).toEqual(s.candles('EURUSD', 'M15', 1200));
  });

  describe('as a page of the candles operation, made on a thread of its own', () => {
    const s = store(300);
    // The newest page, one that ends among the live bars, one whose end is the first live bar, and one far back.
    const befores = [undefined, M1 + 90 * 60_000, M1, Date.UTC(2019, 5, 1, 7, 30)];
    const cases = ['EURUSD', 'XAUUSD', 'USDJPY'].flatMap((symbol) =>
      TIMEFRAMES.flatMap((tf) => befores.map((before) => [symbol, tf, before] as const)),
    );
    it.each(cases)('%s %s before %s: the reply is the JSON text of the bars the store derives on the server thread', (symbol, tf, before) => {
      const page = s.page(symbol, tf, 400, before)!;
      const outcome = runJob({ kind: 'candles', bars: jobBars(symbol, tf, page, s.origin(symbol)) });
      const reply = outcome.ok && 'reply' in outcome ? new TextDecoder().decode(outcome.reply) : outcome;
      expect(reply).toBe(JSON.stringify({ data: s.candles(symbol, tf, 400, before) }));
    });
  });

  it('packs bars into numbers and back without loss, 1.005 and 2.675 included', () => {
    const bars = [
      { time: 1_767_225_600_000, o: 1.005, h: 2.675, l: 0.1 + 0.2, c: 1e-7, v: 3 },
      { time: 0, o: 151.234, h: 151.3, l: 151.2, c: 151.25, v: 0 },
    ];
    expect(unpackBars(packBars(bars))).toEqual(bars);
  });
});
