// The memory a day of chart windows leaves behind: the default layout (four charts, Market Watch, Navigator,
// Toolbox at 1366×820) in headless Chromium against the simulated server (it builds the page itself), driven
// through three kinds of cycle, each in a browser of its own:
//   - maximise one of the four charts (each in turn) and tile them again;
//   - with one chart maximised, click the chart tabs in turn (each click mounts another chart);
//   - open a fifth chart window from the tab strip's "+" and close it again from its tab.
// After 0, n and 2n cycles the page and its workers collect their garbage, and the bench prints the memory of the
// whole browser (the proportional set size of all its processes, by kind of process, and without the program's
// files, whose share moves with the other browsers on the machine), the page's script heap, the chart canvases the
// page's heap still holds beside those on show, and the canvases the charts' painter holds. Memory that a cycle
// leaves behind grows with n; the goal is at most 30 MiB more over the second n cycles (n = 20) than after the
// first.
//
//   npm run bench -- memory [--cycles=20] [--clicks=100] [--only=tile,tabs,windows]
//   (or the same options as MEMORY_BENCH_CYCLES, MEMORY_BENCH_CLICKS, MEMORY_BENCH_ONLY)

import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { chromium, type Browser, type CDPSession, type Page } from 'playwright-core';
import { startSimServer } from '../tests/e2e/simServer';
import { logInDemo } from './demoLogin';
import { PAINTER_CANVASES_EVENT } from '../ui/chart/surfaceEvents';

function option(name: string, fallback: string): string {
  const flag = process.argv.find((a) => a.startsWith(`--${name}=`));
  if (flag) return flag.slice(name.length + 3);
  return process.env[`MEMORY_BENCH_${name.toUpperCase().replace(/-/g, '_')}`] ?? fallback;
}

const CYCLES = Number(option('cycles', '20'));
const CLICKS = Number(option('clicks', '100'));
const ONLY = new Set(option('only', '').split(',').filter(Boolean));
const runs = (part: string) => ONLY.size === 0 || ONLY.has(part);
/** More memory than this over the second half of the cycles than after the first fails the goal, MiB. */
const GOAL_MIB = 30;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Parent of every process of the machine, by process id. */
function parents(): Map<number, number> {
  const out = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      out.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch {
      // The process ended while the table was read: it has no memory to count.
    }
  }
  return out;
}

/** The browser's processes: the Chromium this process started and everything below it. */
function browserProcesses(): number[] {
  const table = parents();
  const roots = [...table].filter(([pid, parent]) => {
    if (parent !== process.pid) return false;
    try {
      return readlinkSync(`/proc/${pid}/exe`).includes('chromium');
    } catch {
      return false;
    }
  });
  const tree = roots.map(([pid]) => pid);
  for (let i = 0; i < tree.length; i++) for (const [pid, parent] of table) if (parent === tree[i]) tree.push(pid);
  return tree;
}

/**
 * The proportional set size of the processes in MiB: in all, by Chromium's kind of process, and of their own
 * memory alone (anonymous and shared memory, without the program's files: the machine's other browsers share
 * those pages, and their share of them comes and goes with those browsers).
 */
function pssMiB(pids: readonly number[]): { all: number; own: number; byKind: Map<string, number> } {
  const byKind = new Map<string, number>();
  let all = 0;
  let own = 0;
  const field = (text: string, name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) / 1024;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kind = /--type=([\w-]+)/.exec(readFileSync(`/proc/${pid}/cmdline`, 'utf8'))?.[1] ?? 'browser';
      const mib = field(rollup, 'Pss');
      all += mib;
      own += field(rollup, 'Pss_Anon') + field(rollup, 'Pss_Shmem');
      byKind.set(kind, (byKind.get(kind) ?? 0) + mib);
    } catch {
      // Gone already.
    }
  }
  return { all, own, byKind };
}

interface Reading {
  cycles: number;
  browserMiB: number;
  /** Without the program's files, MiB. */
  ownMiB: number;
  /** The browser's memory by kind of process, MiB. */
  byKind: Map<string, number>;
  heapMiB: number;
  /** Canvas elements the page's heap holds, and those in the document. */
  heldCanvases: number;
  shownCanvases: number;
  /** Canvases the painter worker holds; null where the page has none to ask. */
  painterCanvases: number | null;
}

/** The canvas elements alive in the page's heap (the query collects the garbage first). */
async function heldCanvases(cdp: CDPSession): Promise<number> {
  const proto = await cdp.send('Runtime.evaluate', { expression: 'HTMLCanvasElement.prototype', objectGroup: 'bench' });
  const found = await cdp.send('Runtime.queryObjects', { prototypeObjectId: proto.result.objectId!, objectGroup: 'bench' });
  const count = await cdp.send('Runtime.callFunctionOn', {
    objectId: found.objects.objectId!,
    functionDeclaration: 'function () { return this.length; }',
    returnByValue: true,
  });
  await cdp.send('Runtime.releaseObjectGroup', { objectGroup: 'bench' });
  return count.result.value as number;
}

/** Collects the garbage of the page and its workers, a few times over, and lets the browser give memory back. */
async function collect(page: Page, cdp: CDPSession): Promise<void> {
  for (let round = 0; round < 3; round++) {
    await cdp.send('HeapProfiler.collectGarbage');
    for (const worker of page.workers()) await worker.evaluate(() => (globalThis as { gc?: () => void }).gc?.()).catch(() => undefined);
    await sleep(300);
  }
  await sleep(1000);
}

