// The price stream's tick path under load: 2,000 ticks per second over 40 symbols, 20 open positions and a
// set of alert rules, with animation frames at 60 Hz on a simulated clock. Reports the cost per tick of the
// store update, the revaluation and the alert check, the store notifications per frame (at most one), and the
// heap over a long run (tick histories and journal are capped, so it must stay flat).
//
//   npx tsx bench/ticks.bench.ts [ticks]

import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';

setFlagsFromString('--expose-gc');
const collect = runInNewContext('gc') as () => void;

// The page's globals that the modules reach for outside a browser.
const frameQueue: (() => void)[] = [];
Object.assign(globalThis, {
  __QV_API_BASE__: 'http://127.0.0.1:1',
  requestAnimationFrame: (callback: () => void) => frameQueue.push(callback),
  localStorage: (() => {
    const data = new Map<string, string>();
    return {
      getItem: (k: string) => data.get(k) ?? null,
      setItem: (k: string, v: string) => void data.set(k, v),
      removeItem: (k: string) => void data.delete(k),
    };
  })(),
});

const { applyTick } = await import('../ui/session/ticks');
const { readTick } = await import('../ui/session/quote');
const { setRevaluationBase } = await import('../ui/session/revaluation');
const { getState, setState, subscribe } = await import('../ui/session/store');
type Position = import('../ui/session/types').Position;
type AlertRule = import('../ui/session/types').AlertRule;

const TICKS_PER_SECOND = 2_000;
const FRAME_MS = 1000 / 60;
const SYMBOLS = Array.from({ length: 40 }, (_, i) => `SYM${String(i).padStart(2, '0')}USD`);
const totalTicks = Number(process.argv[2] ?? 2_000_000);

// 20 open positions on the first 20 symbols (half of them sells, one without contract size), 4 pending orders.
const positions: Position[] = [];
for (let i = 0; i < 20; i++) {
  positions.push({
    id: `p${i}`, symbol: SYMBOLS[i], side: i % 2 ? 'SELL' : 'BUY', type: 'MARKET', status: 'OPEN', lots: 0.1 + i / 100,
    open_price: 1.1, open_time: '2026-01-01 00:00:00', current_price: 1.1005, sl: 0, tp: 0, swap: -1,
    pnl: i === 7 ? -50 : 0, contract_size: i === 7 ? undefined : 100_000,
  });
}
for (let i = 0; i < 4; i++) {
  positions.push({ ...positions[i], id: `o${i}`, status: 'PENDING_LIMIT', type: 'LIMIT' });
}
setRevaluationBase(
  { balance: 10_000, credit: 0, equity: 10_000, used_margin: 500, free_margin: 9_500, floating_pnl: 0 },
  positions,
);

// 20 rules far from the market (checked on every tick, never firing) and one that the memory run re-arms.
const rules: AlertRule[] = SYMBOLS.slice(0, 20).map((symbol, i) => ({
  id: `r${i}`, symbol, field: i % 2 ? 'ask' : 'bid', cond: i % 2 ? '>' : '<', value: i % 2 ? 9 : 0.1, enabled: true,
}));
// The stream's quotes count only for listed instruments.
const instruments = Object.fromEntries(SYMBOLS.map((symbol) => [symbol, { symbol, name: symbol, digits: 5, leverage: 100 }]));
setState({ alerts: rules, instruments });

let notifications = 0;
subscribe(() => {
  notifications++;
  // what a narrow selector does at a notification
  void getState().ticks[SYMBOLS[0]];
});

let tickNo = 0;
function nextTick(): { type: string; symbol: string; payload: { bid: number; ask: number; timestamp: number } } {
  const i = tickNo++;
  const symbol = SYMBOLS[(i * 7) % SYMBOLS.length];
  // scattered prices; the ticks of every fifth symbol repeat their last prices (no history point)
  const bid = 1.1 + (((i * 2654435761) >>> 0) % 2000) / 1e5 * (i % 5 === 0 ? 0 : 1);
  return { type: 'tick', symbol, payload: { bid, ask: bid + 0.00012, timestamp: 1_767_225_600_000 + i / 2 } };
}

let clockMs = 0;
let nextFrameAt = FRAME_MS;
let frames = 0;
let worstNotificationsPerFrame = 0;
function runFrames(): void {
  while (clockMs >= nextFrameAt) {
    nextFrameAt += FRAME_MS;
    frames++;
    const before = notifications;
    const due = frameQueue.splice(0);
    for (const callback of due) callback();
    worstNotificationsPerFrame = Math.max(worstNotificationsPerFrame, notifications - before);
  }
}

function heapMiB(): number {
  collect();
  return process.memoryUsage().heapUsed / 2 ** 20;
}

interface Phase {
  ticks: number;
  tickPathNs: number;
  messagePathNs: number;
  /** ns per tick of each frame's batch on the tick path: its median shrugs off other processes' bursts. */
  batchCosts: number[];
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? 0;
}

/**
 * Feeds `count` ticks. The clock is read once per frame's worth of ticks, not per tick, so that reading it
 * does not weigh on the figure; the tick messages are made beforehand for the same reason.
 */
