import { describe, expect, it } from 'vitest';
import { cpuShare, processesBelow, sampleCpu, shareText, type CpuSample } from './processCpu';

// Clock ticks are hundredths of a second here (the kernel's USER_HZ on every Linux the benches run on): over 10 s,
// 10 ticks are 1 % of a core.
const sample = (at: number, processes: [number, number][], threads: [string, string, number][]): CpuSample => ({
  at,
  processes: new Map(processes),
  threads: new Map(threads.map(([key, name, ticks]) => [key, { name, ticks }])),
});

describe('the CPU share of processes between two samples', () => {
  const before = sample(0, [[10, 1000]], [
    ['10/10', 'CrRendererMain', 700],
    ['10/11', 'Compositor', 200],
    ['10/12', 'ThreadPoolForeg', 50],
    ['10/13', 'ThreadPoolForeg', 50],
  ]);

  it.each([
    {
      what: 'a process whole, its threads by name, those of one name together',
      after: sample(10_000, [[10, 1200]], [
        ['10/10', 'CrRendererMain', 800],
        ['10/11', 'Compositor', 250],
        ['10/12', 'ThreadPoolForeg', 75],
        ['10/13', 'ThreadPoolForeg', 75],
      ]),
      total: 20,
      byName: [['CrRendererMain', 10], ['Compositor', 5], ['ThreadPoolForeg', 5]],
    },
    {
      what: 'a thread that ended between them in the whole only',
      after: sample(10_000, [[10, 1100]], [['10/10', 'CrRendererMain', 750]]),
      total: 10,
      byName: [['CrRendererMain', 5]],
    },
    {
      what: 'a process and a thread that started since from nothing',
      after: sample(10_000, [[10, 1000], [20, 30]], [['10/10', 'CrRendererMain', 700], ['20/20', 'DedicatedWorker', 30]]),
      total: 3,
      byName: [['DedicatedWorker', 3]],
    },
  ])('counts $what', ({ after, total, byName }) => {
    const share = cpuShare(before, after);
    expect(share.total).toBeCloseTo(total, 6);
    expect(share.byName.map(([name]) => name)).toEqual(byName.map(([name]) => name));
    share.byName.forEach(([, p], i) => expect(p).toBeCloseTo(byName[i][1] as number, 6));
  });

  it('names the busiest threads and puts the rest, ended threads too, under other', () => {
    const after = sample(10_000, [[10, 1300]], [
      ['10/10', 'CrRendererMain', 800],
      ['10/11', 'Compositor', 250],
      ['10/12', 'ThreadPoolForeg', 60],
    ]);
    expect(shareText(cpuShare(before, after), 2)).toBe('30.0 % of a core (CrRendererMain 10.0 %, Compositor 5.0 %, other 15.0 %)');
  });
});

describe('reading the counters of this very process', () => {
  it('finds its own threads, and no child of it with a command line it does not have', () => {
    const own = sampleCpu([process.pid]);
    expect(own.processes.has(process.pid)).toBe(true);
    expect(own.threads.has(`${process.pid}/${process.pid}`)).toBe(true);
    expect(processesBelow(process.pid, '--type=renderer')).toEqual([]);
  });
});
