import { describe, expect, it } from 'vitest';
import { LruCache } from './lruCache';

function filled(limit: number, steps: [op: 'set' | 'get', key: string][]) {
  const gone: string[] = [];
  const cache = new LruCache<string, string>(limit, (v) => gone.push(v));
  for (const [op, key] of steps) {
    if (op === 'set') cache.set(key, key.toUpperCase());
    else cache.get(key);
  }
  return { cache, gone };
}

describe('LruCache', () => {
  it.each([
    { name: 'keeps up to the limit', limit: 3, steps: [['set', 'a'], ['set', 'b'], ['set', 'c']], keys: ['a', 'b', 'c'], gone: [] },
    { name: 'drops the oldest past the limit', limit: 2, steps: [['set', 'a'], ['set', 'b'], ['set', 'c']], keys: ['b', 'c'], gone: ['A'] },
    { name: 'a read makes an entry the newest', limit: 2, steps: [['set', 'a'], ['set', 'b'], ['get', 'a'], ['set', 'c']], keys: ['a', 'c'], gone: ['B'] },
    { name: 'many writes stay bounded', limit: 2, steps: 'abcdef'.split('').map((k) => ['set', k]), keys: ['e', 'f'], gone: ['A', 'B', 'C', 'D'] },
  ] as { name: string; limit: number; steps: ['set' | 'get', string][]; keys: string[]; gone: string[] }[])(
    '$name',
    ({ limit, steps, keys, gone }) => {
      const r = filled(limit, steps);
      expect(r.cache.keys()).toEqual(keys);
      expect(r.gone).toEqual(gone);
    },
  );

  it('hands a replaced value and every value on clear to the release', () => {
    const r = filled(4, [['set', 'a'], ['set', 'b']]);
    r.cache.set('a', 'other');
    expect(r.gone).toEqual(['A']);
    r.cache.clear();
    expect(r.gone).toEqual(['A', 'B', 'other']);
    expect(r.cache.size).toBe(0);
  });

  it('delete removes without releasing', () => {
    const r = filled(4, [['set', 'a']]);
    r.cache.delete('a');
    expect(r.cache.size).toBe(0);
    expect(r.gone).toEqual([]);
  });
});
