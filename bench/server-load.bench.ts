// The simulated server under script load, in three parts:
//   1. 32 script runs in flight from one investor login (each answered run is followed by the next) beside 200
//      price streams and a public REST poller: the poller's 95th percentile and the ticks per second each stream
//      receives, against the same figures without runs;
//   2. a bar close with 50 experts of one demo login on different charts: the longest stretch the server's
//      thread is blocked from the close until every expert has acted;
//   3. the reply bomb (eight plots whose colour alternates between two 9,999-character texts over 5,000 bars),
//      twelve at once: refused, and the server's resident memory afterwards against the server at rest with its
//      script threads started.
// Parts 1 and 3 run the server in a process of its own, as it runs for the terminal, so that the bench's own
// work does not count as the server's; part 2 measures the server's thread in this process.
// The machine's load is printed with the figures, since a busy machine slows every one of them.
//
//   npm run bench -- server    or    npx tsx bench/server-load.bench.ts [seconds per window]

import { spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { availableParallelism, loadavg } from 'node:os';
import { monitorEventLoopDelay } from 'node:perf_hooks';
import { WebSocket } from 'ws';
import { runBots } from '../sim-server/bots';
import { LIBRARY } from '../sim-server/scripts';
import { startSimServer } from '../sim-server/server';
import { freePort } from '../tests/e2e/simServer';
import { DEFAULT_SCRIPT_SOURCE } from '../ui/scripts/samples';

const WINDOW_S = Number(process.argv[2] ?? 10);
const GOALS = { restP95Ms: 50, ticksPerSecond: 60, blockMs: 20, memoryRatio: 1.5 };
const RUNS_IN_FLIGHT = 32;
const STREAMS = 200;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const percentile = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.max(0, Math.ceil((p / 100) * s.length) - 1))] ?? NaN;
};
const verdict = (ok: boolean) => (ok ? 'met' : 'MISSED');
const load = () => `load average ${loadavg().map((x) => x.toFixed(2)).join(' / ')} on ${availableParallelism()} cores`;

/** A script that works until its 300 ms wall limit, the costliest run a client can ask for. */
const BUSY = '//@version=5\nindicator("Busy")\ns = 0.0\nfor i = 1 to 9000\n    for j = 1 to 9000\n        s += j\nplot(s)\n';
const BOMB = [
  '//@version=5',
  'indicator("Bomb")',
  'var a = "#"',
  'var b = "#"',
  'if barstate.isfirst',
  '    for i = 1 to 9998',
  '        a := a + "a"',
  '        b := b + "b"',
  'c = bar_index % 2 == 0 ? a : b',
  ...Array.from({ length: 8 }, (_, i) => `plot(close + ${i}, "P${i + 1}", color=c)`),
].join('\n');

// ---------------------------------------------------------------- a server in a process of its own

interface Child {
  base: string;
  process: ChildProcess;
  stop: () => Promise<void>;
}

