import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MAX_DEPTH, MAX_WORKERS, pipelineShape, runFramePipeline } from './framePipeline';
import type { FrameSteps } from './framePipeline';

// The steps take their time on the fake clock (see `beforeEach`).
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** How a run ended so far: undefined while it runs. */
function outcomeOf<T>(run: Promise<T>): { current?: { value: T } | { error: unknown } } {
  const o: { current?: { value: T } | { error: unknown } } = {};
  run.then(
    (value) => (o.current = { value }),
    (error: unknown) => (o.current = { error }),
  );
  return o;
}

/** Lets the fake clock run, from one timer to the next, until the run has ended. */
async function untilEnded(run: ReturnType<typeof outcomeOf>): Promise<void> {
  await vi.advanceTimersByTimeAsync(0);
  while (!run.current && vi.getTimerCount() > 0) {
    await vi.advanceTimersToNextTimerAsync();
    await vi.advanceTimersByTimeAsync(0);
  }
  expect(run.current).toBeDefined();
}

/** Lets the fake clock run until no step has anything left to wait for, and gives the run's outcome. */
async function toTheEnd<T>(run: Promise<T>): Promise<T> {
  const o = outcomeOf(run);
  await vi.runAllTimersAsync();
  if (!o.current) throw new Error('the run has not ended although no step has anything left to wait for');
  if ('error' in o.current) throw o.current.error;
  return o.current.value;
}

interface Options {
  /** Encode time of frame i in ms. */
  encodeMs?: (i: number) => number;
  drawMs?: number;
  sendMs?: number;
  failEncodeAt?: number;
  failSendAt?: number;
  /** Called when frame i's draw starts. */
  onDraw?: (i: number) => void;
}

/** Steps that log what happens and check the pipeline's promises as they go. */
function recordingSteps(depth: number, opts: Options = {}) {
  const log: string[] = [];
  const state = { prefetched: 0, sent: 0, drawing: false, sending: false, encoding: 0, maxEncoding: 0, maxInFlight: 0, drawnNotSent: 0, maxDrawnNotSent: 0 };
  const steps: FrameSteps<number[]> = {
    prefetch(i) {
      log.push(`prefetch ${i}`);
      expect(i).toBe(state.prefetched);
      state.prefetched++;
      state.maxInFlight = Math.max(state.maxInFlight, state.prefetched - state.sent);
    },
    async draw(i) {
      expect(state.drawing).toBe(false);
      expect(i).toBeLessThan(state.prefetched);
      state.drawing = true;
      log.push(`draw ${i}`);
      opts.onDraw?.(i);
      await sleep(opts.drawMs ?? 1);
      state.drawing = false;
      state.drawnNotSent++;
      state.maxDrawnNotSent = Math.max(state.maxDrawnNotSent, state.drawnNotSent);
      return [i];
    },
    async encode(i, pixels) {
      expect(pixels).toEqual([i]);
      state.encoding++;
      state.maxEncoding = Math.max(state.maxEncoding, state.encoding);
      await sleep(opts.encodeMs?.(i) ?? 1);
      state.encoding--;
      if (i === opts.failEncodeAt) throw new Error(`encode ${i} failed`);
      return `png ${i}`;
    },
    async send(i, url) {
      expect(state.sending).toBe(false);
      expect(url).toBe(`png ${i}`);
      state.sending = true;
      log.push(`send ${i}`);
      await sleep(opts.sendMs ?? 1);
      state.sending = false;
      if (i === opts.failSendAt) throw new Error(`send ${i} failed`);
    },
    sent(i) {
      log.push(`sent ${i}`);
      expect(i).toBe(state.sent);
      state.sent++;
      state.drawnNotSent--;
    },
  };
  return { steps, log, state, depth };
}

const only = (log: string[], what: string) => log.filter((l) => l.startsWith(what + ' ')).map((l) => Number(l.split(' ')[1]));
const range = (n: number) => Array.from({ length: n }, (_, i) => i);

