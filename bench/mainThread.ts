// The main-thread work of a page, read from a Chromium trace: every task and microtask checkpoint the renderer's
// main thread ran (scripts, style, layout, paint, commit, garbage collection), whatever caused it. The page marks
// what the bench is after with user-timing marks ("bench:act:<n>" where an action reaches the page,
// "bench:shown:<n>" where the page draws its result, "bench:paint" where a chart paints), and the figures are the
// work from an action to the end of the frame that shows it, the same measure for any page.

export interface TraceEvent {
  name: string;
  cat: string;
  ph: string;
  ts: number;
  dur?: number;
  pid: number;
  tid: number;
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

export interface ActionFigure {
  /** Main-thread work from the start of the task the action arrived in to the end of the frame that shows it, ms. */
  workMs: number;
  /** Animation frames begun after the action up to and including the one that shows it (1: the next frame). */
  frames: number;
  /** From the action's mark to the end of the frame that shows it, ms. */
  latencyMs: number;
}

export interface MainThreadTrace {
  /** Busy time in [from, to], trace microseconds, as ms. */
  busyMs(from: number, to: number): number;
  /** The action `n` and the frame that showed it; undefined when either mark is missing. */
  action(n: number): ActionFigure | undefined;
  /** Work per frame that painted a chart (a "bench:paint" mark since the frame before), ms each. */
  paintedFrames(): number[];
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
  const frames = onMain
    .filter((e) => e.name === 'ProxyMain::BeginMainFrame')
    .map((e) => ({ start: e.ts, end: e.ts + (e.dur ?? 0) }))
    .sort((a, b) => a.start - b.start);
  const markAt = new Map<string, number>();
  for (const m of marks) if (!markAt.has(m.name)) markAt.set(m.name, m.ts);
  const paintMarks = marks.filter((m) => m.name === 'bench:paint').map((m) => m.ts).sort((a, b) => a - b);

  const busyMs = (from: number, to: number): number => {
    let sum = 0;
    for (let i = firstEndingAfter(tasks, from); i < tasks.length && tasks[i].start < to; i++) {
      sum += Math.min(to, tasks[i].end) - Math.max(from, tasks[i].start);
    }
    return sum / 1000;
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

  return {
    busyMs,
    action(n) {
      const act = markAt.get(`bench:act:${n}`);
      const shown = markAt.get(`bench:shown:${n}`);
      if (act === undefined || shown === undefined) return undefined;
      const frameIndex = firstEndingAfter(frames, shown);
      if (frameIndex >= frames.length) return undefined;
      const frame = frames[frameIndex];
      const from = taskStart(act);
      const to = taskEnd(frame.start);
      let begun = 0;
      for (const f of frames) if (f.start > act && f.start <= frame.start) begun++;
      // A frame that was already running when the action's mark was set (a resize handled inside a frame)
      // counts as the first.
      if (frame.start <= act) begun = 1;
      return { workMs: busyMs(from, to), frames: begun, latencyMs: (to - act) / 1000 };
    },
    paintedFrames() {
      const out: number[] = [];
      let previousEnd = -Infinity;
      let p = 0;
      for (const f of frames) {
        const end = taskEnd(f.start);
        let painted = false;
        while (p < paintMarks.length && paintMarks[p] <= end) {
          if (paintMarks[p] > previousEnd) painted = true;
          p++;
        }
        if (painted && Number.isFinite(previousEnd)) out.push(busyMs(previousEnd, end));
        previousEnd = end;
      }
      return out;
    },
  };
}
