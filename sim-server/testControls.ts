import { runBots } from './bots';
import type { SimClock } from './clock';
import type { EventLog } from './eventLog';
import { SimError } from './errors';
import { INSTRUMENT_BY_SYMBOL } from './instruments';
import type { Simulator } from './simulator';
import type { StreamHub } from './stream';
import { lotsValue, type Body } from './validate';

// Controls for browser tests, served under /__sim/ only when the server runs with --test-api.

export interface FailureRule {
  status: number;
  body: unknown;
  times: number;
  delayMs: number;
}

export interface ControlContext {
  sim: Simulator;
  stream: StreamHub;
  log: EventLog | null;
  failures: Map<string, FailureRule>;
  url: URL;
  clock: SimClock;
}

export interface ControlReply {
  status: number;
  payload: unknown;
}

/** Positions one call of the positions control opens at most. */
const MAX_TEST_POSITIONS = 10_000;

const ok = (data: unknown = { ok: true }): ControlReply => ({ status: 200, payload: { data } });
const refuse = (message: string, status = 400): ControlReply => ({ status, payload: { error: message } });

function finiteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export function handleTestControl(method: string, name: string, body: Body, ctx: ControlContext): ControlReply | Promise<ControlReply> {
  const { sim } = ctx;
  if (name === 'log') {
    if (method !== 'GET') return refuse('Use GET for /__sim/log', 405);
    const since = Number(ctx.url.searchParams.get('since') ?? '0');
    return ok(ctx.log?.entries(Number.isFinite(since) ? since : 0) ?? []);
  }
  if (method !== 'POST') return refuse(`Use POST for /__sim/${name}`, 405);
  switch (name) {
    case 'tick': {
      const symbol = typeof body.symbol === 'string' ? body.symbol.toUpperCase() : '';
      if (!INSTRUMENT_BY_SYMBOL.has(symbol)) return refuse(`Unknown symbol: ${String(body.symbol)}`);
      if (!finiteNumber(body.bid) || !finiteNumber(body.ask) || body.bid <= 0 || body.ask < body.bid) {
        return refuse('bid and ask must be positive numbers with ask >= bid');
      }
      if (body.push !== undefined && typeof body.push !== 'boolean') return refuse('push must be true or false');
      // push false sets the price without telling the stream: the way to make a client's price stale (requotes).
      const silent = body.push === false;
      if (silent) ctx.stream.setMuted(true);
      try {
        return ok(sim.market.setQuote(symbol, body.bid, body.ask));
      } finally {
        if (silent) ctx.stream.setMuted(false);
      }
    }
    case 'fail': {
      if (typeof body.path !== 'string' || !body.path.startsWith('/')) return refuse('path must be a text beginning with /');
      const status = body.status === undefined || body.status === null ? 0 : body.status;
      if (!finiteNumber(status) || !Number.isInteger(status) || !(status === 0 || (status >= 100 && status <= 599))) {
        return refuse('status must be 0 or an HTTP status from 100 to 599');
      }
      const times = body.times === undefined ? 1 : body.times;
      if (!finiteNumber(times) || !Number.isInteger(times) || times < 1) return refuse('times must be a whole number of at least 1');
      const delayMs = body.delay_ms === undefined ? 0 : body.delay_ms;
      if (!finiteNumber(delayMs) || delayMs < 0 || delayMs > 120000) return refuse('delay_ms must be from 0 to 120000');
      const path = body.path.split('?')[0];
      ctx.failures.set(path, { status, body: body.body, times, delayMs });
      return ok({ path, status, times, delay_ms: delayMs });
    }
    case 'drop-history': {
      const symbol = typeof body.symbol === 'string' ? body.symbol.toUpperCase() : '';
      if (!sim.candles.dropHistory(symbol)) return refuse(`Unknown symbol: ${String(body.symbol)}`);
      return ok({ symbol });
    }
    case 'positions': {
      const account = typeof body.account === 'string' ? body.account : '';
      if (!sim.trading.accounts.has(account)) return refuse(`Unknown account: ${String(body.account)}`);
      if (!finiteNumber(body.count) || !Number.isInteger(body.count) || body.count < 1 || body.count > MAX_TEST_POSITIONS) {
        return refuse(`count must be a whole number from 1 to ${MAX_TEST_POSITIONS}`);
      }
      const lots = body.lots === undefined ? 0.01 : body.lots;
      if (!finiteNumber(lots)) return refuse('lots must be a number');
      try {
        return ok({ opened: sim.trading.openPositions(account, body.count, lotsValue(lots)).length });
      } catch (error) {
        if (error instanceof SimError) return refuse(error.message, error.status);
        throw error;
      }
    }
    case 'drop-stream':
      ctx.stream.dropAll();
      return ok();
    case 'expire-tokens':
      sim.auth.expireAll();
      return ok();
    case 'pause': {
      if (typeof body.paused !== 'boolean') return refuse('paused must be true or false');
      sim.market.paused = body.paused;
      return ok({ paused: body.paused });
    }
    case 'run-bots':
      // Bars keep their real length; this makes every running expert act on the newest closed bar now. The
      // reply waits until they have acted.
      return runBots(sim, true).then((ran) => ok({ ran }));
    case 'clock':
      return moveClock(body, ctx);
    case 'reset':
      // Real time first, so that the fresh history is anchored at the real present.
      ctx.clock.reset();
      sim.reset();
      ctx.failures.clear();
      ctx.log?.clear();
      return ok();
    default:
      return refuse(`Unknown test control: ${name}`, 404);
  }
}

const CLOCK_MOVES = ['set', 'advance', 'run'] as const;

/** `{set}`, `{advance}` or `{run: true}`; with none of them it only tells the time. */
async function moveClock(body: Body, ctx: ControlContext): Promise<ControlReply> {
  const { clock, sim } = ctx;
  const given = CLOCK_MOVES.filter((key) => body[key] !== undefined);
  if (given.length > 1) return refuse('Give one of set, advance and run');
  try {
    if (given[0] === 'set') {
      const time = typeof body.set === 'string' ? Date.parse(body.set) : body.set;
      if (!finiteNumber(time)) return refuse('set must be epoch milliseconds or a date text');
      clock.set(time);
    } else if (given[0] === 'advance') {
      if (!finiteNumber(body.advance)) return refuse('advance must be a number of milliseconds');
      clock.advance(body.advance);
    } else if (given[0] === 'run') {
      if (body.run !== true) return refuse('run must be true');
      clock.run();
    }
  } catch (error) {
    if (error instanceof RangeError) return refuse(error.message);
    throw error;
  }
  // What the new time brings happens before the reply: bars closed for the experts, a rollover for the swaps.
  if (given.length > 0) await sim.housekeeping();
  return ok({ now: clock.now(), running: clock.isRunning, waiting: clock.sleeping });
}
