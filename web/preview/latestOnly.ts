// Runs asynchronous jobs one at a time, keeping only the newest request that
// arrives while one runs: requests made meanwhile are folded into it, so work
// never queues up and never goes back to an older request.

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
