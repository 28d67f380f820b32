// Start-up time (launch to the page's first rendered frame) and memory (PSS of the host, its web and network
// processes) of the desktop host, beside a bare WebKitGTK window showing the same page from a custom scheme,
// for both web-view compositing policies, all measured in one run. Then the desktop window logged in to the
// simulated server with its default layout (four charts, Market Watch, Navigator, Toolbox) under the live stream:
// the share of a core its web process takes (all its threads, from the process's own counters).
// Run under a display, after `npm run build` (the live stream's page is built here, for its own server):
//   xvfb-run -a -s '-screen 0 1920x1080x24' npx tsx bench/host/startup.bench.ts
//   QV_BENCH_ROUNDS=7 launches of each variant; QV_BENCH_STREAM_SECONDS=120 under the stream, 0 for none
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { startSimServer } from '../../tests/e2e/simServer';
import { cpuShare, processesBelow, processTree, sampleCpu, shareText } from '../processCpu';

const ROOT = resolve(import.meta.dirname, '../..');
const OUT = join(ROOT, 'build-host', 'bench');
const ROUNDS = Number(process.env.QV_BENCH_ROUNDS ?? 7);
const STREAM_SECONDS = Number(process.env.QV_BENCH_STREAM_SECONDS ?? 120);
/** The web process's share of a core under the live stream, per cent. */
const STREAM_GOAL = 8;
const SETTLE_MS = 1500; // memory is read this long after the first frame, once start-up work has settled
const TARGET_RATIO = 1.1;
const POLICIES = ['never', 'always'] as const;
type Policy = (typeof POLICIES)[number];

interface Sample {
  firstFrameMs: number;
  pssMiB: number;
  fps: number;
}

// After the memory reading, the page draws a full-window candle chart on a canvas every frame for 2 s and
// reports the frame rate: the compositing policy must keep charts smooth.
const CHART_PROBE = `setTimeout(() => {
  const canvas = document.createElement('canvas');
  canvas.width = innerWidth; canvas.height = innerHeight;
  canvas.style.cssText = 'position:fixed;inset:0;pointer-events:none;z-index:99999';
  document.body.append(canvas);
  const g = canvas.getContext('2d');
  let frames = 0; const start = performance.now();
  const draw = (now) => {
    g.fillStyle = '#101820'; g.fillRect(0, 0, canvas.width, canvas.height);
    for (let i = 0; i < 600; i++) {
      const x = i * canvas.width / 600, y = canvas.height / 2 + Math.sin(i / 20 + now / 300) * 200;
      g.fillStyle = i % 2 ? '#26a69a' : '#ef5350'; g.fillRect(x, y - 20, canvas.width / 800, 40);
      g.fillRect(x + canvas.width / 1600, y - 35, 1, 70);
    }
    frames++;
    if (now - start < 2000) requestAnimationFrame(draw);
    else fetch('http://127.0.0.1:PORT/fps?value=' + (frames * 1000 / (now - start)).toFixed(1), { mode: 'no-cors' });
  };
  requestAnimationFrame(draw);
}, 2000);`;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function pssKiB(pid: number): number {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0; // gone already
  }
}

function stop(child: ChildProcess): Promise<void> {
  return new Promise((done) => {
    if (child.exitCode !== null || child.pid === undefined) return done();
    const tree = processTree(child.pid);
    child.once('exit', () => done());
    for (const pid of tree.reverse()) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Already ended with its parent.
      }
    }
  });
}

function build(policy: Policy, page: string, name = `host-${policy}`): string {
  const dir = join(OUT, name);
  execFileSync('cmake', ['-S', join(ROOT, 'desktop'), '-B', dir, '-DCMAKE_BUILD_TYPE=Release',
    `-DQV_WEB_DIST=${page}`, `-DQV_HARDWARE_ACCELERATION=${policy}`], { stdio: 'ignore' });
  execFileSync('cmake', ['--build', dir, '--target', 'quorvex', '-j8'], { stdio: 'ignore' });
  return join(dir, 'quorvex');
}

