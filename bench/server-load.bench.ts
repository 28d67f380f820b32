// The simulated server under load, in six parts:
//   1. 32 script runs in flight from one investor login (each answered run is followed by the next) beside 200
//      price streams and a public REST poller: the poller's 95th percentile and the ticks per second each stream
//      receives, against the same figures without runs;
//   2. a bar close with 50 experts of one demo login on different charts: the longest stretch the server's
//      thread is blocked from the close until every expert has acted;
//   3. the reply bomb (eight plots whose colour alternates between two 9,999-character texts over 5,000 bars),
//      twelve at once: refused, and the server's resident memory afterwards against the server at rest with its
//      script threads started;
//   4. 16 clients without a token paging 5,000-bar candle pages further and further back (each page asked once
//      the one before it is read), beside 200 price streams and the public REST poller, as in part 1;
//   5. 120 connections of one login that each ask for a script reply of about 5.6 MB and never read it, at most
//      8 of them waiting for their answer at once: how many are answered, the server's memory growth against
//      the server at rest, and how many the server has dropped once the time to take a reply has passed;
//   6. 32 runs in flight from an investor login, then a run of the master login of the same client.
// Parts 1, 3, 4, 5 and 6 run the server in a process of its own, as it runs for the terminal, so that the bench's
// own work does not count as the server's; part 2 measures the server's thread in this process.
// The machine's load is printed with the figures, since a busy machine slows every one of them.
//
//   npm run bench -- server [seconds per window] [--only=1,4,5]
//   npx tsx bench/server-load.bench.ts [seconds per window] [--only=1,4,5]

import { spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import { connect, type Socket } from 'node:net';
import { availableParallelism, loadavg } from 'node:os';
import { monitorEventLoopDelay } from 'node:perf_hooks';
import { WebSocket } from 'ws';
import { runBots } from '../sim-server/bots';
import { LIBRARY } from '../sim-server/scripts';
import { startSimServer } from '../sim-server/server';
import { freePort } from '../tests/e2e/simServer';
import { DEFAULT_SCRIPT_SOURCE } from '../ui/scripts/samples';

const args = process.argv.slice(2);
const WINDOW_S = Number(args.find((a) => /^\d+(\.\d+)?$/.test(a)) ?? 10);
const ONLY = args.find((a) => a.startsWith('--only='))?.slice('--only='.length).split(',').map(Number) ?? [1, 2, 3, 4, 5, 6];
const GOALS = { restP95Ms: 50, ticksPerSecond: 60, blockMs: 20, memoryRatio: 1.5, unreadGrowthMiB: 400 };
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
/** About 5.6 MB of reply in well under the wall limit: 2,000 shapes and 1,000 alerts of 1,000 characters, 26 plots. */
const WIDE = [
  '//@version=5',
  'indicator("Wide")',
  'var t = "x"',
  'if barstate.isfirst',
  '    for i = 1 to 999',
  '        t := t + "x"',
  'plotshape(bar_index % 2 == 0, "S", text = t)',
  'if bar_index % 5 == 0',
  '    alert(t)',
  'c = close / 3',
  ...Array.from({ length: 26 }, (_, i) => `plot(c, "P${i + 1}")`),
].join('\n');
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

/** Resident memory of a process, in MB of 1,048,576 bytes (MiB). */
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

/**
 * The server's memory at rest with every script thread started (as many ordinary runs at once as there are
 * threads and more), and from then on the highest it reaches.
 */
async function memoryAtRest(server: Child, token: string) {
  const pid = server.process.pid!;
  await Promise.all(Array.from({ length: 12 }, () => runScript(server.base, token, DEFAULT_SCRIPT_SOURCE)));
  await sleep(2000);
  const rest = rssMb(pid);
  let peak = rest;
  const sampler = setInterval(() => (peak = Math.max(peak, rssMb(pid))), 20);
  return { rest, peak: () => peak, stop: () => clearInterval(sampler) };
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
    const memory = await memoryAtRest(server, token);
    const idle = memory.rest;
    const t0 = performance.now();
    const statuses = await Promise.all(Array.from({ length: 12 }, () => runScript(server.base, token, BOMB)));
    const ms = performance.now() - t0;
    await sleep(2000);
    memory.stop();
    const peak = memory.peak();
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

// ---------------------------------------------------------------- candle pages far back without a token

const PAGING_CLIENTS = 16;
const PAGE_BARS = 5000;

async function partCandlePaging(): Promise<boolean> {
  const server = await startChild();
  try {
    const streams = await openStreams(server.base, STREAMS);
    await sleep(1000);
    const quiet = await measure(server.base, streams, WINDOW_S);

    let stopping = false;
    const statuses = new Map<number, number>();
    let pages = 0;
    const symbols = ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD', 'US30', 'BTCUSD', 'AUDUSD', 'EURJPY'];
    const tfs = ['M1', 'M5', 'M15', 'H1'];
    const pager = async (k: number) => {
      let before = 0;
      while (!stopping) {
        const query = `symbol=${symbols[k % symbols.length]}&tf=${tfs[k % tfs.length]}&limit=${PAGE_BARS}${before ? `&before=${before}` : ''}`;
        const reply = await fetch(`${server.base}/api/v1/market/candles?${query}`);
        const body = (await reply.json()) as { data?: { time: number }[] };
        statuses.set(reply.status, (statuses.get(reply.status) ?? 0) + 1);
        if (!reply.ok) continue;
        pages += 1;
        // Further back each time, and from the newest page again once the history has run out.
        before = body.data && body.data.length > 0 ? body.data[0].time : 0;
      }
    };
    const pagers = Array.from({ length: PAGING_CLIENTS }, (_, k) => pager(k));
    await sleep(500);
    const pagesBefore = pages;
    const busy = await measure(server.base, streams, WINDOW_S);
    const pagesPerSecond = (pages - pagesBefore) / WINDOW_S;
    stopping = true;
    await Promise.all(pagers);
    streams.close();

    const met = busy.p95 <= GOALS.restP95Ms && busy.ticksMin >= GOALS.ticksPerSecond;
    console.log(`4. ${PAGING_CLIENTS} clients without a token paging ${PAGE_BARS}-bar candle pages further back, beside ${STREAMS} streams (${WINDOW_S} s per window; ${load()})`);
    console.log(`   pages answered: ${[...statuses].map(([s, n]) => `${n} × ${s}`).join(', ')}; ${pagesPerSecond.toFixed(1)} pages/s while measured`);
    console.log(`   public REST, no paging:   median ${quiet.median.toFixed(1)} ms, p95 ${quiet.p95.toFixed(1)} ms over ${quiet.requests} requests`);
    console.log(`   public REST, with paging: median ${busy.median.toFixed(1)} ms, p95 ${busy.p95.toFixed(1)} ms over ${busy.requests} requests (goal ≤ ${GOALS.restP95Ms} ms) — ${verdict(busy.p95 <= GOALS.restP95Ms)}`);
    console.log(`   ticks per stream, no paging:   median ${quiet.ticksMedian.toFixed(1)}/s, lowest ${quiet.ticksMin.toFixed(1)}/s`);
    console.log(`   ticks per stream, with paging: median ${busy.ticksMedian.toFixed(1)}/s, lowest ${busy.ticksMin.toFixed(1)}/s (goal ≥ ${GOALS.ticksPerSecond}/s) — ${verdict(busy.ticksMin >= GOALS.ticksPerSecond)}`);
    return met;
  } finally {
    await server.stop();
  }
}

// ---------------------------------------------------------------- replies nobody reads

const UNREAD_CONNECTIONS = 120;
const UNREAD_ASKING_AT_ONCE = 8;
/** Past the server's time to take a reply (30 s), with room for a busy machine. */
const UNREAD_WAIT_MS = 40_000;

interface UnreadReply {
  socket: Socket;
  /** The reply's HTTP status, once its first bytes came. */
  status: Promise<number>;
  /** The length of its body, once its first bytes came. */
  length: Promise<number>;
  /** Once it is read on: true when the connection closed before the whole reply came. */
  cut: Promise<boolean>;
}

/** A run asked over a connection of its own that reads the reply's first bytes and then nothing more. */
function askAndNeverRead(base: string, token: string, source: string): UnreadReply {
  const { hostname, port } = new URL(base);
  const body = JSON.stringify({ source, symbol: 'EURUSD', tf: 'M1', limit: 5000, inputs: {} });
  const socket = connect(Number(port), hostname);
  let head = '';
  let received = 0;
  socket.on('data', (chunk: Buffer) => {
    if (!head) head = chunk.toString('latin1');
    received += chunk.length;
  });
  const status = new Promise<number>((resolve) => {
    socket.once('data', () => {
      const code = Number(/^HTTP\/1\.1 (\d+)/.exec(head)?.[1] ?? 0);
      // A refusal is read to its end; a reply is left where it is, so the server has to hold it.
      if (code === 200) socket.pause();
      resolve(code);
    });
    socket.once('error', () => resolve(0));
  });
  const length = status.then(() => Number(/content-length: (\d+)/i.exec(head)?.[1] ?? 0));
  const cut = new Promise<boolean>((resolve) => {
    socket.once('close', () => void length.then((n) => resolve(received < head.indexOf('\r\n\r\n') + 4 + n)));
  });
  socket.write(
    `POST /api/v1/scripts/run HTTP/1.1\r\nHost: ${hostname}:${port}\r\nAuthorization: Bearer ${token}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`,
  );
  return { socket, status, length, cut };
}

async function partUnreadReplies(): Promise<boolean> {
  const server = await startChild();
  const replies: UnreadReply[] = [];
  try {
    const pid = server.process.pid!;
    const token = await login(server.base, '10001', 'demo-pass');
    const memory = await memoryAtRest(server, token);

    const t0 = performance.now();
    const asker = async () => {
      while (replies.length < UNREAD_CONNECTIONS) {
        const reply = askAndNeverRead(server.base, token, WIDE);
        replies.push(reply);
        await reply.status;
      }
    };
    await Promise.all(Array.from({ length: UNREAD_ASKING_AT_ONCE }, asker));
    const askedMs = performance.now() - t0;
    const statuses = await Promise.all(replies.map((r) => r.status));
    await sleep(2000);
    const held = rssMb(pid);
    const tally = [...new Set(statuses)].map((s) => `${statuses.filter((x) => x === s).length} × ${s}`).join(', ');
    await sleep(Math.max(0, UNREAD_WAIT_MS - (performance.now() - t0)));
    memory.stop();
    const after = rssMb(pid);
    // Read on: a reply the server dropped ends short of its length; one it still holds comes whole.
    const unread = replies.filter((_, i) => statuses[i] === 200);
    for (const reply of unread) reply.socket.resume();
    const cut = await Promise.all(unread.map((r) => Promise.race([r.cut, sleep(10_000).then(() => false)])));
    const dropped = cut.filter(Boolean).length;
    const { rest } = memory;
    const growth = Math.max(memory.peak(), held) - rest;
    const size = Math.max(...(await Promise.all(replies.map((r) => r.length))));
    console.log(`5. ${UNREAD_CONNECTIONS} connections of one login asking a ${(size / 1e6).toFixed(1)} MB script reply each and never reading it, ${UNREAD_ASKING_AT_ONCE} asking at once (${load()})`);
    console.log(`   answered: ${tally} in ${askedMs.toFixed(0)} ms (400: the script at its wall limit on a busy machine; 429: too many runs at once)`);
    console.log(`   server memory: ${rest.toFixed(0)} MiB at rest, peak ${memory.peak().toFixed(0)} MiB, ${held.toFixed(0)} MiB with the replies unread, ${after.toFixed(0)} MiB after ${(UNREAD_WAIT_MS / 1000).toFixed(0)} s`);
    console.log(`   growth: ${growth.toFixed(0)} MiB (goal ≤ ${GOALS.unreadGrowthMiB} MiB) — ${verdict(growth <= GOALS.unreadGrowthMiB)}`);
    console.log(`   unread replies dropped by the server after ${(UNREAD_WAIT_MS / 1000).toFixed(0)} s: ${dropped} of ${unread.length}`);
    return growth <= GOALS.unreadGrowthMiB;
  } finally {
    for (const reply of replies) reply.socket.destroy();
    await server.stop();
  }
}

// ---------------------------------------------------------------- an investor's runs beside the master's

async function partInvestorShare(): Promise<boolean> {
  const server = await startChild();
  try {
    const investor = await login(server.base, '20001', 'live-view');
    const master = await login(server.base, '20001', 'live-pass');
    await Promise.all(Array.from({ length: 8 }, () => runScript(server.base, master, DEFAULT_SCRIPT_SOURCE)));
    const investorRuns = Array.from({ length: RUNS_IN_FLIGHT }, () => runScript(server.base, investor, BUSY));
    await sleep(200);
    const extraInvestor = await runScript(server.base, investor, DEFAULT_SCRIPT_SOURCE);
    const t0 = performance.now();
    const masterStatus = await runScript(server.base, master, DEFAULT_SCRIPT_SOURCE);
    const masterMs = performance.now() - t0;
    const investorStatuses = await Promise.all(investorRuns);
    const tally = [...new Set(investorStatuses)].map((s) => `${investorStatuses.filter((x) => x === s).length} × ${s}`).join(', ');
    console.log(`6. ${RUNS_IN_FLIGHT} runs in flight from an investor login, then a run of the master login of the same client (${load()})`);
    console.log(`   investor runs: ${tally} (400: the busy script at its wall limit); one more investor run: ${extraInvestor}`);
    console.log(`   the master's run: ${masterStatus} in ${masterMs.toFixed(0)} ms (goal 200) — ${verdict(masterStatus === 200)}`);
    return masterStatus === 200;
  } finally {
    await server.stop();
  }
}

const PARTS: readonly (readonly [number, () => Promise<boolean>])[] = [
  [1, partRunsBesideStreams],
  [2, partBarClose],
  [3, partReplyBomb],
  [4, partCandlePaging],
  [5, partUnreadReplies],
  [6, partInvestorShare],
];
const results: boolean[] = [];
for (const [part, run] of PARTS) if (ONLY.includes(part)) results.push(await run());
console.log(results.every(Boolean) ? 'every goal met' : 'a goal was MISSED');
