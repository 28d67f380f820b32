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

  const named = (tid: number, name: string): TraceEvent => ({ name: 'thread_name', cat: '__metadata', ph: 'M', ts: 0, pid: 1, tid, args: { name } });
  const page = [...action, task(10_000, 3000), frame(10_000, 2500), named(2, 'Compositor'), task(11_000, 4000, 2)];

  // The worker plays the handed-over drawing at 12500, and rasters it and hands it to the compositor at its next
  // frame, 16 ms later, in a task of its own; a last small task follows before it is idle.
  it.each([
    {
      what: 'its playing, its raster and frame at its next frame and what follows, until it is idle',
      worker: [task(12_500, 2000, 3), task(30_500, 1500, 3), task(40_000, 100, 3), task(70_000, 1000, 3)],
      figures: [4, 3.6, 38.6],
    },
    {
      what: 'a task under way at the hand-over, then the run of tasks begun after it',
      worker: [task(10_000, 2000, 3), task(13_000, 500, 3), task(50_000, 700, 3)],
      figures: [4, 2.5, 12],
    },
    {
      what: 'nothing past the next action',
      worker: [task(12_500, 2000, 3), task(30_500, 1500, 3), mark('bench:act:2', 35_000), task(40_000, 100, 3)],
      figures: [4, 3.5, 30.5],
    },
  ])('reads the worker that draws the result beside the page: $what', ({ worker, figures }) => {
    const events = [...page, named(3, 'DedicatedWorker thread'), task(500, 400, 3), ...worker];
    const drawn = read(events).action(1);
    // The worker's task before the action does not count, nor does the compositor.
    expect([drawn?.workMs, drawn?.workerMs, drawn?.workerLatencyMs]).toEqual(figures);
  });

  it('reads no worker figure for a page that draws its canvases itself', () => {
    const alone = read(page).action(1);
    expect([alone?.workMs, alone?.workerMs, alone?.workerLatencyMs]).toEqual([4, 0, null]);
  });

  // The bench marks where it causes a resize (5000); the new size reaches the page's widget at 6000, where the page
  // lays itself out, before the resize event (the action's mark, at 10100 inside the frame that shows the result).
  const widget = (ts: number, dur: number, tag: string): TraceEvent => ({
    ...ev('Receive mojo message', 'toplevel,mojom', ts, dur),
    args: { chrome_mojo_event_info: { mojo_interface_tag: tag } },
  });
  const resize = [mark('bench:cause:1', 5000), task(5000, 200), mark('bench:act:1', 10_100), frame(10_000, 3000), task(10_000, 3000), mark('bench:shown:1', 12_000)];
  it.each([
    {
      what: 'from the new size reaching the page, not from the resize event',
      events: [...resize, task(5500, 300), task(6000, 2000), widget(6000, 1900, 'blink.mojom.Widget')],
      workMs: 5,
    },
    {
      what: "from the first message to the page's widget after the bench's mark",
      events: [...resize, task(4000, 500), widget(4000, 400, 'blink.mojom.Widget'), task(6000, 2000), widget(6000, 1900, 'blink.mojom.FrameWidget')],
      workMs: 5,
    },
    {
      what: 'the frame the page asks for straight after the one that shows it, not a later one',
      events: [...resize, task(6000, 2000), widget(6000, 1900, 'blink.mojom.Widget'), frame(29_000, 1000), task(29_000, 1000), frame(60_000, 500), task(60_000, 500)],
      workMs: 6,
    },
    {
      what: 'from the resize event when no new size reached the widget',
      events: [...resize, task(6000, 2000), widget(6000, 1900, 'blink.mojom.WidgetInputHandler')],
      workMs: 3,
    },
  ])('counts a resize $what', ({ events, workMs }) => {
    const figure = read(events).action(1);
    expect(figure?.workMs).toBeCloseTo(workMs, 6);
    expect(figure?.frames).toBe(1);
  });

  it('has no figure for an action whose result was never shown', () => {
    expect(read([mark('bench:act:1', 1500), task(1000, 1000), task(10_000, 3000), frame(10_000, 2500)]).action(1)).toBeUndefined();
  });
});
