// A small pool of PNG encoder workers. Frames are handed to an idle worker
// (a new one is started while fewer than the pool's size run) or queued;
// pixel buffers are transferred, never copied, and come back with the
// encoded frame so that the caller can reuse them. `terminate` ends every
// worker at once and fails whatever was still waiting.

/** What the page sends a worker. `pixels` is transferred. */
export interface EncodeRequest {
  id: number;
  pixels: ArrayBuffer;
  width: number;
  height: number;
  /** The rows come bottom row first. */
  bottomUp: boolean;
}

/** What a worker answers: the data URL or the failure, and the pixel buffer back. */
export interface EncodeReply {
  id: number;
  url?: string;
  error?: string;
  pixels: ArrayBuffer;
}

/** The part of a Worker the pool uses (tests stand in for it). */
export interface EncoderWorker {
  postMessage(message: EncodeRequest, transfer: Transferable[]): void;
  terminate(): void;
  onmessage: ((e: MessageEvent<EncodeReply>) => void) | null;
  onerror: ((e: Event) => void) | null;
}

export interface EncodedFrame {
  /** The complete PNG data URL. */
  url: string;
  /** The frame's pixel buffer, given back for the next read-back. */
  pixels: Uint8Array<ArrayBuffer>;
}

export class EncoderPoolClosed extends Error {
  constructor() {
    super('The PNG encoders were stopped');
    this.name = 'EncoderPoolClosed';
  }
}

interface Job {
  request: EncodeRequest;
  resolve: (frame: EncodedFrame) => void;
  reject: (err: Error) => void;
}

interface Slot {
  worker: EncoderWorker;
  job: Job | null;
  /** It has answered a frame (so it did start). */
  answered: boolean;
}

export class EncoderPool {
  private readonly slots: Slot[] = [];
  private readonly queue: Job[] = [];
  private nextId = 1;
  private closed = false;

  constructor(
    readonly size: number,
    private readonly makeWorker: () => EncoderWorker,
  ) {
    if (!(size >= 1)) throw new RangeError(`An encoder pool needs at least one worker, not ${size}`);
  }

  /** Workers started and not ended. */
  get running(): number {
    return this.slots.length;
  }

  /**
   * Encodes W × H RGBA pixels to a PNG data URL in a worker. The pixels'
   * buffer is transferred: the array is unusable afterwards; the answer
   * carries the buffer back.
   */
  encode(pixels: Uint8Array<ArrayBuffer>, width: number, height: number, bottomUp = false): Promise<EncodedFrame> {
    if (this.closed) return Promise.reject(new EncoderPoolClosed());
    if (pixels.byteOffset !== 0 || pixels.byteLength !== pixels.buffer.byteLength) {
      // Only a whole buffer can be transferred.
      pixels = pixels.slice();
    }
    return new Promise<EncodedFrame>((resolve, reject) => {
      const job: Job = { request: { id: this.nextId++, pixels: pixels.buffer, width, height, bottomUp }, resolve, reject };
      const slot = this.slots.find((s) => s.job === null) ?? this.startWorker();
      if (slot) this.run(slot, job);
      else this.queue.push(job);
    });
  }

  /** Ends every worker now; frames not yet answered fail with `EncoderPoolClosed`. */
  terminate(): void {
    if (this.closed) return;
    this.closed = true;
    const pending = this.queue.splice(0);
    for (const slot of this.slots.splice(0)) {
      slot.worker.onmessage = null;
      slot.worker.onerror = null;
      slot.worker.terminate();
      if (slot.job) pending.push(slot.job);
    }
    for (const job of pending) job.reject(new EncoderPoolClosed());
  }

  private startWorker(): Slot | null {
    if (this.slots.length >= this.size) return null;
    const worker = this.makeWorker();
    const slot: Slot = { worker, job: null, answered: false };
    worker.onmessage = (e) => this.answered(slot, e.data);
    worker.onerror = (e) => this.crashed(slot, e);
    this.slots.push(slot);
    return slot;
  }

  private run(slot: Slot, job: Job): void {
    slot.job = job;
    try {
      slot.worker.postMessage(job.request, [job.request.pixels]);
    } catch (err) {
      slot.job = null;
      job.reject(err instanceof Error ? err : new Error(String(err)));
      this.next(slot);
    }
  }

  private answered(slot: Slot, reply: EncodeReply): void {
    const job = slot.job;
    if (!job || reply.id !== job.request.id) return;
    slot.job = null;
    slot.answered = true;
    if (reply.url !== undefined) job.resolve({ url: reply.url, pixels: new Uint8Array(reply.pixels) });
    else job.reject(new Error(`PNG encoding failed: ${reply.error ?? 'no answer'}`));
    this.next(slot);
  }

  /**
   * A worker that failed outside a frame's answer is ended and its frame
   * fails. One that had worked before is replaced for the queued frames; one
   * that never answered did not load, and neither would another: every
   * waiting frame fails.
   */
  private crashed(slot: Slot, e: Event): void {
    const message = (e as ErrorEvent).message || 'the encoder worker failed';
    const i = this.slots.indexOf(slot);
    if (i >= 0) this.slots.splice(i, 1);
    slot.worker.onmessage = null;
    slot.worker.onerror = null;
    slot.worker.terminate();
    const failed = slot.job ? [slot.job] : [];
    slot.job = null;
    if (!slot.answered) failed.push(...this.queue.splice(0));
    for (const job of failed) job.reject(new Error(`PNG encoding failed: ${message}`));
    const replacement = this.queue.length ? this.startWorker() : null;
    if (replacement) this.next(replacement);
  }

  private next(slot: Slot): void {
    const job = this.queue.shift();
    if (job) this.run(slot, job);
  }
}

/** Number of logical processors of the machine (at least 1). */
export function machineCores(): number {
  const n = typeof navigator !== 'undefined' ? navigator.hardwareConcurrency : 0;
  return Number.isFinite(n) && n >= 1 ? Math.floor(n) : 1;
}
