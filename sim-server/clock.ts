// The server's own time. It runs with the real clock until a test takes hold of it (test controls only): then
// it stands where the test put it and moves only when the test moves it, so a bar closes, an expert acts and a
// held request is answered exactly when the test wants, however slow the machine. It never runs back: bars,
// rollovers and logs rely on time that only grows. Only a reset of the whole simulation returns it to real time.

interface Sleeper {
  /** Server time at which it wakes. */
  due: number;
  wake: () => void;
  /** The real timer that looks again while the clock runs. */
  timer: NodeJS.Timeout | null;
}

export class SimClock {
  /** Added to the real time while the clock runs. */
  private offset = 0;
  /** The time it stands at while a test holds it; null while it runs. */
  private standing: number | null = null;
  private sleepers: Sleeper[] = [];

  constructor(private readonly real: () => number = Date.now) {}

  /** Epoch milliseconds; a function of its own so that it can be handed out like `Date.now`. */
  readonly now = (): number => this.standing ?? this.real() + this.offset;

  get isRunning(): boolean {
    return this.standing === null;
  }

  /** How many wait for the clock (held requests), so that a test knows when to move it on. */
  get sleeping(): number {
    return this.sleepers.length;
  }

  /** Stops the clock at a time that is not before its current time. Returns the new time. */
  set(time: number): number {
    return this.standAt(time, this.now());
  }

  /** Stops the clock the given milliseconds (0 or more) after its current time. Returns the new time. */
  advance(ms: number): number {
    if (!Number.isFinite(ms) || ms < 0) throw new RangeError('advance must be a number of milliseconds, 0 or more');
    // One reading of a running clock serves as both the base and the bound: read twice, the second reading can
    // be a millisecond later and "advance by 0" would count as running back.
    const now = this.now();
    return this.standAt(now + ms, now);
  }

  private standAt(time: number, now: number): number {
    if (!Number.isFinite(time)) throw new RangeError('the time must be a finite number of epoch milliseconds');
    if (time < now) throw new RangeError(`the clock never runs back: ${time} is before the server's time ${now}`);
    this.standing = time;
    this.wakeDue();
    return time;
  }

  /** Lets the clock run on with the real one from where it stands. Returns the current time. */
  run(): number {
    if (this.standing !== null) {
      this.offset = this.standing - this.real();
      this.standing = null;
      for (const sleeper of this.sleepers) this.remind(sleeper);
    }
    return this.now();
  }

  /** Back to the real time; whoever sleeps wakes now, as nothing waits across a reset. */
  reset(): void {
    this.offset = 0;
    this.standing = null;
    const sleepers = this.sleepers;
    this.sleepers = [];
    for (const sleeper of sleepers) {
      this.forget(sleeper);
      sleeper.wake();
    }
  }

  /** Resolves once the server's time has moved on by `ms`: at once for 0, else when the clock gets there. */
  sleep(ms: number): Promise<void> {
    if (!(ms > 0)) return Promise.resolve();
    return new Promise((wake) => {
      this.after(ms, wake);
    });
  }

  /**
   * Calls `wake` once the server's time has moved on by `ms` (more than 0), as `sleep` resolves; the function it
   * returns cancels that, so a limit that was kept leaves nothing behind to wait on the clock.
   */
  after(ms: number, wake: () => void): () => void {
    const sleeper: Sleeper = { due: this.now() + ms, wake, timer: null };
    this.sleepers.push(sleeper);
    if (this.isRunning) this.remind(sleeper);
    return () => {
      this.forget(sleeper);
      this.sleepers = this.sleepers.filter((s) => s !== sleeper);
    };
  }

  /** A real timer that looks again when a running clock reaches the sleeper; a stopped clock wakes it itself. */
  private remind(sleeper: Sleeper): void {
    this.forget(sleeper);
    sleeper.timer = setTimeout(() => {
      sleeper.timer = null;
      this.wakeDue();
      // The real clock may be stepped under a running timer: look again until the sleeper is due.
      if (this.isRunning && this.sleepers.includes(sleeper)) this.remind(sleeper);
    }, Math.max(0, sleeper.due - this.now()));
    sleeper.timer.unref?.();
  }

  private forget(sleeper: Sleeper): void {
    if (sleeper.timer) clearTimeout(sleeper.timer);
    sleeper.timer = null;
  }

  private wakeDue(): void {
    const now = this.now();
    const due = this.sleepers.filter((s) => s.due <= now);
    if (due.length === 0) return;
    this.sleepers = this.sleepers.filter((s) => s.due > now);
    for (const sleeper of due) {
      this.forget(sleeper);
      sleeper.wake();
    }
  }
}
