// Decoded sounds kept per URL while a project is open, up to a total size:
// past it the sounds used longest ago are dropped (a player still holding
// one keeps it; a sound needed again is decoded again).
import { withVersion } from '../model/assets';
import { LruCache } from '../model/lruCache';

/** How many bytes of decoded samples a cache keeps: 256 MiB, some 11 minutes of 48 kHz stereo. */
export const DECODED_SOUND_BYTES = 256 * 1024 * 1024;

/** The bytes a decoded sound takes: 32-bit float samples per channel. */
export function decodedBytes(buffer: Pick<AudioBuffer, 'length' | 'numberOfChannels'>): number {
  return buffer.length * buffer.numberOfChannels * 4;
}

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

/**
 * Decoded sounds by URL, the most recently used first, at most `limitBytes`
 * of samples (a single larger sound is kept alone); a sound counts once it
 * is decoded. A failed load is forgotten so that a later player tries again.
 */
export class DecodedSounds {
  private readonly byUrl: LruCache<string, Promise<AudioBuffer>>;

  constructor(
    private readonly load: (url: string) => Promise<AudioBuffer>,
    limitBytes = DECODED_SOUND_BYTES,
  ) {
    this.byUrl = new LruCache(limitBytes);
    caches.add(this);
  }

  get(url: string): Promise<AudioBuffer> {
    const known = this.byUrl.get(url);
    if (known) return known;
    const p = this.load(soundIdentity(url));
    this.byUrl.set(url, p, 0);
    p.then(
      (buffer) => {
        if (this.byUrl.peek(url) === p) this.byUrl.set(url, p, decodedBytes(buffer));
      },
      () => {
        if (this.byUrl.peek(url) === p) this.byUrl.delete(url);
      },
    );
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

  /** The bytes of the decoded sounds kept. */
  get bytes(): number {
    return this.byUrl.weight;
  }
}
