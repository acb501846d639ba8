// The export's frame pipeline: up to `depth` frames in flight at once.
// Frame sources are requested as soon as a frame enters the window; frames
// are drawn and read back strictly in order, one at a time (they share one
// scene); their encoding runs in parallel; they are sent strictly in order,
// one at a time, each after the previous one has been answered. A frame
// enters the window only when the frame `depth` places before it has been
// sent, so at most `depth` frames of pixels and of sources exist at once.

export interface FrameSteps<P, E = string> {
  /** Starts fetching what frame i needs. Called once per frame, in order, before `draw` (i). */
  prefetch(i: number): void;
  /** Draws frame i and reads its pixels back. Calls never overlap. */
  draw(i: number): Promise<P>;
  /** Encodes frame i's pixels; several run at once. */
  encode(i: number, pixels: P): Promise<E>;
  /** Sends encoded frame i. Calls never overlap and come in frame order. */
  send(i: number, encoded: E): Promise<void>;
  /** Frame i has been sent. */
  sent(i: number): void;
}

export type PipelineOutcome = 'done' | 'stopped';

export interface PipelineShape {
  /** Frames in flight at most. */
  depth: number;
  /** PNG encoder workers. */
  workers: number;
}

export const MAX_DEPTH = 10;
export const MAX_WORKERS = 8;

/**
 * Depth and encoder workers for a machine of `cores` logical processors.
 * Two cores are left to the page's own thread and to the back end (which
 * decodes the frame sources); the depth covers the frames being encoded
 * plus the one being drawn and the one being sent.
 */
export function pipelineShape(cores: number): PipelineShape {
  const n = Number.isFinite(cores) && cores >= 1 ? Math.floor(cores) : 1;
  const workers = Math.min(MAX_WORKERS, Math.max(1, n - 2));
  return { depth: Math.min(MAX_DEPTH, workers + 2), workers };
}

/** Resolves waiters whenever something in the pipeline changed. */
class Changes {
  private waiters: Array<() => void> = [];
  wait(): Promise<void> {
    return new Promise((resolve) => this.waiters.push(resolve));
  }
  notify(): void {
    const w = this.waiters;
    this.waiters = [];
    for (const resolve of w) resolve();
  }
}

/**
 * Runs frames 0 … count − 1 through the steps. Resolves "stopped" when the
 * signal aborts (no frame is drawn or sent after that), "done" when all are
 * sent; rejects with the first failure of a step, after which nothing new
 * is started either. It returns only once the draw and the send under way
 * (if any) have ended, so that nothing of this export still touches the
 * scene or the back end afterwards; encodings still running are left to
 * the caller to stop.
 */
export async function runFramePipeline<P, E = string>(
  count: number,
  depth: number,
  steps: FrameSteps<P, E>,
  signal?: AbortSignal,
  /** Also asked before each draw and send; the signal wakes the waits. */
  shouldStop: () => boolean = () => false,
): Promise<PipelineOutcome> {
  if (!(depth >= 1)) throw new RangeError(`Pipeline depth must be at least 1, not ${depth}`);
  const changes = new Changes();
  // Frames drawn and not yet taken by the sender; a frame's entry goes when
  // it is taken, so that no encoded frame outlives its send.
  const encoded = new Map<number, Promise<E>>();
  let sentCount = 0;
  let prefetched = 0;
  let failure: { error: unknown } | null = null;
  const stopped = () => (signal?.aborted ?? false) || shouldStop();
  const halted = () => failure !== null || stopped();
  const onAbort = () => changes.notify();
  signal?.addEventListener('abort', onAbort);

  const fail = (error: unknown) => {
    if (!stopped()) failure ??= { error };
    changes.notify();
  };

  const fillWindow = () => {
    const end = Math.min(count, sentCount + depth);
    while (prefetched < end && !halted()) steps.prefetch(prefetched++);
  };

  const produce = async () => {
    try {
      for (let i = 0; i < count; i++) {
        while (i >= sentCount + depth && !halted()) await changes.wait();
        if (halted()) return;
        fillWindow();
        const pixels = await steps.draw(i);
        if (halted()) return;
        const job = steps.encode(i, pixels);
        job.catch(() => {}); // a failure is taken up by the sender, in order
        encoded.set(i, job);
        changes.notify();
      }
    } catch (err) {
      fail(err);
    }
  };

  const deliver = async () => {
    try {
      for (let i = 0; i < count; i++) {
        while (!encoded.has(i) && !halted()) await changes.wait();
        if (halted()) return;
        const job = encoded.get(i) as Promise<E>;
        encoded.delete(i);
        // Wait for the encoding, but wake up at once on a stop.
        let url: E | null = null;
        while (url === null && !halted()) {
          url = await Promise.race([job, changes.wait().then(() => null)]);
        }
        if (halted() || url === null) return;
        await steps.send(i, url);
        if (halted()) return;
        sentCount++;
        steps.sent(i);
        changes.notify();
      }
    } catch (err) {
      fail(err);
    }
  };

  try {
    await Promise.all([produce(), deliver()]);
  } finally {
    signal?.removeEventListener('abort', onAbort);
  }
  if (failure) throw (failure as { error: unknown }).error;
  return stopped() ? 'stopped' : 'done';
}
