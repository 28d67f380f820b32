// What processes cost the machine, read from the kernel's own counters (/proc): every thread of a process counts,
// whatever it ran, so a browser's renderer is measured whole (its page, its workers, its compositor and raster
// threads) and not only as far as a trace names its tasks. Linux only, as the benches are.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { performance } from 'node:perf_hooks';

/** Clock ticks a second of the CPU times in /proc (the kernel's USER_HZ). */
const TICKS_PER_SECOND = (() => {
  try {
    const value = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
    return Number.isFinite(value) && value > 0 ? value : 100;
  } catch {
    return 100; // what every Linux build of the last decades uses
  }
})();

/** The fields of a stat line after the command's name, which may itself hold blanks and parentheses. */
function statFields(path: string): { name: string; fields: string[] } | null {
  try {
    const stat = readFileSync(path, 'utf8');
    const open = stat.indexOf('(');
    const close = stat.lastIndexOf(')');
    return { name: stat.slice(open + 1, close), fields: stat.slice(close + 2).trim().split(' ') };
  } catch {
    return null; // the process or thread ended while it was read
  }
}

/** Every process below `root` and `root` itself (a browser's renderers and a host's web process are its children). */
export function processTree(root: number): number[] {
  const parents = new Map<number, number>();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = statFields(`/proc/${name}/stat`);
    if (stat) parents.set(Number(name), Number(stat.fields[1]));
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) {
    for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  }
  return tree;
}

/** A process's command line with blanks between its arguments; empty once it ended. */
export function commandLine(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').join(' ').trim();
  } catch {
    return '';
  }
}

/** The processes below `root` whose command line holds `part` (a renderer's `--type=renderer`). */
export function processesBelow(root: number, part: string): number[] {
  return processTree(root).filter((pid) => pid !== root && commandLine(pid).includes(part));
}

/** The user and system time of a stat line, in clock ticks: its 14th and 15th fields, the 12th and 13th after the name. */
const ticksOf = (fields: string[]) => Number(fields[11]) + Number(fields[12]);

/** The CPU time of some processes and of each of their threads at one moment. */
export interface CpuSample {
  /** performance.now() of the reading, ms. */
  at: number;
  /** User and system time by process id, in clock ticks: its threads' and those of its threads that ended. */
  processes: Map<number, number>;
  /** User and system time by process and thread id ("pid/tid"), in clock ticks, with the thread's name. */
  threads: Map<string, { name: string; ticks: number }>;
}

export function sampleCpu(pids: readonly number[]): CpuSample {
  const processes = new Map<number, number>();
  const threads = new Map<string, { name: string; ticks: number }>();
  for (const pid of pids) {
    const whole = statFields(`/proc/${pid}/stat`);
    if (!whole) continue;
    processes.set(pid, ticksOf(whole.fields));
    let tids: string[];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue; // ended
    }
    for (const tid of tids) {
      const stat = statFields(`/proc/${pid}/task/${tid}/stat`);
      if (stat) threads.set(`${pid}/${tid}`, { name: stat.name, ticks: ticksOf(stat.fields) });
    }
  }
  return { at: performance.now(), processes, threads };
}

export interface CpuShare {
  /** Per cent of one core over the time between the samples, the processes whole. */
  total: number;
  /**
   * Per cent of one core by thread name, largest first (threads of one name, such as a pool's, together); a thread
   * that ended between the samples counts in `total` only.
   */
  byName: [string, number][];
  seconds: number;
}

/** What the processes used between two samples; one that started since counts from nothing. */
export function cpuShare(before: CpuSample, after: CpuSample): CpuShare {
  const seconds = (after.at - before.at) / 1000;
  const percent = (ticks: number) => (seconds > 0 ? (ticks / TICKS_PER_SECOND / seconds) * 100 : 0);
  let total = 0;
  for (const [pid, ticks] of after.processes) total += Math.max(0, ticks - (before.processes.get(pid) ?? 0));
  const byName = new Map<string, number>();
  for (const [key, now] of after.threads) {
    const used = now.ticks - (before.threads.get(key)?.ticks ?? 0);
    if (used > 0) byName.set(now.name, (byName.get(now.name) ?? 0) + used);
  }
  return {
    total: percent(total),
    byName: [...byName].map(([name, ticks]): [string, number] => [name, percent(ticks)]).sort((a, b) => b[1] - a[1]),
    seconds,
  };
}

/** "9.4 % of a core (CrRendererMain 6.1 %, Compositor 1.2 %, …, other 0.3 %)": the `top` busiest names and the rest. */
export function shareText(share: CpuShare, top = 5): string {
  const shown = share.byName.slice(0, top).map(([name, p]) => `${name} ${p.toFixed(1)} %`);
  const named = share.byName.reduce((sum, [, p]) => sum + p, 0);
  const rest = share.total - named + share.byName.slice(top).reduce((sum, [, p]) => sum + p, 0);
  if (rest >= 0.05) shown.push(`other ${rest.toFixed(1)} %`);
  return `${share.total.toFixed(1)} % of a core (${shown.join(', ')})`;
}
