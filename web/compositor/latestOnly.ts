// Scheduling of the monitor's draws. `LatestOnly` runs asynchronous jobs one
// at a time, keeping only the newest request that arrives while one runs:
// requests made meanwhile are folded into it, so work never queues up and
// never goes back to an older request. `PaintGate` lets heavy work wait until
// the changes made so far have been painted.

export class LatestOnly<T> {
  private running = false;
  private pending: { req: T; waiters: (() => void)[] } | null = null;
  private idleWaiters: (() => void)[] = [];

  constructor(private readonly job: (req: T) => Promise<void>) {}

  /** Whether a job is running now. */
  get busy(): boolean {
    return this.running;
  }

  /** Asks for a run; resolves when the run that covers this request has ended. */
  request(req: T): Promise<void> {
    return new Promise((resolve) => {
      if (this.running) {
        const waiters = this.pending?.waiters ?? [];
        waiters.push(resolve);
        this.pending = { req, waiters };
        return;
      }
      void this.run(req, [resolve]);
    });
  }

  /** Resolves once nothing runs and nothing waits. */
  idle(): Promise<void> {
    if (!this.running) return Promise.resolve();
    return new Promise((resolve) => this.idleWaiters.push(resolve));
  }

  /** Forgets a request still waiting (its callers are released). */
  dropPending(): void {
    const p = this.pending;
    this.pending = null;
    p?.waiters.forEach((w) => w());
  }

  private async run(req: T, waiters: (() => void)[]): Promise<void> {
    this.running = true;
    try {
      await this.job(req);
    } catch {
      // The job reports its own failures.
    }
    waiters.forEach((w) => w());
    const next = this.pending;
    this.pending = null;
    if (next) {
      void this.run(next.req, next.waiters);
      return;
    }
    this.running = false;
    const idle = this.idleWaiters;
    this.idleWaiters = [];
    idle.forEach((w) => w());
  }
}

/** Schedules a callback for the next animation frame. */
export type FrameRequest = (callback: () => void) => void;

const animationFrame: FrameRequest = (cb) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => cb());
  else setTimeout(cb, 0);
};

/** Resolves once the frame now being prepared has been painted. */
export function nextPaint(frame: FrameRequest = animationFrame): Promise<void> {
  return new Promise((resolve) => frame(() => setTimeout(resolve, 0)));
}

/**
 * Tells when the changes made so far are on screen: a change is painted by
 * the first animation frame that follows it, and that frame has been shown
 * once the next frame has begun and a task queued from its callbacks runs.
 * Work that would hold up those frames (a monitor render) waits here first.
 */
export class PaintGate {
  private made = 0;
  private painted = 0;
  private watching = false;
  private waiters: (() => void)[] = [];

  constructor(private readonly frame: FrameRequest = animationFrame) {}

  /** A change that the next frame shows. */
  changed(): void {
    this.made++;
    this.watch();
  }

  /** Whether every change made so far has been painted. */
  get clear(): boolean {
    return this.painted === this.made;
  }

  /**
   * Resolves once the changes made so far are shown; while changes go on in
   * every frame it waits at most `maxFrames` rounds of that, and at most `maxMs`
   * milliseconds in all (frames may come slowly, or not at all while the
   * window is hidden).
   */
  async passed(maxFrames = 3, maxMs = Infinity): Promise<void> {
    const end = Date.now() + maxMs;
    for (let i = 0; i < maxFrames && !this.clear; i++) {
      const left = end - Date.now();
      if (left <= 0) return;
      await this.frameOrTimeout(left);
    }
  }

  /** Waits for the next round of frames, at most `ms` milliseconds; the frames clear the timer. */
  private frameOrTimeout(ms: number): Promise<void> {
    return new Promise<void>((resolve) => {
      const timer = ms === Infinity ? null : setTimeout(resolve, ms);
      this.waiters.push(() => {
        if (timer !== null) clearTimeout(timer);
        resolve();
      });
    });
  }

  private watch(): void {
    if (this.watching) return;
    this.watching = true;
    this.frame(() => {
      const shown = this.made;
      this.frame(() =>
        setTimeout(() => {
          this.watching = false;
          this.painted = shown;
          const waiters = this.waiters;
          this.waiters = [];
          waiters.forEach((w) => w());
          if (!this.clear) this.watch();
        }, 0),
      );
    });
  }
}
