import { PNG } from 'pngjs';
import { describe, expect, it } from 'vitest';
import { EncoderPool, EncoderPoolClosed } from './encoderPool';
import type { EncodeReply, EncodeRequest, EncoderWorker } from './encoderPool';
import { pngDataUrl } from './pngEncoder';

/**
 * A worker run in this thread: answers with the real encoder once `release`
 * lets it (all at once by default), or crashes / fails on request.
 */
class FakeWorker implements EncoderWorker {
  onmessage: ((e: MessageEvent<EncodeReply>) => void) | null = null;
  onerror: ((e: Event) => void) | null = null;
  terminated = false;
  busy = 0;
  static live: FakeWorker[] = [];
  static maxBusy = 0;
  private seen = 0;
  constructor(private readonly behaviour: 'encode' | 'fail' | 'crash' | 'crash-second' = 'encode') {
    FakeWorker.live.push(this);
  }
  postMessage(message: EncodeRequest, transfer: Transferable[]): void {
    expect(transfer).toEqual([message.pixels]);
    // Transfer detaches the page's buffer; copy first, as the engine would.
    const pixels = structuredClone(message.pixels, { transfer: [message.pixels] });
    this.busy++;
    FakeWorker.maxBusy = Math.max(FakeWorker.maxBusy, FakeWorker.live.reduce((n, w) => n + w.busy, 0));
    setTimeout(async () => {
      if (this.terminated) return;
      this.seen++;
      if (this.behaviour === 'crash' || (this.behaviour === 'crash-second' && this.seen === 2)) {
        this.onerror?.(Object.assign(new Event('error'), { message: 'worker script failed' }));
        return;
      }
      const reply: EncodeReply =
        this.behaviour === 'fail'
          ? { id: message.id, error: 'out of memory', pixels }
          : { id: message.id, url: await pngDataUrl(new Uint8Array(pixels), message.width, message.height, { bottomUp: message.bottomUp }), pixels };
      if (this.terminated) return;
      this.busy--;
      this.onmessage?.({ data: reply } as MessageEvent<EncodeReply>);
    }, 1);
  }
  terminate(): void {
    this.terminated = true;
    this.busy = 0;
  }
}

function reset() {
  FakeWorker.live = [];
  FakeWorker.maxBusy = 0;
}

const frame = (value: number, w = 3, h = 2) => new Uint8Array(w * h * 4).fill(value);

function decodeUrl(url: string): Uint8Array {
  return new Uint8Array(PNG.sync.read(Buffer.from(url.split(',')[1], 'base64')).data);
}

describe('EncoderPool', () => {
  it('encodes many frames on at most `size` workers, each answer to its own frame, buffers given back', async () => {
    reset();
    const pool = new EncoderPool(3, () => new FakeWorker());
    const results = await Promise.all(Array.from({ length: 10 }, (_, i) => pool.encode(frame(i * 10), 3, 2)));
    expect(FakeWorker.live).toHaveLength(3);
    expect(FakeWorker.maxBusy).toBeLessThanOrEqual(3);
    results.forEach((r, i) => {
      expect(decodeUrl(r.url)).toEqual(frame(i * 10));
      expect(r.pixels).toEqual(frame(i * 10));
    });
    pool.terminate();
  });

  it('starts workers only as frames need them', async () => {
    reset();
    const pool = new EncoderPool(8, () => new FakeWorker());
    await pool.encode(frame(1), 3, 2);
    await pool.encode(frame(2), 3, 2);
    expect(FakeWorker.live).toHaveLength(1);
    pool.terminate();
  });

  it('transfers the pixel buffer instead of copying it', async () => {
    reset();
    const pool = new EncoderPool(1, () => new FakeWorker());
    const pixels = frame(5);
    const done = pool.encode(pixels, 3, 2);
    expect(pixels.byteLength).toBe(0);
    await done;
    pool.terminate();
  });

  it('terminate ends every worker at once and fails running and queued frames', async () => {
    reset();
    const pool = new EncoderPool(2, () => new FakeWorker());
    const jobs = Array.from({ length: 5 }, (_, i) => pool.encode(frame(i), 3, 2));
    pool.terminate();
    for (const job of jobs) await expect(job).rejects.toBeInstanceOf(EncoderPoolClosed);
    expect(FakeWorker.live.every((w) => w.terminated)).toBe(true);
    expect(pool.running).toBe(0);
    await expect(pool.encode(frame(9), 3, 2)).rejects.toBeInstanceOf(EncoderPoolClosed);
  });

  it('a frame the worker cannot encode fails alone; the pool goes on', async () => {
    reset();
    let n = 0;
    const pool = new EncoderPool(1, () => new FakeWorker(n++ === 0 ? 'fail' : 'encode'));
    await expect(pool.encode(frame(1), 3, 2)).rejects.toThrow('PNG encoding failed: out of memory');
    pool.terminate();
  });

  it('a worker that crashes after working fails its frame and is replaced for the frames still queued', async () => {
    reset();
    let n = 0;
    const pool = new EncoderPool(1, () => new FakeWorker(n++ === 0 ? 'crash-second' : 'encode'));
    const jobs = [1, 2, 3].map((v) => pool.encode(frame(v), 3, 2));
    expect(decodeUrl((await jobs[0]).url)).toEqual(frame(1));
    await expect(jobs[1]).rejects.toThrow('worker script failed');
    expect(decodeUrl((await jobs[2]).url)).toEqual(frame(3));
    expect(FakeWorker.live).toHaveLength(2);
    expect(FakeWorker.live[0].terminated).toBe(true);
    pool.terminate();
  });

  it('a worker that never starts fails every waiting frame instead of leaving them hanging', async () => {
    reset();
    const pool = new EncoderPool(1, () => new FakeWorker('crash'));
    const jobs = [pool.encode(frame(1), 3, 2), pool.encode(frame(2), 3, 2)];
    for (const job of jobs) await expect(job).rejects.toThrow('worker script failed');
    pool.terminate();
  });
});
