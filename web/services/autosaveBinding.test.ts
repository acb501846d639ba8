import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutoSaver } from './autosave';
import type { Clip } from '../model/types';
import { bindAutoSave } from './autosaveBinding';
import { commit, editorStore, initialEditorState, retimeSelection, setSession } from '../editor/store';

const clip = (id: string, start: number, over: Partial<Clip> = {}): Clip => ({
  id,
  name: 'a.mp4',
  type: 'video',
  start,
  duration: 2,
  originalduration: 2,
  maxduration: 10,
  beginmoment: 0,
  color: 'bg-blue-600',
  trackId: 0,
  ...over,
});

let saves: string[];
let unbind: () => void;

beforeEach(async () => {
  vi.useFakeTimers();
  saves = [];
  editorStore.setState(
    {
      ...initialEditorState(),
      showProjectManager: false,
      isProjectLoaded: true,
      currentProjectPath: '/ws/P',
      // 's' already fits its speed keys.
      clips: retimeSelection([clip('a', 0), clip('s', 5, { keyframes: { speed: [{ id: 'k', time: 0, value: 0.5 }] } })], ['s']),
      tracks: [{ id: 0, type: 'video' }],
    },
    true,
  );
  const saver = new AutoSaver({
    save: async (_path, data) => {
      saves.push(data);
    },
    now: () => 1,
    logError: () => {},
  });
  unbind = bindAutoSave(saver);
  // The trigger of the start has passed.
  await vi.advanceTimersByTimeAsync(600);
  saves = [];
});

afterEach(() => {
  try {
    unbind();
  } finally {
    vi.useRealTimers();
  }
});

describe('auto-save fed by the store', () => {
  it.each([
    ['selecting a clip without speed keys', () => setSession({ selectedClipIds: ['a'] })],
    ['selecting a clip whose re-timing changes nothing', () => setSession({ selectedClipIds: ['s'] })],
    ['an edit that changes nothing', () => commit((d) => ({ clips: d.clips }))],
    ['a change of the tracks alone', () => commit((d) => ({ tracks: [...d.tracks, { id: 1, type: 'audio' }] }))],
    ['a zoom change', () => setSession({ timelineZoom: 40 })],
  ])('writes no snapshot for %s', async (_n, act) => {
    act();
    await vi.advanceTimersByTimeAsync(1000);
    expect(saves).toEqual([]);
  });

  it('writes one snapshot 500 ms after a burst of moves, with the tracks matched to the clips', async () => {
    for (let i = 1; i <= 5; i++) {
      commit((d) => ({ clips: d.clips.map((c) => (c.id === 'a' ? { ...c, start: i / 10, trackId: 2 } : c)) }));
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(saves).toEqual([]);
    await vi.advanceTimersByTimeAsync(400);
    expect(saves).toHaveLength(1);
    const doc = JSON.parse(saves[0]);
    expect(doc.clips[0].start).toBe(0.5);
    expect(doc.tracks).toEqual([{ id: 0, type: 'video' }, { id: 2, type: 'video' }]);
  });

  it.each([
    ['the media list', () => commit(() => ({ assets: [{ name: 'b.mp4', path: '/ws/P/videos/b.mp4', type: 'video', duration: 10, thumbnailUrl: '' }] })),
      (doc: { assets: { name: string }[] }) => expect(doc.assets.map((a) => a.name)).toEqual(['b.mp4'])],
    ['the clips', () => commit((d) => ({ clips: d.clips.filter((c) => c.id !== 's') })),
      (doc: { clips: { id: string }[] }) => expect(doc.clips.map((c) => c.id)).toEqual(['a'])],
    ['the project name', () => commit(() => ({ projectName: 'Renamed' })),
      (doc: { projectName: string }) => expect(doc.projectName).toBe('Renamed')],
  ])('writes one snapshot after a change of %s alone', async (_n, act, check) => {
    act();
    await vi.advanceTimersByTimeAsync(600);
    expect(saves).toHaveLength(1);
    check(JSON.parse(saves[0]));
  });
});
