// Decoded sounds kept per URL while a project is open.
import { withVersion } from '../model/assets';

// Every cache alive, so that a file replaced on disk is dropped from all of them.
const caches = new Set<DecodedSounds>();
// How many times the file behind each URL was replaced in this session.
const replaced = new Map<string, number>();

/**
 * The file behind `url` was replaced by another of the same name: every
 * cache drops what it decoded from it, and the next load asks for the new
 * bytes under a fresh URL (the engine may hold the old ones).
 */
export function forgetSound(url: string): void {
  replaced.set(url, (replaced.get(url) ?? 0) + 1);
  for (const c of caches) c.forget(url);
}

/** What identifies the sound behind `url` now: the URL with the count of its file's replacements. */
export function soundIdentity(url: string): string {
  return withVersion(url, replaced.get(url) ?? 0);
}

/** Decoded sounds by URL; a failed load is forgotten so that a later player tries again. */
export class DecodedSounds {
  private readonly byUrl = new Map<string, Promise<AudioBuffer>>();

  constructor(private readonly load: (url: string) => Promise<AudioBuffer>) {
    caches.add(this);
  }

  get(url: string): Promise<AudioBuffer> {
    let p = this.byUrl.get(url);
    if (!p) {
      p = this.load(soundIdentity(url));
      this.byUrl.set(url, p);
      p.catch(() => {
        if (this.byUrl.get(url) === p) this.byUrl.delete(url);
      });
    }
    return p;
  }

  /** Drops the sound decoded from `url`. */
  forget(url: string): void {
    this.byUrl.delete(url);
  }

  clear(): void {
    this.byUrl.clear();
  }

  get size(): number {
    return this.byUrl.size;
  }
}
