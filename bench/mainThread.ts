// The main-thread work of a page, read from a Chromium trace: every task and microtask checkpoint the renderer's
// main thread ran (scripts, style, layout, paint, commit, garbage collection), whatever caused it. The page marks
// what the bench is after with user-timing marks ("bench:act:<n>" where an action reaches the page,
// "bench:shown:<n>" where the page draws its result, "bench:paint" where a chart paints), and the figures are the
// work from an action to the end of the frame that shows it, the same measure for any page. A page that draws its
// canvases from a worker hands the worker its drawing there (the mark is set as it does); the worker threads'
// work is read beside it, so that what left the page's thread is still counted: every task of theirs from the
// hand-over until they are idle again (a canvas drawn from a worker is rastered and handed to the compositor in
// a later task of the worker's, at its next frame).

export interface TraceEvent {
  name: string;
  cat: string;
  ph: string;
  ts: number;
  dur?: number;
  pid: number;
  tid: number;
  args?: { name?: string; chrome_mojo_event_info?: { mojo_interface_tag?: string } };
}

/**
 * Trace categories that hold the top-level tasks, the frames and the page's marks, and little more. The
 * scheduler's task event ("toplevel") ends before the work its observers do once a task is over (a canvas
 * flushes its drawing there when it presents on its own); the timeline's "RunTask" wraps both.
 */
export const MAIN_THREAD_CATEGORIES = ['toplevel', 'disabled-by-default-devtools.timeline', 'benchmark', 'blink.user_timing'];

const isTask = (e: TraceEvent) =>
  e.cat.split(',').includes('toplevel') || (e.name === 'RunTask' && e.cat.includes('devtools.timeline'));

interface Span {
  start: number;
  end: number;
}

/**
 * A thread is idle again once it ran no task for this long, µs: longer than a frame at 60 Hz, the longest a canvas
 * drawn from a worker waits for the frame that takes its drawing, and than the frames a page asks for one after
 * the other.
 */
export const IDLE_US = 20_000;

export interface ActionFigure {
  /**
   * Main-thread work from the start of the task the action arrived in (with a "bench:cause:<n>" mark, the first
   * message to the page's widget after it: the new size of a resized window) to the end of the frame that shows it
   * and of the frames that follow it at once, ms.
   */
  workMs: number;
  /** Animation frames begun after the action up to and including the one that shows it (1: the next frame). */
  frames: number;
  /** From the action's mark to the end of the frame that shows it, ms. */
  latencyMs: number;
  /**
   * Work on the page's worker threads from the action until they are idle again after the page handed over its
   * drawing (where a worker draws it), ms; 0 when no worker task followed the hand-over.
   */
  workerMs: number;
  /** From the action's mark to the end of the last of those worker tasks, ms; null when none followed. */
  workerLatencyMs: number | null;
}

export interface MainThreadTrace {
  /** Busy time in [from, to], trace microseconds, as ms. */
  busyMs(from: number, to: number): number;
  /** The action `n` and the frame that showed it; undefined when either mark is missing. */
  action(n: number): ActionFigure | undefined;
  /** Work per frame that painted a chart (a "bench:paint" mark since the frame before), ms each. */
  paintedFrames(): number[];
  /** Busy time of the page's worker threads in [from, to], trace microseconds, as ms. */
  workerBusyMs(from: number, to: number): number;
  /** Where the page set the mark of that name first, trace microseconds. */
  mark(name: string): number | undefined;
  /** The first and the last painted frame's ends, trace microseconds; null without painted frames. */
  paintedSpan(): { from: number; to: number } | null;
}

/** Merged, sorted spans: nested and overlapping events count once. */
function mergeSpans(spans: Span[]): Span[] {
  spans.sort((a, b) => a.start - b.start);
  const out: Span[] = [];
  for (const s of spans) {
    const last = out[out.length - 1];
    if (last && s.start <= last.end) last.end = Math.max(last.end, s.end);
    else out.push({ ...s });
  }
  return out;
}

