import { availableParallelism } from 'node:os';
import { Worker } from 'node:worker_threads';
import type { Timeframe } from './candles';
import { SimError } from './errors';
import { JsonReply } from './heldReply';
import { InFlightLimit } from './inFlightLimit';
import { DEFAULT_LIMITS, type PineLimits } from './pineLimits';
import { jobBars, type CandleJob, type ExpertJob, type ExpertRun, type JobBase, type JobOutcome, type ScriptJob, type StudyJob } from './scriptJob';
import type { Simulator } from './simulator';
import { instrument } from './trading';

// Script runs, expert evaluations and candle pages run on worker threads, so the thread that answers REST
// requests and feeds the price stream never waits on a script or on deriving history. Jobs wait in one queue per
// caller and are taken in turn from each queue, so one caller's burst delays another by at most one job per
// thread. A run ends itself at its wall limit; one that does not (its thread stuck outside the interpreter's
// checks) has its thread ended and replaced a little later. What a caller may have under way at once is
// bounded, and a job's place is held until its reply has been taken (see heldReply.ts).

export interface ScriptPoolOptions {
  /** Worker threads; by default one per core but one, which is left to the server's own thread. */
  threads?: number;
  /**
   * Runs of one share (a client's master logins, or its read-only logins) in flight, waiting, running or being
   * sent, before further ones are refused with 429.
   */
  perClient?: number;
  /** Candle pages of one caller (by address) waiting, being made or being sent, before further ones get 429. */
  pagesPerCaller?: number;
  /** Time after which a job's thread is ended; by default its wall limit and a grace of two seconds. */
  killAfterMs?: number;
  /** The limits of each run; tests give runs that only end when the pool does. */
  limits?: PineLimits;
}

export const RUNS_PER_CLIENT = 32;
export const TOO_MANY_RUNS = 'Too many script runs at once; wait for one to finish.';
/** As many as the terminal's eight chart windows ask at most (a first page and a page further back each), twice. */
export const PAGES_PER_CALLER = 32;
export const TOO_MANY_PAGES = 'Too many candle requests at once; wait for one to finish.';
const GRACE_MS = 2000;
/** A candle page takes some 40 ms at most; a thread still on one after this is stuck. */
const CANDLE_KILL_MS = 10_000;
/**
 * A thread's young generation. Left to grow (to some 48 MB), every thread that ran a large result kept that
 * much besides its old generation, and seven threads at work doubled the server's memory; runs take as long.
 */
const YOUNG_GENERATION_MB = 4;
/** The longest delay a timer takes; a longer one would fire at once. */
const MAX_TIMER_MS = 2 ** 31 - 1;

interface Task {
  job: ScriptJob;
  resolve: (outcome: Extract<JobOutcome, { ok: true }>) => void;
  reject: (error: Error) => void;
}

interface Slot {
  worker: Worker;
  /** The line the worker's run has reached, written by the worker. */
  line: Int32Array;
  ready: boolean;
  task: Task | null;
  timer: NodeJS.Timeout | null;
}

// A worker starts from plain JavaScript: it registers the TypeScript loader on its own thread (loaders of the
// parent thread do not reach it), then loads the worker module. So it loads alike under `node --import tsx`,
// `npx tsx` and the test runner.
const BOOT = `const { workerData } = require('node:worker_threads');
import(workerData.loader).then((tsx) => { tsx.register(); return import(workerData.entry); });`;
const WORKER_ENTRY = new URL('./scriptWorker.ts', import.meta.url).href;

/**
 * What a job of a script over a symbol and timeframe carries: up to `limit` bars before `before` (all up to now
 * when absent), the same the candles operation serves, and the symbol's money and price step.
 */
export function scriptJob(
  sim: Simulator,
  source: string,
  inputs: Record<string, unknown>,
  symbol: string,
  tf: Timeframe,
  limit: number,
  before?: number,
): JobBase {
  const spec = instrument(symbol);
  const page = sim.candles.page(symbol, tf, limit, before) ?? { live: [], derivedEnd: 0, derivedCount: 0 };
  return {
    source,
    inputs,
    money: { contractSize: spec.contractSize, usdPerQuoteUnit: sim.market.usdRate(spec.quote) },
    context: { symbol, tf, mintick: 10 ** -spec.digits },
    limits: sim.scriptPool.limits,
    bars: jobBars(symbol, tf, page, sim.candles.origin(symbol)),
  };
}

