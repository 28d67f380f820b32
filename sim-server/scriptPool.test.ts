import { afterEach, describe, expect, it } from 'vitest';
import type { Bar } from './candles';
import { SimError } from './errors';
import { DEFAULT_LIMITS, type PineLimits } from './pineLimits';
import { packBars, runJob, type CandleJob, type ExpertJob, type StudyJob } from './scriptJob';
import { MAX_REPLY_BYTES } from './scriptReply';
import { ScriptPool, TOO_MANY_PAGES, TOO_MANY_RUNS, type ScriptPoolOptions } from './scriptPool';

const bars: Bar[] = Array.from({ length: 60 }, (_, i) => {
  const c = 1.005 + Math.sin(i / 5) / 100;
  return { time: 1_767_225_600_000 + i * 60_000, o: c, h: c + 0.001, l: c - 0.001, c, v: 1 };
});
const INDICATOR = '//@version=5\nindicator("Close")\nplot(close, "C")\n';
/** Runs until its thread is ended: every budget but the thread's own is out of reach. */
const SPIN = '//@version=5\nindicator("Spin")\ni = 0\nwhile true\n    i += 1\nplot(i)\n';
const ENDLESS: PineLimits = { ...DEFAULT_LIMITS, operations: 1e15, wallMs: 1e9, loopIterations: 1e15 };

function study(source: string, limits: PineLimits = DEFAULT_LIMITS): StudyJob {
  return {
    kind: 'study', source, inputs: {}, money: { contractSize: 100000, usdPerQuoteUnit: 1 }, context: { symbol: 'EURUSD', tf: 'M1' },
    limits, bars: { live: packBars(bars), history: null }, maxReplyBytes: MAX_REPLY_BYTES,
  };
}

/** A page of candles without derived history; its bars move to the thread, so each job gets its own. */
const candlePage = (): CandleJob => ({ kind: 'candles', bars: { live: packBars(bars), history: null } });

const pools: ScriptPool[] = [];
function pool(options: ScriptPoolOptions): ScriptPool {
  const made = new ScriptPool(options);
  pools.push(made);
  return made;
}
afterEach(async () => {
  await Promise.all(pools.splice(0).map((p) => p.close()));
});

const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);
/** The refusal a promise ends with, as "status message". */
const refusal = (promise: Promise<unknown>) =>
  promise.then(
    () => 'no refusal',
    (error: unknown) => (error instanceof SimError ? `${error.status} ${error.message}` : String(error)),
  );

