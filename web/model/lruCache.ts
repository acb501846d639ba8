// A map bounded by the total weight of its entries (by default each weighs
// 1, so the limit is a count): reading or writing an entry makes it the
// newest, and the oldest entries go (handed to `evicted`) while the total is
// over the limit. The newest entry always stays, however much it weighs.

export class LruCache<K, V> {
  private readonly entries = new Map<K, { value: V; weight: number }>();
  private total = 0;

  constructor(
    readonly limit: number,
    private readonly evicted: (value: V, key: K) => void = () => {},
  ) {}

  get(key: K): V | undefined {
    const entry = this.entries.get(key);
    if (!entry) return undefined;
    this.entries.delete(key);
    this.entries.set(key, entry);
    return entry.value;
  }

  /** The entry's value without making it the newest. */
  peek(key: K): V | undefined {
    return this.entries.get(key)?.value;
  }

  set(key: K, value: V, weight = 1): void {
    const old = this.entries.get(key);
    this.remove(key);
    this.entries.set(key, { value, weight });
    this.total += weight;
    if (old !== undefined && old.value !== value) this.evicted(old.value, key);
    for (const [k, e] of this.entries) {
      if (this.total <= this.limit || k === key) break;
      if (e.weight === 0) continue;
      this.remove(k);
      this.evicted(e.value, k);
    }
  }

  /** Removes an entry without handing it to `evicted`. */
  delete(key: K): void {
    this.remove(key);
  }

  /** Removes every entry, each handed to `evicted`. */
  clear(): void {
    const all = [...this.entries];
    this.entries.clear();
    this.total = 0;
    for (const [k, e] of all) this.evicted(e.value, k);
  }

  get size(): number {
    return this.entries.size;
  }

  /** The total weight of the entries. */
  get weight(): number {
    return this.total;
  }

  keys(): K[] {
    return [...this.entries.keys()];
  }

  private remove(key: K): void {
    const entry = this.entries.get(key);
    if (!entry) return;
    this.entries.delete(key);
    this.total -= entry.weight;
  }
}
