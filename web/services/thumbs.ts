// The timeline's thumbnail walk: for each video clip window without
// thumbnails, its first and last source frame are asked for one after the
// other, and the pair is stored under the window's key. A key already being
// fetched is not asked for again, and a newer walk supersedes an older one
// (the older stops before its next request).

import { timelineThumbKey } from '../model/helpers';
import { thumbRequests } from '../model/timelineView';
import type { Clip, ThumbPair } from '../model/types';

export const THUMB_ERROR_LOG = 'Erro ao gerar thumb da timeline:';

export interface ThumbLoaderDeps {
  /** Asset URL of a thumbnail of `name` at `time` seconds, or null. */
  fetch: (name: string, time: number) => Promise<string | null>;
  /** Stores one pair (a functional update of the current map). */
  store: (key: string, pair: ThumbPair) => void;
  logError: (message: string, err: unknown) => void;
}

export class ThumbLoader {
  private generation = 0;
  private readonly pending = new Set<string>();

  constructor(private readonly deps: ThumbLoaderDeps) {}

  /** Starts a walk over `clips`; resolves when it is done or superseded. */
  async walk(clips: readonly Clip[], assetKinds: ReadonlyMap<string, string>, thumbs: Readonly<Record<string, ThumbPair>>): Promise<void> {
    const gen = ++this.generation;
    const requests = thumbRequests(clips, assetKinds, thumbs, this.pending);
    for (const req of requests) {
      if (gen !== this.generation) return;
      // A walk that started meanwhile may have taken this key.
      if (this.pending.has(req.key)) continue;
      this.pending.add(req.key);
      try {
        const start = await this.deps.fetch(req.name, req.times[0]);
        const end = await this.deps.fetch(req.name, req.times[1]);
        this.deps.store(req.key, { start: start ?? '', end: end ?? '' });
      } catch (err) {
        this.deps.logError(THUMB_ERROR_LOG, err);
      } finally {
        this.pending.delete(req.key);
      }
    }
  }

  /** Stops the current walk (the project closed). */
  stop(): void {
    this.generation++;
  }
}

/**
 * The stored thumbnails without those of the clips of media file `name`
 * (its file was replaced: they are fetched again); the same map when it
 * holds none of them.
 */
export function thumbsWithout(
  thumbs: Readonly<Record<string, ThumbPair>>,
  clips: readonly Clip[],
  name: string,
): Record<string, ThumbPair> {
  const keys = clips.filter((c) => c.name === name).map(timelineThumbKey).filter((k) => k in thumbs);
  if (keys.length === 0) return thumbs as Record<string, ThumbPair>;
  const out = { ...thumbs };
  for (const k of keys) delete out[k];
  return out;
}