export class ScriptPool {
  readonly threads: number;
  readonly limits: PineLimits;
  private readonly runs: InFlightLimit;
  private readonly pages: InFlightLimit;
  private readonly killAfterMs: number | null;
  private readonly slots = new Set<Slot>();
  /** Waiting tasks by queue; the map's order is the order of turns. */
  private readonly queues = new Map<string, Task[]>();
  private queued = 0;
  private closed = false;

  constructor(options: ScriptPoolOptions = {}) {
    this.threads = Math.max(1, options.threads ?? availableParallelism() - 1);
    this.runs = new InFlightLimit(options.perClient ?? RUNS_PER_CLIENT, TOO_MANY_RUNS);
    this.pages = new InFlightLimit(options.pagesPerCaller ?? PAGES_PER_CALLER, TOO_MANY_PAGES);
    this.killAfterMs = options.killAfterMs ?? null;
    this.limits = options.limits ?? DEFAULT_LIMITS;
  }

  /** Worker threads alive (starting, idle or busy). */
  get workers(): number {
    return this.slots.size;
  }

  /** Runs of a share waiting, running or being sent. */
  runsInFlight(share: string): number {
    return this.runs.count(share);
  }

  /** Candle pages of a caller waiting, being made or being sent. */
  pagesInFlight(caller: string): number {
    return this.pages.count(caller);
  }

  /**
   * A run of the run operation for a share of a client's logins: the reply, which holds the run's place until
   * it is released. Refused with 429 past the share's limit.
   */
  run(share: string, job: StudyJob): Promise<JsonReply> {
    return this.reply(this.runs, share, share, job);
  }

  /** A page of the candles operation for a caller (its address): the reply, holding its place as a run's does. */
  candles(caller: string, job: CandleJob): Promise<JsonReply> {
    return this.reply(this.pages, caller, `candles ${caller}`, job);
  }

  /** An expert's evaluation, queued apart from its client's runs so that those never hold up its bar close. */
  async evaluate(clientId: string, job: ExpertJob): Promise<ExpertRun> {
    const outcome = await this.submit(`expert ${clientId}`, job);
    if (!('expert' in outcome)) throw new Error('an evaluation gave no orders');
    return outcome.expert;
  }

  /** Ends every thread; waiting and running jobs are refused. */
  async close(): Promise<void> {
    this.closed = true;
    for (const tasks of this.queues.values()) for (const task of tasks) this.settle(task, stopping());
    this.queues.clear();
    this.queued = 0;
    const ending: Promise<number>[] = [];
    for (const slot of this.slots) {
      if (slot.timer) clearTimeout(slot.timer);
      if (slot.task) this.settle(slot.task, stopping());
      slot.task = null;
      ending.push(slot.worker.terminate());
    }
    this.slots.clear();
    await Promise.all(ending);
  }

  private async reply(limit: InFlightLimit, caller: string, queue: string, job: StudyJob | CandleJob): Promise<JsonReply> {
    if (this.closed) throw stopping();
    const release = limit.take(caller);
    try {
      const outcome = await this.submit(queue, job);
      if (!('reply' in outcome)) throw new Error('a job gave no reply');
      return new JsonReply(outcome.reply, release);
    } catch (error) {
      release();
      throw error;
    }
  }

  private submit(queue: string, job: ScriptJob): Promise<Extract<JobOutcome, { ok: true }>> {
    if (this.closed) return Promise.reject(stopping());
    return new Promise((resolve, reject) => {
      const task: Task = { job, resolve, reject };
      const tasks = this.queues.get(queue);
      if (tasks) tasks.push(task);
      else this.queues.set(queue, [task]);
      this.queued += 1;
      this.pump();
    });
  }

