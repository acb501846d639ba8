import { describe, expect, it } from 'vitest';
import { afterNextPaint } from './afterPaint';

/**
 * Timers over a clock that only moves when told: `busy` is a task that
 * keeps the page (and so every timer) waiting; `idle` runs the timers that
 * fall due, in order, each at its own time.
 */
class PageClock {
  now = 0;
  private timers = new Map<number, { at: number; fn: () => void }>();
  private ids = 0;

  setTimeout = ((fn: () => void, ms = 0) => {
    this.timers.set(++this.ids, { at: this.now + ms, fn });
    return this.ids;
  }) as unknown as typeof globalThis.setTimeout;

  clearTimeout = ((id: number) => {
    this.timers.delete(id);
  }) as unknown as typeof globalThis.clearTimeout;

  busy(ms: number): void {
    this.now += ms;
  }

  async idle(until: number): Promise<void> {
    for (;;) {
      const due = [...this.timers].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at || a[0] - b[0]);
      if (due.length === 0) break;
      const [id, t] = due[0];
      this.timers.delete(id);
      this.now = Math.max(this.now, t.at);
      t.fn();
      for (let i = 0; i < 3; i++) await Promise.resolve();
    }
    this.now = Math.max(this.now, until);
  }
}

describe('afterNextPaint', () => {
  it.each([
    // [what, page shown, length of the asking task, paint after the call (null: none), cancelled, when it runs]
    ['runs at the paint after a long task', false, 300, 316, false, 316],
    ['runs at the paint after a short one', false, 0, 16, false, 16],
    ['hidden, without a paint, waits its time once the task has ended', false, 300, null, false, 550],
    ['hidden, without a paint after a short task, waits its time', false, 0, null, false, 250],
    ['hidden, a late paint does not run it a second time', false, 0, 400, false, 250],
    ['cancelled, never runs', false, 300, 316, true, null],
    ['shown, a paint late on a busy machine still comes first', true, 300, 900, false, 900],
    ['shown, runs at the paint after a short task', true, 0, 16, false, 16],
    ['shown, without a paint, runs in the end', true, 300, null, false, 2300],
  ] as const)('%s', async (_what, shown, task, paintAt, cancelled, expected) => {
    const clock = new PageClock();
    const runs: number[] = [];
    let painted!: () => void;
    const paint = new Promise<void>((resolve) => (painted = resolve));
    if (paintAt !== null) clock.setTimeout(() => painted(), paintAt);
    const cancel = afterNextPaint(() => runs.push(clock.now), 250, paint, clock, () => shown);
    if (cancelled) cancel();
    clock.busy(task);
    await clock.idle(3000);
    expect(runs).toEqual(expected === null ? [] : [expected]);
  });
});