/** The first index whose span ends at or after t. */
function firstEndingAfter(spans: readonly Span[], t: number): number {
  let lo = 0;
  let hi = spans.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (spans[mid].end < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function readTrace(buffer: Buffer): MainThreadTrace {
  const parsed = JSON.parse(buffer.toString('utf8')) as { traceEvents?: TraceEvent[] } | TraceEvent[];
  const events = Array.isArray(parsed) ? parsed : (parsed.traceEvents ?? []);
  const marks = events.filter((e) => e.cat.includes('blink.user_timing') && e.name.startsWith('bench:'));
  if (marks.length === 0) throw new Error('the trace holds no marks of the page');
  const pid = marks[0].pid;
  const tid = marks[0].tid;
  const onMain = events.filter((e) => e.pid === pid && e.tid === tid && e.ph === 'X' && e.dur !== undefined);
  const tasks = mergeSpans(
    onMain.filter(isTask).map((e) => ({ start: e.ts, end: e.ts + (e.dur ?? 0) })),
  );
  const workerThreads = new Set(
    events.filter((e) => e.pid === pid && e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'DedicatedWorker thread').map((e) => e.tid),
  );
  const workerTasks = mergeSpans(
    events
      .filter((e) => e.pid === pid && workerThreads.has(e.tid) && e.ph === 'X' && e.dur !== undefined && isTask(e))
      .map((e) => ({ start: e.ts, end: e.ts + (e.dur ?? 0) })),
  );
  const frames = onMain
    .filter((e) => e.name === 'ProxyMain::BeginMainFrame')
    .map((e) => ({ start: e.ts, end: e.ts + (e.dur ?? 0) }))
    .sort((a, b) => a.start - b.start);
  const markAt = new Map<string, number>();
  for (const m of marks) if (!markAt.has(m.name)) markAt.set(m.name, m.ts);
  const paintMarks = marks.filter((m) => m.name === 'bench:paint').map((m) => m.ts).sort((a, b) => a - b);

  const busyIn = (spans: readonly Span[], from: number, to: number): number => {
    let sum = 0;
    for (let i = firstEndingAfter(spans, from); i < spans.length && spans[i].start < to; i++) {
      sum += Math.min(to, spans[i].end) - Math.max(from, spans[i].start);
    }
    return sum / 1000;
  };
  const busyMs = (from: number, to: number) => busyIn(tasks, from, to);
  const frameEnds = (): { end: number; painted: boolean }[] => {
    const out: { end: number; painted: boolean }[] = [];
    let previousEnd = -Infinity;
    let p = 0;
    for (const f of frames) {
      const end = taskEnd(f.start);
      let painted = false;
      while (p < paintMarks.length && paintMarks[p] <= end) {
        if (paintMarks[p] > previousEnd) painted = true;
        p++;
      }
      out.push({ end, painted: painted && Number.isFinite(previousEnd) });
      previousEnd = end;
    }
    return out;
  };
  /** The end of the task that holds t (a frame's commit ends a little after the frame's own event). */
  const taskEnd = (t: number): number => {
    const i = firstEndingAfter(tasks, t);
    return i < tasks.length && tasks[i].start <= t ? tasks[i].end : t;
  };
  const taskStart = (t: number): number => {
    const i = firstEndingAfter(tasks, t);
    return i < tasks.length && tasks[i].start <= t ? tasks[i].start : t;
  };

  /**
   * Where an action the bench caused from outside the page reached it: the first task after the cause's mark that
   * delivered a message to the page's widget (a window's new size comes so, and the page lays itself out at the
   * new size there, before any event of its own tells it); undefined without one.
   */
  const widgetMessages = onMain
    .filter((e) => e.name === 'Receive mojo message' && /^blink\.mojom\.(Frame)?Widget$/.test(e.args?.chrome_mojo_event_info?.mojo_interface_tag ?? ''))
    .map((e) => e.ts)
    .sort((a, b) => a - b);
  const causeReached = (n: number): number | undefined => {
    const cause = markAt.get(`bench:cause:${n}`);
    if (cause === undefined) return undefined;
    const at = widgetMessages.find((t) => t > cause);
    return at === undefined ? undefined : taskStart(at);
  };
  /** The end of the last task of the spans' run that starts with the first beginning at or after t, until a gap of `IDLE_US`. */
  const untilIdle = (spans: readonly Span[], t: number, limit: number): number | null => {
    let i = firstEndingAfter(spans, t);
    while (i < spans.length && spans[i].start < t) i++;
    if (i >= spans.length || spans[i].start >= limit) return null;
    let end = spans[i].end;
    while (++i < spans.length && spans[i].start - end < IDLE_US && spans[i].start < limit) end = Math.max(end, spans[i].end);
    return end;
  };
  const actMarks = marks.filter((m) => m.name.startsWith('bench:act:')).map((m) => m.ts).sort((a, b) => a - b);
  const nextAction = (t: number): number => actMarks.find((a) => a > t) ?? Infinity;

  return {
    busyMs,
    action(n) {
      const act = markAt.get(`bench:act:${n}`);
      const shown = markAt.get(`bench:shown:${n}`);
      if (act === undefined || shown === undefined) return undefined;
      const frameIndex = firstEndingAfter(frames, shown);
      if (frameIndex >= frames.length) return undefined;
      const frame = frames[frameIndex];
      const from = causeReached(n) ?? taskStart(act);
      let to = taskEnd(frame.start);
      // Frames the page asks for straight after the one that shows the result are still the action's.
      const limit = nextAction(act);
      for (let i = frameIndex + 1; i < frames.length && frames[i].start - to < IDLE_US && frames[i].start < limit; i++) to = taskEnd(frames[i].start);
      let begun = 0;
      for (const f of frames) if (f.start > act && f.start <= frame.start) begun++;
      // A frame that was already running when the action's mark was set (a resize handled inside a frame)
      // counts as the first.
      if (frame.start <= act) begun = 1;
      const drawnEnd = untilIdle(workerTasks, shown, limit);
      return {
        workMs: busyMs(from, to),
        frames: begun,
        latencyMs: (taskEnd(frame.start) - act) / 1000,
        workerMs: drawnEnd === null ? 0 : busyIn(workerTasks, from, drawnEnd),
        workerLatencyMs: drawnEnd === null ? null : (drawnEnd - act) / 1000,
      };
    },
    paintedFrames() {
      const out: number[] = [];
      const ends = frameEnds();
      for (let i = 1; i < ends.length; i++) if (ends[i].painted) out.push(busyMs(ends[i - 1].end, ends[i].end));
      return out;
    },
    workerBusyMs: (from, to) => busyIn(workerTasks, from, to),
    mark: (name) => markAt.get(name),
    paintedSpan() {
      const painted = frameEnds().filter((f) => f.painted);
      return painted.length === 0 ? null : { from: painted[0].end, to: painted[painted.length - 1].end };
    },
  };
}
