// The desktop window's memory over a day of chart windows: the host (built here, embedding the page with a
// probe) against the simulated server, the default layout logged in, then one of the four charts maximised (each
// in turn) and the charts tiled again, over and over. After 0, n and 2n cycles the probe waits for the web view to
// settle and the bench reads the proportional set size of the host and its web processes, with the canvases the
// page shows and those the painter worker holds. The web view's garbage cannot be collected on demand here: the
// probe makes garbage enough for it to collect its own, and the reading comes a few seconds later, so the figures
// are rougher than the browser's (bench/window-memory.bench.ts).
// Run under a display (it builds the page and the host itself):
//   xvfb-run -a -s '-screen 0 1920x1080x24' npx tsx bench/host/window-memory.bench.ts [--cycles=30]
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startSimServer } from '../../tests/e2e/simServer';
import { PAINTER_CANVASES_EVENT } from '../../ui/chart/surfaceEvents';

const ROOT = resolve(import.meta.dirname, '../..');
const OUT = join(ROOT, 'build-host', 'bench-memory');
const CYCLES = Number(process.argv.find((a) => a.startsWith('--cycles='))?.slice(9) ?? 30);
/** How long the web view is left alone before a reading, ms. */
const SETTLE_MS = 8000;

/** The page's side: logs in, then runs the cycles, asking the bench to read the memory at each step. */
const PROBE = `<script>(() => {
  const bench = 'http://127.0.0.1:PORT';
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (test) => { while (!test()) await sleep(50); };
  const drawn = (n) => until(() => document.querySelectorAll('.chart').length === n &&
    document.querySelectorAll('.chart[data-bars]:not([data-bars="0"])').length === n);
  const type = (input, value) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // Garbage enough to make the web view collect its own, with the chart windows let go since.
  const churn = async () => {
    for (let round = 0; round < 5; round++) {
      let junk = [];
      for (let i = 0; i < 1e6; i++) junk.push({ i });
      junk = null;
      await sleep(500);
    }
  };
  const painterCanvases = () => new Promise((resolve) => {
    dispatchEvent(new CustomEvent('EVENT', { detail: resolve }));
    setTimeout(() => resolve(null), 2000);
  });
  const step = async (n) => {
    await churn();
    const held = await painterCanvases();
    const shown = document.querySelectorAll('canvas').length;
    return fetch(bench + '/step?cycles=' + n + '&painter=' + held + '&shown=' + shown, { mode: 'cors' }).then((r) => r.text());
  };
  addEventListener('load', async () => {
    await until(() => document.querySelector('input[name=login]'));
    const server = document.querySelector('form.dialog.login select');
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(server, 'demo');
    server.dispatchEvent(new Event('change', { bubbles: true }));
    type(document.querySelector('input[name=login]'), '10001');
    type(document.querySelector('input[name=password]'), 'demo-pass');
    document.querySelector('button.btn-primary').click();
    await drawn(4);
    let done = 0;
    for (const target of [0, CYCLES, 2 * CYCLES]) {
      for (; done < target; done++) {
        document.querySelectorAll('.cwin')[done % 4].querySelector('.cwin-btns span[title=Maximize]').click();
        await drawn(1);
        document.querySelector('.toolbar button[title="Tile Windows (Alt+R)"]').click();
        await drawn(4);
      }
      await step(done);
    }
  });
})();</script>`;

function processTree(root: number): number[] {
  const parents = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // The process ended while the table was read: it has no memory to count.
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  return tree;
}

function pssMiB(pids: readonly number[]): number {
  let kib = 0;
  for (const pid of pids) {
    try {
      kib += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // Gone already.
    }
  }
  return kib / 1024;
}

async function main(): Promise<void> {
  if (!process.env.DISPLAY) {
    console.error("No display: run under xvfb-run -a -s '-screen 0 1920x1080x24' npx tsx bench/host/window-memory.bench.ts");
    process.exit(1);
  }
  const readings: [number, number][] = [];
  let host: ReturnType<typeof spawn> | null = null;
  let finished: () => void = () => undefined;
  const done = new Promise<void>((resolve) => (finished = resolve));
  const server = createServer((request, response) => {
    const url = new URL(request.url ?? '/', 'http://bench');
    if (url.pathname !== '/step' || host?.pid === undefined) {
      response.writeHead(404, { 'Access-Control-Allow-Origin': '*' }).end();
      return;
    }
    const cycles = Number(url.searchParams.get('cycles'));
    setTimeout(() => {
      const mib = pssMiB(processTree(host!.pid!));
      readings.push([cycles, mib]);
      const canvases = `canvases on show ${url.searchParams.get('shown')}, the painter's ${url.searchParams.get('painter')}`;
      console.log(`after ${String(cycles).padStart(3)} cycles: ${mib.toFixed(0)} MiB (${canvases})`);
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*' }).end('ok');
      if (cycles === 2 * CYCLES) finished();
    }, SETTLE_MS);
  });
  await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
  const port = (server.address() as AddressInfo).port;

  const sim = await startSimServer(join(OUT, 'page'), 5);
  try {
    const page = join(OUT, 'probed');
    rmSync(page, { recursive: true, force: true });
    cpSync(join(OUT, 'page'), page, { recursive: true });
    const index = join(page, 'index.html');
    const probe = PROBE.replace('PORT', String(port)).replace(/CYCLES/g, String(CYCLES)).replace('EVENT', PAINTER_CANVASES_EVENT);
    writeFileSync(index, readFileSync(index, 'utf8').replace('</head>', `${probe}</head>`));
    console.log('building the host…');
    mkdirSync(OUT, { recursive: true });
    execFileSync('cmake', ['-S', join(ROOT, 'desktop'), '-B', join(OUT, 'host'), '-DCMAKE_BUILD_TYPE=Release', `-DQV_WEB_DIST=${page}`], { stdio: 'ignore' });
    execFileSync('cmake', ['--build', join(OUT, 'host'), '--target', 'quorvex', '-j8'], { stdio: 'ignore' });
    const home = mkdtempSync(join(tmpdir(), 'qv-bench-'));
    host = spawn(join(OUT, 'host', 'quorvex'), [], {
      env: { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') },
      stdio: 'ignore',
    });
    await done;
    for (const pid of processTree(host.pid!).reverse()) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Ended with its parent.
      }
    }
    rmSync(home, { recursive: true, force: true });
  } finally {
    server.close();
    await sim.stop();
  }
  const [, first] = readings[1] ?? [0, 0];
  const [, second] = readings[2] ?? [0, 0];
  console.log(`the second ${CYCLES} cycles: ${second - first >= 0 ? '+' : ''}${(second - first).toFixed(0)} MiB`);
}

await main();