function feed(count: number, rearmEvery = 0): Phase {
  let tickPathNs = 0;
  let messagePathNs = 0;
  const batchCosts: number[] = [];
  const batch = Math.ceil(TICKS_PER_SECOND / 60);
  const texts: string[] = new Array(batch);
  const parsed: Record<string, unknown>[] = new Array(batch);
  for (let n = 0; n < count; n += batch) {
    const size = Math.min(batch, count - n);
    for (let k = 0; k < size; k++) texts[k] = JSON.stringify(nextTick());
    let receivedAt = 1_767_225_600_000 + clockMs;
    // the tick path alone, on frames parsed outside the timed part
    for (let k = 0; k < size; k++) parsed[k] = JSON.parse(texts[k]) as Record<string, unknown>;
    const t0 = process.hrtime.bigint();
    for (let k = 0; k < size; k++) {
      const tick = readTick(parsed[k]);
      if (tick) applyTick(tick, receivedAt);
    }
    const t1 = process.hrtime.bigint();
    tickPathNs += Number(t1 - t0);
    batchCosts.push(Number(t1 - t0) / size);
    clockMs += (size * 1000) / TICKS_PER_SECOND;
    runFrames();
    // the same number of further ticks through the whole message path, parse included
    for (let k = 0; k < size; k++) texts[k] = JSON.stringify(nextTick());
    receivedAt = 1_767_225_600_000 + clockMs;
    const t2 = process.hrtime.bigint();
    for (let k = 0; k < size; k++) {
      const tick = readTick(JSON.parse(texts[k]) as Record<string, unknown>);
      if (tick) applyTick(tick, receivedAt);
    }
    const t3 = process.hrtime.bigint();
    messagePathNs += Number(t3 - t2);
    clockMs += (size * 1000) / TICKS_PER_SECOND;
    runFrames();
    if (rearmEvery && Math.floor(n / rearmEvery) !== Math.floor((n + size) / rearmEvery)) {
      // a rule that fires on the next tick of its symbol: journal, beep and storage write every so often
      const others = getState().alerts.filter((r) => r.id !== 'fire');
      setState({ alerts: [...others, { id: 'fire', symbol: SYMBOLS[0], field: 'bid', cond: '>', value: 0.5, enabled: true }] });
    }
  }
  return { ticks: count, tickPathNs, messagePathNs, batchCosts };
}

const fmt = (n: number, digits = 2) => n.toFixed(digits);

// Every call of feed(n) streams 2n ticks: n timed on the tick path alone, n through the whole message path.
feed(100_000); // warm-up: compiled code, full histories
const heapStart = heapMiB();
const measured = feed(500_000);
const streamed = () => tickNo;
console.log(`ticks: ${streamed().toLocaleString('en')} at ${TICKS_PER_SECOND}/s over ${SYMBOLS.length} symbols, 20 open positions (+4 pending orders), 20 alert rules`);
console.log(
  `tick path (store update + revaluation + alert check): ${fmt(measured.tickPathNs / measured.ticks / 1000, 3)} µs per tick on average, ` +
    `${fmt(median(measured.batchCosts) / 1000, 3)} µs in the median frame`,
);
console.log(`whole message (JSON parse + read + tick path):         ${fmt(measured.messagePathNs / measured.ticks / 1000, 3)} µs per tick`);
console.log(`share of the script thread at ${TICKS_PER_SECOND} ticks/s (whole message): ${fmt((measured.messagePathNs / measured.ticks) * TICKS_PER_SECOND / 1e7, 2)} %`);
// For comparison: what each of the up to three map copies per tick would cost if every new map were copied
// from the one made the tick before (the tick path copies from private long-lived working objects instead).
{
  let ticks = getState().ticks;
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < 200_000; i++) ticks = { ...ticks };
  const t1 = process.hrtime.bigint();
  const each = Number(t1 - t0) / 200_000 / 1000;
  console.log(`for comparison, copying the ${Object.keys(ticks).length}-symbol ticks map from the copy made before it: ${fmt(each, 3)} µs`);
}
console.log(`frames: ${frames.toLocaleString('en')}, store notifications: ${notifications.toLocaleString('en')}, worst per frame: ${worstNotificationsPerFrame}`);

const samples: string[] = [];
while (tickNo < totalTicks) {
  feed(Math.min(250_000, Math.ceil((totalTicks - tickNo) / 2)), 997);
  samples.push(fmt(heapMiB(), 1));
}
const s = getState();
const longestHistory = Math.max(...Object.values(s.tickHist).map((h) => h.length));
console.log(`long run: ${streamed().toLocaleString('en')} ticks (${fmt(streamed() / TICKS_PER_SECOND / 60, 1)} min of stream at ${TICKS_PER_SECOND}/s)`);
console.log(`heap after warm-up ${fmt(heapStart, 1)} MiB; after each further 500,000 ticks: ${samples.join(', ') || '(none)'} MiB`);
console.log(`longest tick history: ${longestHistory} points; journal: ${s.journal.length} lines; worst notifications per frame: ${worstNotificationsPerFrame}`);
if (worstNotificationsPerFrame > 1) {
  console.error('FAIL: more than one store notification in a frame');
  process.exitCode = 1;
}
