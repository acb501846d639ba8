// A map that holds at most `limit` entries: reading or writing an entry makes
// it the newest, and the oldest entries go (handed to `evicted`) once there
// are more than the limit.

export class LruCache<K, V> {
  private readonly entries = new Map<K, V>();

  constructor(
    readonly limit: number,
    private readonly evicted: (value: V, key: K) => void = () => {},
  ) {}

  get(key: K): V | undefined {
    if (!this.entries.has(key)) return undefined;
    const value = this.entries.get(key) as V;
    this.entries.delete(key);
    this.entries.set(key, value);
    return value;
  }

  set(key: K, value: V): void {
    const old = this.entries.get(key);
    this.entries.delete(key);
    this.entries.set(key, value);
    if (old !== undefined && old !== value) this.evicted(old, key);
    for (const [k, v] of this.entries) {
      if (this.entries.size <= this.limit) break;
      this.entries.delete(k);
      this.evicted(v, k);
    }
  }

  /** Removes an entry without handing it to `evicted`. */
  delete(key: K): void {
    this.entries.delete(key);
  }

  /** Removes every entry, each handed to `evicted`. */
  clear(): void {
    const all = [...this.entries];
    this.entries.clear();
    for (const [k, v] of all) this.evicted(v, k);
  }

  get size(): number {
    return this.entries.size;
  }

  keys(): K[] {
    return [...this.entries.keys()];
  }
}
