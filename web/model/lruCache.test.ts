import { describe, expect, it } from 'vitest';
import { LruCache } from './lruCache';

type Step = [op: 'set' | 'get', key: string, weight?: number];

function filled(limit: number, steps: Step[]) {
  const gone: string[] = [];
  const cache = new LruCache<string, string>(limit, (v) => gone.push(v));
  for (const [op, key, weight] of steps) {
    if (op === 'set') cache.set(key, key.toUpperCase(), weight);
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
    { name: 'weights add up to the limit', limit: 10, steps: [['set', 'a', 4], ['set', 'b', 6]], keys: ['a', 'b'], gone: [], weight: 10 },
    { name: 'the oldest go until the weight is under the limit', limit: 10, steps: [['set', 'a', 4], ['set', 'b', 3], ['set', 'c', 2], ['set', 'd', 6]], keys: ['c', 'd'], gone: ['A', 'B'], weight: 8 },
    { name: 'an entry heavier than the limit stays alone', limit: 10, steps: [['set', 'a', 4], ['set', 'b', 30]], keys: ['b'], gone: ['A'], weight: 30 },
    { name: 'weightless entries stay', limit: 10, steps: [['set', 'a', 0], ['set', 'b', 6], ['set', 'c', 6]], keys: ['a', 'c'], gone: ['B'], weight: 6 },
    { name: 'a new weight replaces the old one', limit: 10, steps: [['set', 'a', 0], ['set', 'b', 6], ['set', 'a', 5]], keys: ['a'], gone: ['B'], weight: 5 },
  ] as { name: string; limit: number; steps: Step[]; keys: string[]; gone: string[]; weight?: number }[])(
    '$name',
    ({ limit, steps, keys, gone, weight }) => {
      const r = filled(limit, steps);
      expect(r.cache.keys()).toEqual(keys);
      expect(r.gone).toEqual(gone);
      expect(r.cache.weight).toBe(weight ?? keys.length);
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