describe('script pool', () => {
  it('answers a run with the reply the run gives on the server thread', async () => {
    const { bytes: reply } = await pool({ threads: 1 }).run('client-1', study(INDICATOR));
    const here = runJob(study(INDICATOR));
    expect(here.ok && 'reply' in here ? text(here.reply) : null).toBe(text(reply));
    expect(JSON.parse(text(reply)).data.plots[0].values).toEqual(bars.map((b) => b.c));
  });

  it('gives an expert the orders of the newest bar only', async () => {
    const source = '//@version=5\nstrategy("Every bar")\nstrategy.entry(bar_index % 2 == 0 ? "L" : "S", bar_index % 2 == 0 ? strategy.long : strategy.short)\n';
    const job: ExpertJob = { ...study(source), kind: 'expert' };
    const run = await pool({ threads: 1 }).evaluate('client-1', job);
    expect(run).toEqual({ error: null, signals: [{ bar: 59, kind: 'entry', id: 'S', long: false }] });
  });

  it.each([
    ['a script fault', '//@version=5\nindicator("X")\nplot(nothing)\n', DEFAULT_LIMITS, /^400 Line 3: Undeclared identifier 'nothing'$/],
    ['a run over its own wall limit', SPIN, { ...ENDLESS, wallMs: 30 }, /^400 Line [45]: the script runs longer than 30 ms, the limit of one run$/],
  ])('refuses %s as the run does', async (_name, source, limits, message) => {
    expect(await refusal(pool({ threads: 1 }).run('client-1', study(source, limits)))).toMatch(message);
  });

  it('ends a thread whose run does not end itself, with the run time error at its line, and replaces it', async () => {
    const p = pool({ threads: 1, killAfterMs: 200 });
    expect(await refusal(p.run('client-1', study(SPIN, ENDLESS)))).toMatch(/^400 Line [45]: the script runs longer than 1000000000 ms, the limit of one run$/);
    const { bytes: reply } = await p.run('client-1', study(INDICATOR));
    expect(JSON.parse(text(reply)).data.title).toBe('Close');
    expect(p.workers).toBe(1);
  });

  it('refuses runs of a client past its limit with 429, while other clients still get theirs in', async () => {
    const p = pool({ threads: 1, perClient: 2 });
    const held = [p.run('client-1', study(SPIN, ENDLESS)), p.run('client-1', study(SPIN, ENDLESS))].map(refusal);
    expect(await refusal(p.run('client-1', study(INDICATOR)))).toBe(`429 ${TOO_MANY_RUNS}`);
    const other = refusal(p.run('client-2', study(INDICATOR)));
    await p.close();
    expect(await Promise.all([...held, other])).toEqual(Array(3).fill('503 The server is stopping'));
  });

  it.each([
    ['runs of a share of logins', { perClient: 2 }, (p: ScriptPool, who: string) => p.run(who, study(INDICATOR)), TOO_MANY_RUNS],
    ['candle pages of a caller', { pagesPerCaller: 2 }, (p: ScriptPool, who: string) => p.candles(who, candlePage()), TOO_MANY_PAGES],
  ])('holds a place for %s until its reply is released (once, however often), apart from other callers', async (_name, limit, ask, refused) => {
    const p = pool({ threads: 1, ...limit });
    const [first, second] = [await ask(p, 'a'), await ask(p, 'a')];
    expect(await refusal(ask(p, 'a'))).toBe(`429 ${refused}`);
    (await ask(p, 'b')).release();
    first.release();
    first.release();
    const third = await ask(p, 'a');
    expect(await refusal(ask(p, 'a'))).toBe(`429 ${refused}`);
    second.release();
    third.release();
    expect(await refusal(ask(p, 'a'))).toBe('no refusal');
  });

  it('answers a candle page with the JSON text of its bars', async () => {
    const reply = await pool({ threads: 1 }).candles('a', candlePage());
    expect(text(reply.bytes)).toBe(JSON.stringify({ data: bars }));
  });

  it('takes waiting runs in turns per client, so one client\'s burst does not hold up another', async () => {
    const p = pool({ threads: 1 });
    const order: string[] = [];
    const runs = ['a1', 'a2', 'a3'].map((name) => p.run('client-a', study(INDICATOR)).then(() => order.push(name)));
    runs.push(p.run('client-b', study(INDICATOR)).then(() => order.push('b1')));
    await Promise.all(runs);
    expect(order).toEqual(['a1', 'b1', 'a2', 'a3']);
  });

  it('keeps expert evaluations in a queue of their own beside the runs of their client', async () => {
    const p = pool({ threads: 1 });
    const order: string[] = [];
    const runs = ['run 1', 'run 2'].map((name) => p.run('client-a', study(INDICATOR)).then(() => order.push(name)));
    const expert: ExpertJob = { ...study('//@version=5\nstrategy("S")\nplot(close)\n'), kind: 'expert' };
    runs.push(p.evaluate('client-a', expert).then(() => order.push('expert')));
    await Promise.all(runs);
    expect(order).toEqual(['run 1', 'expert', 'run 2']);
  });

  it('ends every thread on close and refuses what comes after', async () => {
    const p = pool({ threads: 3 });
    const held = [1, 2, 3].map(() => refusal(p.run('client-1', study(SPIN, ENDLESS))));
    expect(p.workers).toBe(3);
    await p.close();
    expect(p.workers).toBe(0);
    expect(await Promise.all(held)).toEqual(Array(3).fill('503 The server is stopping'));
    expect(await refusal(p.run('client-1', study(INDICATOR)))).toBe('503 The server is stopping');
  });
});
