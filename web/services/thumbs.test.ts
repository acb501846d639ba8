import { describe, expect, it, vi } from 'vitest';
import { THUMB_ERROR_LOG, ThumbLoader, thumbsWithout } from './thumbs';
import type { Clip, ThumbPair } from '../model/types';

function clip(id: string, beginmoment = 0, duration = 4): Clip {
  return { id, name: 'v.mp4', type: 'video', start: 0, duration, originalduration: duration, maxduration: 10, beginmoment, color: 'bg-blue-600', trackId: 0 };
}
const kinds = new Map([['v.mp4', 'video']]);

function setup(fetchImpl?: (name: string, t: number) => Promise<string | null>) {
  const thumbs: Record<string, ThumbPair> = {};
  const calls: string[] = [];
  const logError = vi.fn();
  const loader = new ThumbLoader({
    fetch: (name, t) => {
      calls.push(`${name}@${t}`);
      return fetchImpl ? fetchImpl(name, t) : Promise.resolve(`url:${t}`);
    },
    store: (key, pair) => {
      thumbs[key] = pair;
    },
    logError,
  });
  return { thumbs, calls, loader, logError };
}

describe('thumbnail walk', () => {
  it('fetches the first and last frame of each window one after the other', async () => {
    const { thumbs, calls, loader } = setup();
    await loader.walk([clip('a', 1, 3)], kinds, {});
    expect(calls).toEqual(['v.mp4@1', 'v.mp4@4']);
    expect(thumbs).toEqual({ 'a-1-3': { start: 'url:1', end: 'url:4' } });
  });

  it('stores an empty text for a missing thumbnail and logs failures, going on', async () => {
    const { thumbs, loader, logError } = setup((_, t) => (t === 0 ? Promise.resolve(null) : t === 7 ? Promise.reject('boom') : Promise.resolve('u')));
    await loader.walk([clip('a', 0, 4), clip('b', 7, 1), clip('c', 2, 2)], kinds, {});
    expect(thumbs['a-0-4']).toEqual({ start: '', end: 'u' });
    expect(thumbs['b-7-1']).toBeUndefined();
    expect(thumbs['c-2-2']).toEqual({ start: 'u', end: 'u' });
    expect(logError).toHaveBeenCalledWith(THUMB_ERROR_LOG, 'boom');
  });

  it('does not ask again for a key being fetched, and a newer walk supersedes an older one', async () => {
    const resolvers: (() => void)[] = [];
    const { calls, loader } = setup(() => new Promise((r) => resolvers.push(() => r('u'))));
    const first = loader.walk([clip('a'), clip('b')], kinds, {});
    const second = loader.walk([clip('a'), clip('b')], kinds, {});
    // the second walk skips a (in flight) and fetches b
    await Promise.resolve();
    expect(calls).toEqual(['v.mp4@0', 'v.mp4@0']);
    while (resolvers.length) {
      resolvers.shift()!();
      await new Promise((r) => setTimeout(r, 0));
    }
    await Promise.all([first, second]);
    // a once and b once: the first walk stopped before b
    expect(calls).toHaveLength(4);
  });
});

describe('thumbsWithout', () => {
  const other = { ...clip('b'), name: 'w.mp4' };
  const thumbs = { 'a-0-4': { start: 's', end: 'e' }, 'b-0-4': { start: 's2', end: 'e2' } };
  it('drops the windows of the replaced file\'s clips only', () => {
    expect(thumbsWithout(thumbs, [clip('a'), other], 'v.mp4')).toEqual({ 'b-0-4': { start: 's2', end: 'e2' } });
  });

  it('answers the same map when nothing goes', () => {
    expect(thumbsWithout(thumbs, [clip('a')], 'zz.mp4')).toBe(thumbs);
  });
});
