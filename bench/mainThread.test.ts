import { describe, expect, it } from 'vitest';
import { readTrace, type TraceEvent } from './mainThread';

// Times in trace microseconds. The page's main thread is pid 1 / tid 1; another thread's tasks never count.
const ev = (name: string, cat: string, ts: number, dur?: number, tid = 1): TraceEvent => ({
  name,
  cat,
  ph: dur === undefined ? 'R' : 'X',
  ts,
  ...(dur === undefined ? {} : { dur }),
  pid: 1,
  tid,
});
const mark = (name: string, ts: number) => ev(name, 'blink.user_timing', ts);
const task = (ts: number, dur: number, tid = 1) => ev('ThreadControllerImpl::RunTask', 'toplevel', ts, dur, tid);
const runTask = (ts: number, dur: number) => ev('RunTask', 'disabled-by-default-devtools.timeline', ts, dur);
const frame = (ts: number, dur: number) => ev('ProxyMain::BeginMainFrame', 'cc,benchmark', ts, dur);
const read = (events: TraceEvent[]) => readTrace(Buffer.from(JSON.stringify({ traceEvents: events })));

describe('the work from an action to the frame that shows it', () => {
  // A stream message at 1000–2000 µs (the action), an idle gap, then the frame at 10000 that draws the result.
  const action = [mark('bench:act:1', 1500), task(1000, 1000), mark('bench:shown:1', 10500)];

  it.each([
    {
      what: 'the message and the frame, not the idle gap between them',
      events: [...action, task(10_000, 3000), frame(10_000, 2500)],
      workMs: 4,
    },
    {
      what: "work that the task's observers do after the scheduler's event ends (a canvas flushing its drawing)",
      events: [...action, runTask(10_000, 5000), task(10_000, 3000), frame(10_000, 2500)],
      workMs: 6,
    },
    {
      what: 'nested and overlapping events once, and no other thread',
      events: [...action, runTask(1000, 1000), task(10_000, 3000), task(11_000, 500), frame(10_000, 2500), task(9000, 6000, 2)],
      workMs: 4,
    },
  ])('counts $what', ({ events, workMs }) => {
    const figure = read(events).action(1);
    expect(figure?.workMs).toBeCloseTo(workMs, 6);
    expect(figure?.frames).toBe(1);
  });

  it('reads the worker that draws the result beside the page, up to the end of its drawing', () => {
    const named = (tid: number, name: string): TraceEvent => ({ name: 'thread_name', cat: '__metadata', ph: 'M', ts: 0, pid: 1, tid, args: { name } });
    const page = [...action, task(10_000, 3000), frame(10_000, 2500), named(2, 'Compositor'), task(11_000, 4000, 2)];
    const worker = [named(3, 'DedicatedWorker thread'), task(500, 400, 3), task(12_500, 2000, 3), task(30_000, 1000, 3)];
    const drawn = read([...page, ...worker]).action(1);
    // The worker's task before the action and the one after the drawing do not count, nor does the compositor.
    expect([drawn?.workMs, drawn?.workerMs, drawn?.workerLatencyMs]).toEqual([4, 2, 13]);
    const alone = read(page).action(1);
    expect([alone?.workMs, alone?.workerMs, alone?.workerLatencyMs]).toEqual([4, 0, null]);
  });

  it('has no figure for an action whose result was never shown', () => {
    expect(read([mark('bench:act:1', 1500), task(1000, 1000), task(10_000, 3000), frame(10_000, 2500)]).action(1)).toBeUndefined();
  });
});