describe('runFramePipeline', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([1, 2, 4, 8])('depth %s: every frame drawn and sent once, in order, within the window', async (depth) => {
    // Encodings finish out of order: later frames are quicker.
    const r = recordingSteps(depth, { encodeMs: (i) => ((i * 7) % 5) * 3 });
    await expect(toTheEnd(runFramePipeline(23, depth, r.steps))).resolves.toBe('done');
    expect(only(r.log, 'draw')).toEqual(range(23));
    expect(only(r.log, 'send')).toEqual(range(23));
    expect(only(r.log, 'sent')).toEqual(range(23));
    expect(r.state.maxInFlight).toBeLessThanOrEqual(depth);
    expect(r.state.maxDrawnNotSent).toBeLessThanOrEqual(depth);
    expect(r.state.maxEncoding).toBeLessThanOrEqual(depth);
  });

  it('depth 1 is one frame at a time: fetch, draw, send, next', async () => {
    const r = recordingSteps(1);
    await toTheEnd(runFramePipeline(3, 1, r.steps));
    expect(r.log).toEqual(['prefetch 0', 'draw 0', 'send 0', 'sent 0', 'prefetch 1', 'draw 1', 'send 1', 'sent 1', 'prefetch 2', 'draw 2', 'send 2', 'sent 2']);
  });

  it('a deep pipeline fetches ahead and encodes frames side by side', async () => {
    const r = recordingSteps(4, { encodeMs: () => 20, drawMs: 1 });
    await toTheEnd(runFramePipeline(12, 4, r.steps));
    expect(r.log.slice(0, 4)).toEqual(['prefetch 0', 'prefetch 1', 'prefetch 2', 'prefetch 3']);
    expect(r.state.maxEncoding).toBe(4);
  });

  it('no frames: done at once', async () => {
    const r = recordingSteps(4);
    await expect(toTheEnd(runFramePipeline(0, 4, r.steps))).resolves.toBe('done');
    expect(r.log).toEqual([]);
  });

  it.each([
    ['send', { failSendAt: 5 }, 'send 5 failed', 5],
    ['encoding', { failEncodeAt: 5 }, 'encode 5 failed', 4],
  ] as const)('a failed %s ends the run with its error; no later frame is sent', async (_, opts, message, lastSend) => {
    // encodings slower than draws and sends: some are still running when the run ends
    const r = recordingSteps(4, { encodeMs: () => 5, ...opts });
    const run = outcomeOf(runFramePipeline(20, 4, r.steps));
    await untilEnded(run);
    expect(run.current).toEqual({ error: new Error(message) });
    expect(only(r.log, 'send')).toEqual(range(lastSend + 1));
    expect(Math.max(...only(r.log, 'draw'))).toBeLessThan(5 + 4);
    // encodings were still running; once they have ended too, nothing more has happened
    const settled = r.log.length;
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    await vi.runAllTimersAsync();
    expect(r.log.length).toBe(settled);
  });

  it('an abort in a deep pipeline stops at once: no draw or send starts afterwards, the draw under way ends first', async () => {
    const ctrl = new AbortController();
    let abortedAt = -1;
    const r = recordingSteps(6, {
      encodeMs: () => 15,
      onDraw: (i) => {
        if (i === 9) {
          ctrl.abort();
          abortedAt = r.log.length;
        }
      },
    });
    const run = outcomeOf(runFramePipeline(100, 6, r.steps, ctrl.signal));
    await untilEnded(run);
    expect(run.current).toEqual({ value: 'stopped' });
    expect(r.state.drawing).toBe(false);
    expect(r.state.sending).toBe(false);
    const later = () => r.log.slice(abortedAt).filter((l) => /^(draw|send|prefetch) /.test(l));
    expect(later()).toEqual([]);
    // encodings were still running; once they have ended too, still nothing
    expect(vi.getTimerCount()).toBeGreaterThan(0);
    await vi.runAllTimersAsync();
    expect(later()).toEqual([]);
  });

  it('an abort while waiting for an encoding returns without waiting for it', async () => {
    const ctrl = new AbortController();
    const r = recordingSteps(3, { encodeMs: () => 10_000 });
    const run = outcomeOf(runFramePipeline(10, 3, r.steps, ctrl.signal));
    await vi.advanceTimersByTimeAsync(20);
    expect(only(r.log, 'draw')).toEqual([0, 1, 2]);
    ctrl.abort();
    // no time passes: the encodings are still 10 s from their end
    await vi.advanceTimersByTimeAsync(0);
    expect(run.current).toEqual({ value: 'stopped' });
    expect(only(r.log, 'send')).toEqual([]);
  });

  it('a stop flag is asked before each send even without a signal', async () => {
    let stop = false;
    const r = recordingSteps(4, { onDraw: (i) => { if (i === 6) stop = true; } });
    await expect(toTheEnd(runFramePipeline(30, 4, r.steps, undefined, () => stop))).resolves.toBe('stopped');
    const sendsAfter = r.log.slice(r.log.indexOf('draw 6') + 1).filter((l) => l.startsWith('send ') || l.startsWith('draw '));
    expect(sendsAfter).toEqual([]);
  });

  it.each([1, 4])('depth %s: no encoded frame is kept once it has been sent', async (depth) => {
    setFlagsFromString('--expose-gc');
    const collect = runInNewContext('gc') as () => void;
    const made: Array<WeakRef<object>> = [];
    const keptAfterSend: number[] = [];
    const steps: FrameSteps<number, object> = {
      prefetch() {},
      draw: async (i) => i,
      encode: async (i) => {
        const frame = { i, bytes: new Uint8Array(1024) };
        made[i] = new WeakRef(frame);
        return frame;
      },
      send: async (i) => {
        if (i < depth + 1) return;
        await new Promise((r) => setImmediate(r)); // a weak reference holds until its task ends
        collect();
        for (let k = 0; k < i; k++) if (made[k].deref()) keptAfterSend.push(k);
      },
      sent() {},
    };
    await expect(runFramePipeline(12, depth, steps)).resolves.toBe('done');
    expect(keptAfterSend).toEqual([]);
  });

  it('refuses a depth below 1', async () => {
    await expect(runFramePipeline(3, 0, recordingSteps(0).steps)).rejects.toThrow(RangeError);
  });
});

describe('pipelineShape', () => {
  it.each([
    [1, 1, 3],
    [2, 1, 3],
    [4, 2, 4],
    [8, 6, 8],
    [64, MAX_WORKERS, MAX_DEPTH],
    [Number.NaN, 1, 3],
  ])('%s cores: %s workers, depth %s', (cores, workers, depth) => {
    expect(pipelineShape(cores)).toEqual({ workers, depth });
  });
});