async function main(): Promise<void> {
  if (!process.env.DISPLAY) {
    console.error("No display: run under xvfb-run -a -s '-screen 0 1920x1080x24' npx tsx bench/host/startup.bench.ts");
    process.exit(1);
  }
  const dist = join(ROOT, 'dist');
  if (!existsSync(join(dist, 'index.html'))) {
    console.error('No web build in dist/: run npm run build first.');
    process.exit(1);
  }

  let painted: ((at: number) => void) | null = null;
  let measuredFps: ((fps: number) => void) | null = null;
  let chartsDrawn: (() => void) | null = null;
  const server = createServer((request, response) => {
    response.writeHead(204, { 'Access-Control-Allow-Origin': '*' }).end();
    if (request.url?.startsWith('/painted')) painted?.(performance.now());
    if (request.url?.startsWith('/fps')) measuredFps?.(Number(new URL(request.url, 'http://x').searchParams.get('value')));
    if (request.url?.startsWith('/charts')) chartsDrawn?.();
  });
  await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  const port = (server.address() as AddressInfo).port;

  // The same page for both windows, with a probe that reports the first frame after load.
  mkdirSync(OUT, { recursive: true });
  const page = join(OUT, 'page');
  rmSync(page, { recursive: true, force: true });
  cpSync(dist, page, { recursive: true });
  const probe = `<script>addEventListener('load', () => requestAnimationFrame(() => requestAnimationFrame(() => {` +
    ` fetch('http://127.0.0.1:${port}/painted', { mode: 'no-cors' }); ${CHART_PROBE.replace('PORT', String(port))} })));` +
    '</script>';
  const index = join(page, 'index.html');
  writeFileSync(index, readFileSync(index, 'utf8').replace('</head>', `${probe}</head>`));

  console.log('building the host for each policy and the bare window…');
  const hosts = Object.fromEntries(POLICIES.map((policy) => [policy, build(policy, page)])) as Record<Policy, string>;
  const bare = join(OUT, 'bare_window');
  execFileSync('sh', ['-c', `g++ -O2 -std=c++20 ${join(import.meta.dirname, 'bare_window.cpp')} -o ${bare} ` +
    '$(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)']);

  const variants = POLICIES.flatMap((policy) => [
    { name: `host  ${policy}`, policy, command: hosts[policy], args: [] as string[] },
    { name: `bare  ${policy}`, policy, command: bare, args: [page, policy] },
  ]);
  const samples = new Map<string, Sample[]>(variants.map((v) => [v.name, []]));

  for (let round = 0; round < ROUNDS; round++) {
    for (const variant of variants) {
      // Fresh storage and caches each launch: every run is a first start.
      const home = mkdtempSync(join(tmpdir(), 'qv-bench-'));
      const env = { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') };
      const firstFrame = new Promise<number>((done, fail) => {
        painted = done;
        setTimeout(() => fail(new Error(`${variant.name}: no frame within 20 s`)), 20_000);
      });
      const fps = new Promise<number>((done) => {
        measuredFps = done;
        setTimeout(() => done(0), 20_000);
      });
      const started = performance.now();
      const child = spawn(variant.command, variant.args, { env, stdio: 'ignore' });
      const frameAt = await firstFrame;
      await new Promise((r) => setTimeout(r, SETTLE_MS));
      const pss = processTree(child.pid ?? -1).reduce((sum, pid) => sum + pssKiB(pid), 0);
      const framesPerSecond = await fps;
      await stop(child);
      rmSync(home, { recursive: true, force: true });
      samples.get(variant.name)?.push({ firstFrameMs: frameAt - started, pssMiB: pss / 1024, fps: framesPerSecond });
    }
  }

  const streamShare =
    STREAM_SECONDS > 0
      ? await liveStream(port, (done) => {
          chartsDrawn = done;
        })
      : null;
  server.close();

  const summary = variants.map((v) => {
    const runs = samples.get(v.name) ?? [];
    return {
      variant: v.name,
      firstFrameMs: Math.round(median(runs.map((s) => s.firstFrameMs))),
      pssMiB: Math.round(median(runs.map((s) => s.pssMiB)) * 10) / 10,
      chartFps: Math.round(median(runs.map((s) => s.fps)) * 10) / 10,
    };
  });
  console.log(`\nmedians of ${ROUNDS} launches (first frame after load; PSS of all processes ${SETTLE_MS} ms later;` +
    ' full-window canvas chart frame rate)');
  for (const row of summary) {
    console.log(`${row.variant.padEnd(14)} ${String(row.firstFrameMs).padStart(6)} ms ` +
      `${row.pssMiB.toFixed(1).padStart(8)} MiB ${row.chartFps.toFixed(1).padStart(6)} fps`);
  }
  for (const policy of POLICIES) {
    const host = summary.find((r) => r.variant === `host  ${policy}`);
    const bareRow = summary.find((r) => r.variant === `bare  ${policy}`);
    if (!host || !bareRow) continue;
    const time = host.firstFrameMs / bareRow.firstFrameMs;
    const memory = host.pssMiB / bareRow.pssMiB;
    const verdict = time <= TARGET_RATIO && memory <= TARGET_RATIO ? 'within' : 'OUTSIDE';
    console.log(`${policy}: host/bare time ${time.toFixed(2)}, memory ${memory.toFixed(2)} — ${verdict} the 10 % target`);
  }
  if (streamShare !== null) {
    console.log(`\ndesktop window under the live stream (4 charts), its web process over ${streamShare.seconds.toFixed(0)} s: ` +
      `${shareText(streamShare)} (goal ≤ ${STREAM_GOAL} %)`);
  }
  writeFileSync(join(OUT, 'results.json'), JSON.stringify({ rounds: ROUNDS, summary, streamShare }, null, 2));
}

/**
 * The host built with a page for a simulated server of its own, logged in to the demo account by the page's own
 * session restore (the token and session record a login leaves in session storage, put there before the page
 * starts), its default layout on the live stream: what its web process uses once every chart is drawn.
 */
async function liveStream(port: number, onCharts: (done: () => void) => void): Promise<ReturnType<typeof cpuShare>> {
  console.log('building the page and the host for the live stream…');
  const sim = await startSimServer(join(OUT, 'stream-web'), 3);
  try {
    const reply = await fetch(`${sim.base}/api/v1/auth/login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ login: '10001', password: 'demo-pass', totp: '' }),
    });
    const token = ((await reply.json()) as { data: { tokens: { access_token: string } } }).data.tokens.access_token;
    const session = { accountNo: '10001', name: 'Dana Demo', readOnly: false, demo: true };
    const page = join(OUT, 'stream-page');
    rmSync(page, { recursive: true, force: true });
    cpSync(join(OUT, 'stream-web'), page, { recursive: true });
    // Reports once every chart shows its bars, then leaves the page alone.
    const probe = '<script>' +
      `if (!sessionStorage.getItem('qv_token')) { sessionStorage.setItem('qv_token', ${JSON.stringify(token)});` +
      ` sessionStorage.setItem('qv_session', ${JSON.stringify(JSON.stringify(session))}); }` +
      ' const qvCharts = setInterval(() => { const all = document.querySelectorAll(".chart");' +
      ' if (all.length === 0 || document.querySelectorAll(\'.chart[data-bars]:not([data-bars="0"])\').length !== all.length) return;' +
      ` clearInterval(qvCharts); fetch('http://127.0.0.1:${port}/charts', { mode: 'no-cors' }); }, 500);` +
      '</script>';
    const index = join(page, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8').replace('</head>', `${probe}</head>`));
    const host = build('never', page, 'host-stream');
    const home = mkdtempSync(join(tmpdir(), 'qv-bench-'));
    const env = { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') };
    const shown = new Promise<void>((done, fail) => {
      onCharts(done);
      setTimeout(() => fail(new Error('live stream: the charts were not drawn within 60 s')), 60_000);
    });
    const child = spawn(host, [], { env, stdio: 'ignore' });
    try {
      await shown;
      await new Promise((r) => setTimeout(r, 5000));
      const web = processesBelow(child.pid ?? -1, 'WebKitWebProcess');
      if (web.length === 0) throw new Error('live stream: no web process below the host');
      const before = sampleCpu(web);
      await new Promise((r) => setTimeout(r, STREAM_SECONDS * 1000));
      return cpuShare(before, sampleCpu(web));
    } finally {
      await stop(child);
      rmSync(home, { recursive: true, force: true });
    }
  } finally {
    await sim.stop();
  }
}

await main();
