// Decoded sounds kept per URL while a project is open.

/** Decoded sounds by URL; a failed load is forgotten so that a later player tries again. */
export class DecodedSounds {
  private readonly byUrl = new Map<string, Promise<AudioBuffer>>();

  constructor(private readonly load: (url: string) => Promise<AudioBuffer>) {}

  get(url: string): Promise<AudioBuffer> {
    let p = this.byUrl.get(url);
    if (!p) {
      p = this.load(url);
      this.byUrl.set(url, p);
      p.catch(() => {
        if (this.byUrl.get(url) === p) this.byUrl.delete(url);
      });
    }
    return p;
  }

  clear(): void {
    this.byUrl.clear();
  }

  get size(): number {
    return this.byUrl.size;
  }
}
