import { api, ApiError, isUnreadableReply } from './api';
import { detectPositionChanges } from './positionChimes';
import { withLastGood } from './lastGoodPositions';
import { revalue, revaluationBase, setRevaluationBase } from './revaluation';
import { addJournal, getState, setState } from './store';
import { closeStream, openStream } from './stream';
import type { Instrument, StoreState, Tick } from './types';

// Market data of the running session: the instrument list and a quote snapshot at start, the price stream,
// the account and positions every 2 seconds and the experts every 10 seconds.
//
// Each start is one run. Everything that waits on the server carries the run it belongs to and writes nothing
// once that run is over (a logout, or a newer session start that overtook it). Poll replies also carry a
// sequence number: polls are not serialised, so a slow reply can arrive after a newer one was applied, and
// applying it would step the account back in time.

export const ACCOUNT_POLL_MS = 2_000;
export const BOTS_POLL_MS = 10_000;

/** Bumped by every start and stop; a reply whose run is no longer current is dropped. */
let currentRun = 0;
let running = false;
let accountPollTimer: ReturnType<typeof setInterval> | undefined;
let botsPollTimer: ReturnType<typeof setInterval> | undefined;

interface PollReply {
  /** From a run that is over, or older than a reply of the same poll that was already applied. */
  isStale(): boolean;
  /** This reply is now the newest applied one. */
  markApplied(): void;
}

/** Numbers the requests of one poll, so that each reply can tell whether it may still be applied. */
function pollSequence(): () => PollReply {
  let sent = 0;
  let applied = 0;
  return () => {
    const run = currentRun;
    const sequence = ++sent;
    return {
      isStale: () => !isLive(run) || sequence < applied,
      markApplied: () => {
        applied = sequence;
      },
    };
  };
}

const nextAccountReply = pollSequence();
const nextBotsReply = pollSequence();

function isLive(run: number): boolean {
  return running && run === currentRun;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function stopPolls(): void {
  if (accountPollTimer !== undefined) clearInterval(accountPollTimer);
  if (botsPollTimer !== undefined) clearInterval(botsPollTimer);
  accountPollTimer = undefined;
  botsPollTimer = undefined;
}

/** Instruments keyed by upper-case symbol, and the symbols in the server's order. */
function indexInstruments(list: readonly Instrument[]): { instruments: Record<string, Instrument>; order: string[] } {
  const instruments: Record<string, Instrument> = {};
  const order: string[] = [];
  for (const entry of list) {
    const symbol = entry.symbol.toUpperCase();
    if (!Object.hasOwn(instruments, symbol)) order.push(symbol);
    instruments[symbol] = entry;
  }
  return { instruments, order };
}

/** The REST quote snapshot keyed by upper-case symbol; symbols outside the instrument list are left out, as the stream's are. */
function snapshotTicks(snapshot: readonly Tick[], instruments: Readonly<Record<string, Instrument>>): Record<string, Tick> {
  const ticks: Record<string, Tick> = {};
  for (const tick of snapshot) {
    if (Object.hasOwn(instruments, tick.symbol)) ticks[tick.symbol] = tick;
  }
  return ticks;
}

/** The current selection when it has a quote, else the first symbol in order that has one, else unchanged. */
function pickSelected(current: string, order: readonly string[], ticks: Readonly<Record<string, Tick>>): string {
  if (Object.hasOwn(ticks, current)) return current;
  return order.find((symbol) => Object.hasOwn(ticks, symbol)) ?? current;
}

/** What the running session does when the server no longer takes its token (HTTP 401 on the account poll). */
let tokenRefused: () => void = () => {};

/**
 * Starts market data for the session just put into the store; `onTokenRefused` is called when the server
 * no longer takes the session's token, which ends the session. Resolves once the lists are handled and the
 * stream is opening; never rejects. A failed instrument list is written to the journal and start-up goes on.
 */
export async function startMarketData(onTokenRefused: () => void): Promise<void> {
  // Whatever an earlier run left is released first: one socket and one set of timers at most.
  stopPolls();
  closeStream();
  const run = ++currentRun;
  running = true;
  tokenRefused = onTokenRefused;

  try {
    const list = await api.instruments();
    if (!isLive(run)) return;
    let snapshot: Tick[] = [];
    try {
      snapshot = await api.ticks();
    } catch {
      // No snapshot: the quotes come with the stream's first ticks.
    }
    if (!isLive(run)) return;
    const { instruments, order } = indexInstruments(list);
    const ticks = snapshotTicks(snapshot, instruments);
    setState({ instruments, ticks, order, selected: pickSelected(getState().selected, order, ticks) });
  } catch (error) {
    if (!isLive(run)) return;
    addJournal(`instruments: ${messageOf(error)}`);
  }

  if (!isLive(run)) return;
  openStream();
  void refreshAccount();
  accountPollTimer = setInterval(() => void refreshAccount(), ACCOUNT_POLL_MS);
  void refreshBots();
  botsPollTimer = setInterval(() => void refreshBots(), BOTS_POLL_MS);
}

/** Stops everything the running market data started: no socket, no timers, no pending reconnection. */
export function stopMarketData(): void {
  currentRun++;
  running = false;
  stopPolls();
  closeStream();
}

/** Whether a request failed because the server no longer takes the session's token. */
const isRefused = (outcome: PromiseSettledResult<unknown>): boolean =>
  outcome.status === 'rejected' && outcome.reason instanceof ApiError && outcome.reason.status === 401;

/** Whether a request failed for want of an answer or with an error status, not with a reply it cannot read. */
const isFailed = (outcome: PromiseSettledResult<unknown>): boolean => outcome.status === 'rejected' && !isUnreadableReply(outcome.reason);

/**
 * Fetches the account and positions, chimes when open positions came or went, makes them the revaluation base
 * and writes them, revalued at the current quotes, into the store. HTTP 401 ends the session; any other failed
 * request keeps the last data. A reply that came but cannot be read keeps its last good data without holding back
 * the other: an account whose figures cannot be read keeps its last good figures while the positions move on, and
 * a position whose figures cannot be read keeps its last good record. Never rejects.
 */
export async function refreshAccount(): Promise<void> {
  const reply = nextAccountReply();
  const [account, entries] = await Promise.allSettled([api.account(), api.positions()]);
  if (reply.isStale()) return;
  if (isRefused(account) || isRefused(entries)) {
    tokenRefused();
    return;
  }
  if (isFailed(account) || isFailed(entries)) return;
  if (account.status === 'rejected' && entries.status === 'rejected') return;
  reply.markApplied();
  const last = revaluationBase();
  const update: Partial<StoreState> = {};
  let positions = last.positions;
  if (entries.status === 'fulfilled') {
    const read = withLastGood(entries.value, last.positions);
    detectPositionChanges([...read.positions, ...read.unreadable]);
    positions = read.positions;
    update.unreadablePositions = read.unreadable;
  }
  setRevaluationBase(account.status === 'fulfilled' ? account.value : last.account, positions);
  setState({ ...update, ...revalue(getState().ticks) });
}

/** Fetches the experts into the store; any failure keeps the last list. Never rejects. */
export async function refreshBots(): Promise<void> {
  const reply = nextBotsReply();
  try {
    const bots = await api.bots();
    if (reply.isStale()) return;
    reply.markApplied();
    setState({ bots });
  } catch {
    // The experts list keeps its last state until a later poll succeeds.
  }
}
