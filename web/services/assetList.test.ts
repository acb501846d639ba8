import { describe, expect, it } from 'vitest';
import { loadAssetList } from './assetList';
import type { Asset } from '../model/project';

function deps(current: { path: string | null }, answer: () => Promise<string[]>, held: Asset[] = []) {
  const set: Asset[][] = [];
  const errors: unknown[][] = [];
  const asked: string[] = [];
  return {
    set,
    errors,
    asked,
    deps: {
      list: (p: string) => {
        asked.push(p);
        return answer();
      },
      currentPath: () => current.path,
      currentAssets: () => held,
      setAssets: (a: Asset[]) => set.push(a),
      logError: (...a: unknown[]) => errors.push(a),
    },
  };
}

describe('loadAssetList', () => {
  it('sets the media list of the open project', async () => {
    const d = deps({ path: '/ws/P' }, async () => ['a.mp4', 'b.wav']);
    expect(await loadAssetList('/ws/P', d.deps)).toBe(true);
    expect(d.set).toEqual([
      [
        { name: 'a.mp4', path: '/ws/P/videos/a.mp4', duration: 10, type: 'video', thumbnailUrl: '' },
        { name: 'b.wav', path: '/ws/P/videos/b.wav', duration: 10, type: 'audio', thumbnailUrl: '' },
      ],
    ]);
  });

  // Setting an equal list would save the project again for nothing.
  it.each([
    ['the same entries', ['a.mp4'], ['a.mp4'], 0],
    ['no media, as before', [], [], 0],
    ['a new file', ['a.mp4'], [], 1],
    ['a file gone', [], ['a.mp4'], 1],
    ['the entry probed since', ['a.mp4'], [{ duration: 4 }], 1],
  ])('leaves the list alone only when the listing gives what it holds: %s', async (_label, names, heldNames, sets) => {
    const entry = (over: Partial<Asset> | string): Asset => ({
      name: 'a.mp4', path: '/ws/P/videos/a.mp4', duration: 10, type: 'video', thumbnailUrl: '',
      ...(typeof over === 'string' ? { name: over } : over),
    });
    const d = deps({ path: '/ws/P' }, async () => names as string[], (heldNames as (Partial<Asset> | string)[]).map(entry));
    expect(await loadAssetList('/ws/P', d.deps)).toBe(true);
    expect(d.set).toHaveLength(sets as number);
  });

  it.each([
    ['no project', null, '/ws/P'],
    ['another project open when asked (a download that ended after the switch)', '/ws/A', '/ws/B'],
  ])('does nothing with %s', async (_label, asked, current) => {
    const d = deps({ path: current }, async () => ['a.mp4']);
    expect(await loadAssetList(asked, d.deps)).toBe(false);
    expect(d.asked).toEqual([]);
    expect(d.set).toEqual([]);
  });

  it('drops an answer that comes after another project was opened', async () => {
    const current = { path: '/ws/A' as string | null };
    let answer!: (names: string[]) => void;
    const d = deps(current, () => new Promise((r) => (answer = r)));
    const run = loadAssetList('/ws/A', d.deps);
    current.path = '/ws/B';
    answer(['a.mp4']);
    expect(await run).toBe(false);
    expect(d.set).toEqual([]);
  });

  it('logs a failed listing and leaves the list alone', async () => {
    const d = deps({ path: '/ws/P' }, () => Promise.reject('Permission denied (os error 13)'));
    expect(await loadAssetList('/ws/P', d.deps)).toBe(false);
    expect(d.errors).toEqual([['Failed to load assets:', 'Permission denied (os error 13)']]);
    expect(d.set).toEqual([]);
  });
});