async function startChild(): Promise<Child> {
  const port = await freePort();
  const child = spawn(process.execPath, ['--import', 'tsx', 'sim-server/main.ts', '--port', String(port), '--test-api', '--seed', '1'], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; ; i++) {
    try {
      if ((await fetch(`${base}/api/v1/market/instruments`)).ok) break;
    } catch {
      // not listening yet
    }
    if (i > 300) throw new Error('the server did not start');
    await sleep(100);
  }
  return {
    base,
    process: child,
    stop: async () => {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

/** Resident memory of a process, in MB. */
function rssMb(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
  return Number(line?.split(/\s+/)[1] ?? NaN) / 1024;
}

async function login(base: string, account: string, password: string): Promise<string> {
  const reply = await fetch(`${base}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ login: account, password }),
  });
  return ((await reply.json()) as { data: { tokens: { access_token: string } } }).data.tokens.access_token;
}

async function runScript(base: string, token: string, source: string, limit = 5000): Promise<number> {
  const reply = await fetch(`${base}/api/v1/scripts/run`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
    body: JSON.stringify({ source, symbol: 'EURUSD', tf: 'M1', limit, inputs: {} }),
  });
  await reply.arrayBuffer();
  return reply.status;
}

/** Streams that count the frames they receive after their first snapshot. */
async function openStreams(base: string, count: number): Promise<{ counts: number[]; close: () => void }> {
  const counts = new Array<number>(count).fill(0);
  const sockets = await Promise.all(
    counts.map(
      (_, i) =>
        new Promise<WebSocket>((resolve, reject) => {
          const ws = new WebSocket(`${base.replace('http', 'ws')}/ws`);
          ws.on('message', () => (counts[i] += 1));
          ws.on('open', () => {
            ws.send(JSON.stringify({ type: 'subscribe_all' }));
            resolve(ws);
          });
          ws.on('error', reject);
        }),
    ),
  );
  return { counts, close: () => sockets.forEach((ws) => ws.close()) };
}

/** For `seconds`: public REST latencies (one request after another) and the ticks per second per stream. */
async function measure(base: string, streams: { counts: number[] }, seconds: number) {
  const start = streams.counts.slice();
  const latencies: number[] = [];
  const until = performance.now() + seconds * 1000;
  while (performance.now() < until) {
    const t0 = performance.now();
    const reply = await fetch(`${base}/api/v1/market/instruments`);
    await reply.arrayBuffer();
    latencies.push(performance.now() - t0);
    await sleep(20);
  }
  const perStream = streams.counts.map((n, i) => (n - start[i]) / seconds);
  return { p95: percentile(latencies, 95), median: percentile(latencies, 50), requests: latencies.length, ticksMin: Math.min(...perStream), ticksMedian: percentile(perStream, 50) };
}

async function partRunsBesideStreams(): Promise<boolean> {
  const server = await startChild();
  try {
    const streams = await openStreams(server.base, STREAMS);
    const token = await login(server.base, '20001', 'live-view');
    // Threads started and code warmed before the figures.
    await Promise.all(Array.from({ length: 8 }, () => runScript(server.base, token, DEFAULT_SCRIPT_SOURCE)));
    await sleep(1000);
    const quiet = await measure(server.base, streams, WINDOW_S);

    let stopping = false;
    const statuses = new Map<number, number>();
    const runner = async (k: number) => {
      while (!stopping) {
        const status = await runScript(server.base, token, k % 2 ? BUSY : DEFAULT_SCRIPT_SOURCE);
        statuses.set(status, (statuses.get(status) ?? 0) + 1);
      }
    };
    const runners = Array.from({ length: RUNS_IN_FLIGHT }, (_, k) => runner(k));
    await sleep(500);
    const busy = await measure(server.base, streams, WINDOW_S);
    stopping = true;
    await Promise.all(runners);
    streams.close();

    console.log(`1. ${RUNS_IN_FLIGHT} runs in flight from one investor login beside ${STREAMS} streams (${WINDOW_S} s per window; ${load()})`);
    console.log(`   runs answered: ${[...statuses].map(([s, n]) => `${n} × ${s}`).join(', ')} (400: the busy script at its wall limit)`);
    console.log(`   public REST, no runs:   median ${quiet.median.toFixed(1)} ms, p95 ${quiet.p95.toFixed(1)} ms over ${quiet.requests} requests`);
    console.log(`   public REST, with runs: median ${busy.median.toFixed(1)} ms, p95 ${busy.p95.toFixed(1)} ms over ${busy.requests} requests (goal ≤ ${GOALS.restP95Ms} ms) — ${verdict(busy.p95 <= GOALS.restP95Ms)}`);
    console.log(`   ticks per stream, no runs:   median ${quiet.ticksMedian.toFixed(1)}/s, lowest ${quiet.ticksMin.toFixed(1)}/s`);
    console.log(`   ticks per stream, with runs: median ${busy.ticksMedian.toFixed(1)}/s, lowest ${busy.ticksMin.toFixed(1)}/s (goal ≥ ${GOALS.ticksPerSecond}/s) — ${verdict(busy.ticksMin >= GOALS.ticksPerSecond)}`);
    return busy.p95 <= GOALS.restP95Ms && busy.ticksMin >= GOALS.ticksPerSecond;
  } finally {
    await server.stop();
  }
}

// ---------------------------------------------------------------- a bar close with 50 experts, in this process

async function partBarClose(): Promise<boolean> {
  const server = await startSimServer({ port: 0, seed: 1 });
  try {
    const { sim } = server;
    const symbols = ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD', 'US30', 'BTCUSD', 'AUDUSD', 'EURJPY', 'NAS100', 'USOIL'];
    const tfs = ['M1', 'M5', 'M15', 'H1', 'H4'];
    const strategy = LIBRARY.find((s) => s.kind === 'strategy')!;
    const scriptId = sim.scripts.save('client-1', undefined, 'Bench strategy', strategy.source);
    for (let i = 0; i < 50; i++) {
      const botId = sim.scripts.createBot('client-1', '10001', scriptId, symbols[i % symbols.length], tfs[Math.floor(i / symbols.length)], 0.01, {});
      sim.scripts.setActive('client-1', botId, true);
    }
    await runBots(sim, true); // threads started and code warmed
    const closes: { blockMs: number; ms: number }[] = [];
    for (let round = 0; round < 5; round++) {
      await sleep(300);
      const histogram = monitorEventLoopDelay({ resolution: 1 });
      let last = performance.now();
      let longest = 0;
      const ticker = setInterval(() => {
        const now = performance.now();
        longest = Math.max(longest, now - last - 1);
        last = now;
      }, 1);
      histogram.enable();
      const t0 = performance.now();
      last = t0;
      const ran = await runBots(sim, true);
      const ms = performance.now() - t0;
      histogram.disable();
      clearInterval(ticker);
      if (ran !== 50) throw new Error(`expected 50 running experts, ${ran} ran`);
      closes.push({ blockMs: Math.max(longest, histogram.max / 1e6 - 1), ms });
    }
    const worst = Math.max(...closes.map((c) => c.blockMs));
    console.log(`2. a bar close with 50 experts on ${symbols.length} symbols × ${tfs.length} timeframes, five closes (${load()})`);
    console.log(`   all acted after: ${closes.map((c) => c.ms.toFixed(0)).join(', ')} ms`);
    console.log(`   longest block of the server's thread: ${closes.map((c) => c.blockMs.toFixed(1)).join(', ')} ms (goal ≤ ${GOALS.blockMs} ms) — ${verdict(worst <= GOALS.blockMs)}`);
    console.log(`   trades: ${sim.scripts.bots.reduce((n, b) => n + b.trades, 0)}, errors: ${sim.scripts.bots.filter((b) => b.last_error).length}`);
    return worst <= GOALS.blockMs;
  } finally {
    await server.close();
  }
}

// ---------------------------------------------------------------- the reply bomb

async function partReplyBomb(): Promise<boolean> {
  const server = await startChild();
  try {
    const pid = server.process.pid!;
    const token = await login(server.base, '10001', 'demo-pass');
    await sleep(1000);
    const cold = rssMb(pid);
    // At rest with every script thread started: as many ordinary runs at once as there are threads and more.
    await Promise.all(Array.from({ length: 12 }, () => runScript(server.base, token, DEFAULT_SCRIPT_SOURCE)));
    await sleep(2000);
    const idle = rssMb(pid);
    let peak = idle;
    const sampler = setInterval(() => (peak = Math.max(peak, rssMb(pid))), 20);
    const t0 = performance.now();
    const statuses = await Promise.all(Array.from({ length: 12 }, () => runScript(server.base, token, BOMB)));
    const ms = performance.now() - t0;
    await sleep(2000);
    clearInterval(sampler);
    const after = rssMb(pid);
    const refused = statuses.every((s) => s === 400);
    console.log(`3. the reply bomb (${Buffer.byteLength(BOMB)} bytes), twelve at once over 5,000 bars (${load()})`);
    console.log(`   replies: ${statuses.join(' ')} in ${ms.toFixed(0)} ms — ${refused ? 'all refused' : 'NOT ALL REFUSED'}`);
    console.log(`   server memory: ${cold.toFixed(0)} MB fresh, ${idle.toFixed(0)} MB at rest with its threads, peak ${peak.toFixed(0)} MB, ${after.toFixed(0)} MB two seconds after`);
    console.log(`   after / at rest: ${(after / idle).toFixed(2)} (goal ≤ ${GOALS.memoryRatio}) — ${verdict(after / idle <= GOALS.memoryRatio)}`);
    return refused && after / idle <= GOALS.memoryRatio;
  } finally {
    await server.stop();
  }
}

const results = [await partRunsBesideStreams(), await partBarClose(), await partReplyBomb()];
console.log(results.every(Boolean) ? 'every goal met' : 'a goal was MISSED');
