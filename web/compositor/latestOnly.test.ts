import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LatestOnly, PaintGate } from './latestOnly';

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
}

describe('LatestOnly', () => {
  it('runs one job at a time and, after it, only the newest request made meanwhile', async () => {
    const started: number[] = [];
    const gates: ReturnType<typeof deferred>[] = [];
    const runner = new LatestOnly<number>(async (t) => {
      started.push(t);
      const g = deferred();
      gates.push(g);
      await g.promise;
    });
    const done: number[] = [];
    const p1 = runner.request(1).then(() => done.push(1));
    const p2 = runner.request(2).then(() => done.push(2));
    const p3 = runner.request(3).then(() => done.push(3));
    const p4 = runner.request(4).then(() => done.push(4));
    expect(started).toEqual([1]);
    gates[0].resolve();
    await p1;
    await Promise.resolve();
    expect(started).toEqual([1, 4]); // 2 and 3 were folded into 4
    expect(done).toEqual([1]);
    gates[1].resolve();
    await Promise.all([p2, p3, p4]);
    expect(done).toEqual([1, 2, 3, 4]);
    expect(runner.busy).toBe(false);
  });

  it('idle waits for the running job and what follows it', async () => {
    const g = deferred();
    const runner = new LatestOnly<number>(() => g.promise);
    void runner.request(1);
    let idle = false;
    const p = runner.idle().then(() => (idle = true));
    await Promise.resolve();
    expect(idle).toBe(false);
    g.resolve();
    await p;
    expect(idle).toBe(true);
  });

  it('a failing job does not stop the next', async () => {
    const seen: number[] = [];
    const runner = new LatestOnly<number>(async (t) => {
      seen.push(t);
      if (t === 1) throw new Error('x');
    });
    await runner.request(1);
    await runner.request(2);
    expect(seen).toEqual([1, 2]);
  });

  it('a dropped request is never run, and its callers are released', async () => {
    const g = deferred();
    const seen: number[] = [];
    const runner = new LatestOnly<number>(async (t) => {
      seen.push(t);
      if (t === 1) await g.promise;
    });
    void runner.request(1);
    const p2 = runner.request(2);
    runner.dropPending();
    await p2;
    g.resolve();
    await runner.idle();
    expect(seen).toEqual([1]);
  });
});

describe('PaintGate', () => {
  // Animation frames run by hand; the task queued from a frame runs on the next timer tick.
  let frames: (() => void)[];
  const runFrame = async () => {
    const due = frames;
    frames = [];
    due.forEach((f) => f());
    await vi.advanceTimersByTimeAsync(1);
  };
  let gate: PaintGate;
  const passedAfter = (maxFrames?: number, maxMs?: number) => {
    const seen = { passed: false };
    void gate.passed(maxFrames, maxMs).then(() => (seen.passed = true));
    return seen;
  };
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    frames = [];
    gate = new PaintGate((cb) => frames.push(cb));
  });
  afterEach(() => vi.useRealTimers());

  it('is open while nothing waits to be painted', async () => {
    const seen = passedAfter();
    await Promise.resolve();
    expect(seen.passed).toBe(true);
  });

  it('opens once the frame after a change has been shown (the next frame has begun), not before', async () => {
    gate.changed();
    const seen = passedAfter();
    await vi.advanceTimersByTimeAsync(50);
    expect(seen.passed).toBe(false); // no frame yet
    await runFrame();
    expect(seen.passed).toBe(false); // painted, not yet shown
    await runFrame();
    expect(seen.passed).toBe(true);
    expect(gate.clear).toBe(true);
  });

  it('a change made after the painting frame began waits for the frames after it', async () => {
    gate.changed();
    const seen = passedAfter();
    await runFrame();
    gate.changed();
    await runFrame();
    expect(seen.passed).toBe(false);
    await runFrame();
    await runFrame();
    expect(seen.passed).toBe(true);
  });

  it('waits no longer than asked when no frame comes', async () => {
    gate.changed();
    const seen = passedAfter(3, 100);
    await vi.advanceTimersByTimeAsync(99);
    expect(seen.passed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(seen.passed).toBe(true);
    expect(gate.clear).toBe(false);
  });

  it('a wait ended by the frames leaves no timer behind', async () => {
    gate.changed();
    const seen = passedAfter(3, 100);
    await runFrame();
    await runFrame();
    expect(seen.passed).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('waits at most three rounds while changes go on in every frame', async () => {
    gate.changed();
    const seen = passedAfter();
    for (let i = 0; i < 3; i++) {
      expect(seen.passed).toBe(false);
      await runFrame();
      gate.changed(); // a change after each painting frame's callbacks
      await runFrame();
    }
    expect(seen.passed).toBe(true);
    expect(gate.clear).toBe(false);
  });
});
