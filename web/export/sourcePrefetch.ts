// Frame sources asked for ahead of drawing. For a frame that enters the
// export's window, the same `get_video_frame` / `get_image_data` requests
// that the frame drawing will make are sent at once; when the drawing of
// that frame makes them, it gets the answers already under way. Requests
// that several frames in the window make alike (a still image) go out
// once. Anything else passes through to the back end unchanged.
import { clipsDrawnAt, layerRequest } from '../compositor/frameSources';
import { forwardOf, forwardingInvoke } from '../bridge/commands';
import type { CommandName, Invoke } from '../bridge/commands';
import type { Clip } from '../model/types';

export class PrefetchStopped extends Error {
  constructor() {
    super('The export was stopped');
    this.name = 'PrefetchStopped';
  }
}

/** The commands that fetch a layer's picture. */
export const FRAME_COMMANDS: ReadonlySet<CommandName> = new Set<CommandName>(['get_video_frame', 'get_image_data']);

interface Entry {
  answer: Promise<unknown>;
  /** Frames that will ask for it and have not yet. */
  frames: Set<number>;
}

/** The back-end requests that draw the layers of the frame at `time`. */
export function sourceRequests(clips: readonly Clip[], time: number, folder: string): Array<[CommandName, object]> {
  const out: Array<[CommandName, object]> = [];
  for (const clip of clipsDrawnAt(clips, time)) {
    const req = layerRequest(clip, time, folder);
    if (req.kind === 'image') out.push(['get_image_data', { path: req.path }]);
    else if (req.kind === 'video') out.push(['get_video_frame', { path: req.path, timeMs: req.timeMs }]);
  }
  return out;
}

function requestKey(command: string, args: object | undefined): string {
  const a = (args ?? {}) as Record<string, unknown>;
  return command + '\u0000' + JSON.stringify(Object.keys(a).sort().map((k) => [k, a[k]]));
}

export class SourcePrefetch {
  private readonly entries = new Map<string, Entry>();
  private stopped = false;
  private readonly stops: Array<(err: Error) => void> = [];

  constructor(
    private readonly invoke: Invoke,
    private readonly clips: readonly Clip[],
    private readonly folder: string,
    private readonly fps: number,
    /** Called with each request's time from sending to answer, in ms. */
    private readonly onAnswer: (ms: number) => void = () => {},
    private readonly now: () => number = () => performance.now(),
  ) {}

  /** Requests in flight or answered and not yet taken. */
  get size(): number {
    return this.entries.size;
  }

  /** Sends the requests of frame i (those not already under way for another frame). */
  prefetch(i: number): void {
    if (this.stopped) return;
    for (const [command, args] of sourceRequests(this.clips, i / this.fps, this.folder)) {
      const key = requestKey(command, args);
      let entry = this.entries.get(key);
      if (!entry) {
        const t0 = this.now();
        const answer = forwardOf(this.invoke)(command, args);
        answer.then(() => this.onAnswer(this.now() - t0), () => {});
        entry = { answer, frames: new Set() };
        this.entries.set(key, entry);
      }
      entry.frames.add(i);
    }
  }

  /**
   * The invoke that the drawing of frame i uses: a request sent ahead for
   * that frame is answered from there; after `stop` such requests fail at
   * once (the layer is left out, as for any failed request).
   */
  invokeFor(i: number): Invoke {
    return forwardingInvoke((command, args) => {
      const key = requestKey(command, args);
      const entry = this.entries.get(key);
      if (this.stopped && FRAME_COMMANDS.has(command)) {
        return Promise.reject(new PrefetchStopped());
      }
      if (!entry || !entry.frames.has(i)) return forwardOf(this.invoke)(command, args);
      entry.frames.delete(i);
      if (entry.frames.size === 0) this.entries.delete(key);
      return this.raceStop(entry.answer);
    });
  }

  /** Forgets what frame i did not take (its drawing is over). */
  release(i: number): void {
    for (const [key, entry] of this.entries) {
      if (entry.frames.delete(i) && entry.frames.size === 0) this.entries.delete(key);
    }
  }

  /** Drops every request; drawings waiting for one get a failure at once. */
  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.entries.clear();
    for (const reject of this.stops.splice(0)) reject(new PrefetchStopped());
  }

  private raceStop(answer: Promise<unknown>): Promise<unknown> {
    return new Promise((resolve, reject) => {
      this.stops.push(reject);
      const done = () => {
        const k = this.stops.indexOf(reject);
        if (k >= 0) this.stops.splice(k, 1);
      };
      answer.then(
        (v) => {
          done();
          resolve(v);
        },
        (e) => {
          done();
          reject(e);
        },
      );
    });
  }
}