async function read(page: Page, cdp: CDPSession, cycles: number): Promise<Reading> {
  await collect(page, cdp);
  const held = await heldCanvases(cdp);
  const heap = await cdp.send('Runtime.getHeapUsage');
  const shownCanvases = await page.locator('canvas').count();
  const painterCanvases = await page.evaluate(
    (event) =>
      new Promise<number | null>((resolve) => {
        window.dispatchEvent(new CustomEvent(event, { detail: resolve }));
        setTimeout(() => resolve(null), 2000);
      }),
    PAINTER_CANVASES_EVENT,
  );
  const memory = pssMiB(browserProcesses());
  return { cycles, browserMiB: memory.all, ownMiB: memory.own, byKind: memory.byKind, heapMiB: heap.usedSize / 2 ** 20, heldCanvases: held, shownCanvases, painterCanvases };
}

function print(title: string, unit: string, readings: readonly Reading[]): void {
  console.log(`\n${title}`);
  for (const r of readings) {
    console.log(
      `  after ${String(r.cycles).padStart(4)} ${unit.padEnd(7)} browser ${r.browserMiB.toFixed(0).padStart(5)} MiB, page heap ${r.heapMiB.toFixed(1).padStart(6)} MiB, ` +
        `canvases held ${String(r.heldCanvases).padStart(4)} (on show ${r.shownCanvases}), painter's ${r.painterCanvases ?? 'n/a'}`,
    );
    const kinds = [...r.byKind].sort(([a], [b]) => a.localeCompare(b)).map(([kind, mib]) => `${kind} ${mib.toFixed(0)}`);
    console.log(`${' '.repeat(22)}(${kinds.join(', ')} MiB; without the program's files ${r.ownMiB.toFixed(0)} MiB)`);
  }
  if (readings.length === 3) {
    const signed = (v: number) => `${v >= 0 ? '+' : ''}${v.toFixed(0)} MiB`;
    console.log(
      `  the second ${readings[2].cycles - readings[1].cycles} ${unit}: ${signed(readings[2].browserMiB - readings[1].browserMiB)} ` +
        `(without the program's files ${signed(readings[2].ownMiB - readings[1].ownMiB)}; goal ≤ ${GOAL_MIB} MiB)`,
    );
  }
}

async function main(): Promise<void> {
  const { base, stop } = await startSimServer(`.bench-out/memory-${process.pid}`, 5);
  await fetch(`${base}/__sim/reset`, { method: 'POST' });

  /** A fresh browser logged in on the default layout, every chart drawn. */
  async function open(): Promise<{ browser: Browser; page: Page; cdp: CDPSession }> {
    const browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      // The workers' heaps are collected by their own gc(); the page's through the devtools protocol.
      args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--js-flags=--expose-gc'],
    });
    const context = await browser.newContext({ viewport: { width: 1366, height: 820 }, deviceScaleFactor: 1 });
    const page = await context.newPage();
    await page.goto(base + '/');
    await logInDemo(page);
    await charts(page, 4);
    await page.mouse.move(2, 2);
    return { browser, page, cdp: await context.newCDPSession(page) };
  }

  /** Waits until `count` charts are on show, each with its bars. */
  async function charts(page: Page, count: number): Promise<void> {
    await page.waitForFunction(
      (n) => document.querySelectorAll('.chart').length === n && document.querySelectorAll('.chart[data-bars]:not([data-bars="0"])').length === n,
      count,
      { timeout: 60_000 },
    );
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  }

  /** Readings after 0, n and 2n cycles of `cycle`. */
  async function measure(title: string, unit: string, n: number, prepare: (page: Page) => Promise<void>, cycle: (page: Page, k: number) => Promise<void>) {
    const { browser, page, cdp } = await open();
    try {
      await prepare(page);
      const readings = [await read(page, cdp, 0)];
      let done = 0;
      for (const target of [n, 2 * n]) {
        for (; done < target; done++) await cycle(page, done);
        readings.push(await read(page, cdp, done));
      }
      print(title, unit, readings);
    } finally {
      await browser.close();
    }
  }

  const tileButton = (page: Page) => page.locator('.toolbar button[title="Tile Windows (Alt+R)"]');

  try {
    if (runs('tile')) {
      await measure('maximise one of four charts and tile again', 'cycles', CYCLES, async () => undefined, async (page, k) => {
        await page.locator('.cwin').nth(k % 4).locator('.cwin-btns span[title=Maximize]').click();
        await charts(page, 1);
        await tileButton(page).click();
        await charts(page, 4);
      });
    }
    if (runs('tabs')) {
      await measure(
        'one chart maximised, a click on another chart tab',
        'clicks',
        CLICKS,
        async (page) => {
          await page.locator('.cwin').first().locator('.cwin-btns span[title=Maximize]').click();
          await charts(page, 1);
        },
        async (page, k) => {
          await page.locator('.tabs.charts > span:not(.tab-add)').nth((k + 1) % 4).click();
          await page.locator('.tabs.charts > span.on').nth(0).waitFor();
          await page.waitForFunction((i) => document.querySelectorAll('.tabs.charts > span')[i]?.classList.contains('on'), (k + 1) % 4);
          await charts(page, 1);
        },
      );
    }
    if (runs('windows')) {
      await measure('a fifth chart window opened and closed', 'cycles', CYCLES, async () => undefined, async (page) => {
        await page.locator('.tabs.charts .tab-add').click();
        await page.locator('.nc-menu > div', { hasText: /^AUDUSD$/ }).click();
        await charts(page, 5);
        await page.locator('.tabs.charts > span:not(.tab-add)').nth(4).locator('.tab-x').click();
        await charts(page, 4);
      });
    }
  } finally {
    await stop();
  }
}

await main();