  /** Hands waiting tasks to idle threads and starts threads while more tasks wait than threads are starting. */
  private pump(): void {
    if (this.closed) return;
    let starting = 0;
    for (const slot of this.slots) {
      if (!slot.ready) starting += 1;
      else if (!slot.task && this.queued > 0) this.start(slot, this.next());
    }
    while (this.slots.size < this.threads && this.queued > starting) {
      this.spawn();
      starting += 1;
    }
  }

  /** The first task of the queue whose turn it is; that queue then waits behind the others. */
  private next(): Task {
    const [name, tasks] = this.queues.entries().next().value!;
    const task = tasks.shift()!;
    this.queues.delete(name);
    if (tasks.length > 0) this.queues.set(name, tasks);
    this.queued -= 1;
    return task;
  }

  private start(slot: Slot, task: Task): void {
    slot.task = task;
    slot.line[0] = 0;
    slot.worker.ref();
    const ownTime = task.job.kind === 'candles' ? CANDLE_KILL_MS : task.job.limits.wallMs + GRACE_MS;
    slot.timer = setTimeout(() => this.end(slot), Math.min(this.killAfterMs ?? ownTime, MAX_TIMER_MS));
    slot.worker.postMessage(task.job, [task.job.bars.live.buffer]);
  }

  private spawn(): void {
    const line = new Int32Array(new SharedArrayBuffer(4));
    const loader = import.meta.resolve('tsx/esm/api');
    const worker = new Worker(BOOT, {
      eval: true,
      workerData: { loader, entry: WORKER_ENTRY, line: line.buffer },
      resourceLimits: { maxYoungGenerationSizeMb: YOUNG_GENERATION_MB },
    });
    // An idle thread keeps no process alive; a busy one does until its job is answered.
    worker.unref();
    const slot: Slot = { worker, line, ready: false, task: null, timer: null };
    this.slots.add(slot);
    worker.on('message', (message: JobOutcome | { ready: true }) => this.onMessage(slot, message));
    worker.on('error', (error) => this.onExit(slot, error));
    worker.on('exit', () => this.onExit(slot, new Error('the script worker stopped')));
  }

  private onMessage(slot: Slot, message: JobOutcome | { ready: true }): void {
    if ('ready' in message) {
      slot.ready = true;
    } else if (slot.task) {
      const task = slot.task;
      this.idle(slot);
      this.settle(task, message.ok ? message : new SimError(message.status, message.message));
    }
    this.pump();
  }

  /** A job past its wall limit and grace: its thread is ended and the run refused as the run itself would. */
  private end(slot: Slot): void {
    const task = slot.task;
    if (!task) return;
    this.drop(slot);
    const { job } = task;
    this.settle(
      task,
      job.kind === 'candles'
        ? new Error('a candle page was not made in time')
        : new SimError(400, `Line ${slot.line[0] || 1}: the script runs longer than ${job.limits.wallMs} ms, the limit of one run`),
    );
    this.pump();
  }

  private onExit(slot: Slot, error: Error): void {
    if (!this.slots.has(slot)) return;
    const task = slot.task;
    this.drop(slot);
    if (task) {
      console.error('sim-server: script worker failed', error);
      this.settle(task, new Error(`script worker failed: ${error.message}`));
    } else if (!slot.ready) {
      // A thread that cannot even start would fail again at once: the waiting jobs are refused, not retried.
      console.error('sim-server: script worker did not start', error);
      for (const tasks of this.queues.values()) for (const waiting of tasks) this.settle(waiting, new Error(`script worker did not start: ${error.message}`));
      this.queues.clear();
      this.queued = 0;
    }
    this.pump();
  }

  private idle(slot: Slot): void {
    if (slot.timer) clearTimeout(slot.timer);
    slot.timer = null;
    slot.task = null;
    slot.worker.unref();
  }

  private drop(slot: Slot): void {
    this.idle(slot);
    this.slots.delete(slot);
    void slot.worker.terminate();
  }

  private settle(task: Task, result: Error | Extract<JobOutcome, { ok: true }>): void {
    if (result instanceof Error) task.reject(result);
    else task.resolve(result);
  }
}

const stopping = () => new SimError(503, 'The server is stopping');
