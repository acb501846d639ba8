import { beforeEach, describe, expect, it } from 'vitest';
import {
  commit,
  editorStore,
  initialEditorState,
  loadDocument,
  mayHaveDuplicates,
  onDocumentLoaded,
  retimeSelection,
  setSession,
} from './store';
import { documentSlice } from '../model/projectDocument';
import type { EditorDocument } from './store';
import type { Asset, Clip, Track } from '../model/project';
import { dedupeClips } from '../model/timelineState';
import { placedClip } from '../model/testClips';

const clip = placedClip;
const t = (id: number, type: Track['type'] = 'video'): Track => ({ id, type });
const ids = (list: { id: string | number }[]) => list.map((x) => x.id);

// A slowed clip: its speed keys make it twice as long once re-timed.
const slowed = (over: Partial<Clip> = {}) =>
  clip('s', 0, 0, {
    duration: 10,
    originalduration: 10,
    keyframes: { speed: [{ id: 'k', time: 0, value: 0.5 }] },
    ...over,
  });

// Document changes seen by a subscriber, as the auto-save and the recorder see them.
function watchDocument() {
  const seen: EditorDocument[] = [];
  let last = documentSlice(editorStore.getState());
  editorStore.subscribe((s) => {
    const d = documentSlice(s);
    if (d.clips !== last.clips || d.assets !== last.assets || d.tracks !== last.tracks || d.projectName !== last.projectName) {
      seen.push(d);
    }
    last = d;
  });
  return seen;
}

function editorWith(clips: Clip[], tracks: Track[], over: Record<string, unknown> = {}) {
  editorStore.setState({ ...initialEditorState(), showProjectManager: false, clips, tracks, ...over }, true);
}

beforeEach(() => editorStore.setState(initialEditorState(), true));

describe('commit keeps the document when nothing changes', () => {
  it.each([
    ['an edit answering nothing', () => commit(() => ({}))],
    ['an edit answering the same lists', () => commit((d) => ({ clips: d.clips, tracks: d.tracks }))],
    ['selecting a clip without speed keys', () => setSession({ selectedClipIds: ['a'] })],
    ['selecting a clip already timed to its speed keys', () => setSession({ selectedClipIds: ['s'] })],
    ['a session change', () => setSession({ timelineZoom: 30 })],
  ])('%s', (_n, act) => {
    const [timed] = retimeSelection([slowed()], ['s']);
    editorWith([clip('a', 1, 0), timed], [t(0), t(1)]);
    const before = documentSlice(editorStore.getState());
    const seen = watchDocument();
    act();
    const after = editorStore.getState();
    expect(after.clips).toBe(before.clips);
    expect(after.tracks).toBe(before.tracks);
    expect(after.assets).toBe(before.assets);
    expect(seen).toEqual([]);
  });

  it('answers the very same document object when nothing changed', () => {
    editorWith([clip('a', 0, 0)], [t(0)]);
    const first = commit(() => ({}));
    expect(commit(() => ({}))).toEqual(first);
    expect(commit((d) => d).clips).toBe(first.clips);
  });
});

describe('invariants applied inside commits', () => {
  it.each([
    {
      name: 'same track and start: the greater id goes',
      clips: [clip('a', 0, 5), clip('b', 0, 5)],
      expected: ['a'],
    },
    {
      name: 'same id: the later one replaces the earlier and moves to the end',
      clips: [clip('a', 0, 1, { name: 'first' }), clip('z', 0, 9), clip('a', 0, 4, { name: 'second' })],
      expected: ['z', 'a'],
    },
    {
      name: 'entries that are not clips are dropped',
      clips: [null, clip('a', 0, 0), 3] as unknown as Clip[],
      expected: ['a'],
    },
  ])('de-duplicates: $name', ({ clips, expected }) => {
    editorWith([], []);
    commit(() => ({ clips }));
    expect(ids(editorStore.getState().clips)).toEqual(expected);
  });

  it.each([
    {
      name: 'removes tracks that hold no clip, keeping order',
      tracks: [t(3), t(0, 'audio'), t(1, 'text'), t(2)],
      clips: [clip('a', 0, 0), clip('b', 2, 0)],
      expected: [t(0, 'audio'), t(2)],
    },
    {
      name: 'creates missing tracks, ascending, typed by their first clip',
      tracks: [t(0)],
      clips: [clip('z', 0, 0), clip('a', 7, 0, { type: 'audio' }), clip('b', 5, 0, { type: 'text' })],
      expected: [t(0), t(5, 'text'), t(7, 'audio')],
    },
    {
      name: 'types an untyped image clip as video',
      tracks: [],
      clips: [clip('a', 4, 0, { type: undefined, name: 'p.PNG' })],
      expected: [t(4)],
    },
    { name: 'no clips, no tracks', tracks: [t(0), t(1)], clips: [], expected: [] },
  ])('matches tracks to clips while the editor shows: $name', ({ tracks, clips, expected }) => {
    editorWith([clip('x', 99, 0)], tracks);
    commit(() => ({ clips }));
    expect(editorStore.getState().tracks).toEqual(expected);
  });

  it('leaves the tracks alone while the project manager shows, and matches them on entering the editor', () => {
    editorWith([], [t(0), t(1)], { showProjectManager: true });
    commit(() => ({ clips: [clip('a', 1, 0)] }));
    expect(editorStore.getState().tracks).toEqual([t(0), t(1)]);
    setSession({ showProjectManager: false });
    expect(editorStore.getState().tracks).toEqual([t(1)]);
  });

  it('a change of the tracks alone is kept (an added empty track survives until the clips change)', () => {
    editorWith([clip('a', 0, 0)], [t(0)]);
    commit((d) => ({ tracks: [...d.tracks, t(1)] }));
    expect(ids(editorStore.getState().tracks)).toEqual([0, 1]);
    commit((d) => ({ clips: d.clips.map((c) => ({ ...c, start: 1 })) }));
    expect(ids(editorStore.getState().tracks)).toEqual([0]);
  });

  it('re-times the selected clip when it is selected, and when its speed keys change', () => {
    editorWith([slowed(), clip('p', 1, 0)], [t(0), t(1)]);
    setSession({ selectedClipIds: ['s'] });
    expect(editorStore.getState().clips[0].duration).toBeCloseTo(20, 3);
    commit((d) => ({
      clips: d.clips.map((c) =>
        c.id === 's' ? { ...c, keyframes: { speed: [{ id: 'k', time: 0, value: 0.25, originalTime: 0 }] } } : c,
      ),
    }));
    expect(editorStore.getState().clips[0].duration).toBeCloseTo(40, 3);
  });

  it.each([
    ['nothing selected', []],
    ['two clips selected', ['s', 'p']],
  ])('does not re-time with %s', (_n, sel) => {
    editorWith([slowed(), clip('p', 1, 0)], [t(0), t(1)]);
    setSession({ selectedClipIds: sel });
    expect(editorStore.getState().clips[0].duration).toBe(10);
  });

  it('a move of the selected clip does not re-time it (its speed keys did not change)', () => {
    editorWith([slowed({ duration: 20 }), clip('p', 0, 30)], [t(0)], { selectedClipIds: ['s'] });
    commit((d) => ({ clips: d.clips.map((c) => (c.id === 's' ? { ...c, start: 15, duration: 15 } : c)) }));
    expect(editorStore.getState().clips.find((c) => c.id === 's')!.duration).toBe(15);
  });
});

describe('retimeSelection', () => {
  const other = clip('p', 1, 0);
  const slowedWithKeys = () => slowed({ keyframes: { speed: [{ id: 'k', time: 0, value: 0.5 }], opacity: [{ id: 'o', time: 2, value: 1 }] } });

  it('re-times the one selected clip to its speed keys', () => {
    const s = slowedWithKeys();
    const out = retimeSelection([s, other], ['s']);
    expect(out[0].duration).toBeCloseTo(20, 3);
    expect(out[0].keyframes!.opacity![0]).toMatchObject({ time: expect.closeTo(4, 3), originalTime: 2 });
    expect(out[1]).toBe(other);
    expect(s.duration).toBe(10);
  });

  it.each([
    ['nothing selected', []],
    ['two clips selected', ['s', 'p']],
    ['a selected clip that is gone', ['gone']],
    ['a selected clip without speed keys', ['p']],
  ])('leaves the list as it is with %s', (_n, sel) => {
    const list = [slowedWithKeys(), other];
    expect(retimeSelection(list, sel)).toBe(list);
  });
});

describe('fresh starts: open, BACK, history restore', () => {
  const asset = { name: 'a.mp4' } as Asset;

  it('resets the selections, the source asset, the thumbnails and both stacks, and sets the document in one update', () => {
    editorWith([clip('a', 0, 0)], [t(0)], {
      selectedClipIds: ['a'],
      selectedAssets: ['a.mp4'],
      sourceAsset: asset,
      timelineThumbs: { 'a-0-2': { start: 's', end: 'e' } },
      undoStack: [{ clips: [], assets: [], tracks: [] }],
      redoStack: [{ clips: [], assets: [], tracks: [] }],
    });
    let updates = 0;
    editorStore.subscribe(() => updates++);
    loadDocument({ clips: [clip('b', 2, 0)], tracks: [] }, { isProjectLoaded: true });
    const s = editorStore.getState();
    expect(updates).toBe(1);
    expect(s).toMatchObject({
      selectedClipIds: [],
      selectedAssets: [],
      sourceAsset: null,
      timelineThumbs: {},
      undoStack: [],
      redoStack: [],
      isProjectLoaded: true,
    });
    expect(ids(s.clips)).toEqual(['b']);
    expect(s.tracks).toEqual([t(2)]);
  });

  it('BACK keeps the document and resets the session values that belong to it', () => {
    editorWith([clip('a', 0, 0)], [t(0)], { selectedClipIds: ['a'], isProjectLoaded: true });
    const clips = editorStore.getState().clips;
    loadDocument({}, { showProjectManager: true, isProjectLoaded: false });
    const s = editorStore.getState();
    expect(s.clips).toBe(clips);
    expect(s.selectedClipIds).toEqual([]);
    expect(s.showProjectManager).toBe(true);
  });

  it('tells the listeners the loaded document before the store holds it', () => {
    editorWith([clip('a', 0, 0)], [t(0)]);
    const told: [string[], string[]][] = [];
    const off = onDocumentLoaded((doc) => told.push([ids(doc.clips) as string[], ids(editorStore.getState().clips) as string[]]));
    loadDocument({ clips: [clip('b', 0, 0)] });
    off();
    loadDocument({ clips: [] });
    expect(told).toEqual([[['b'], ['a']]]);
  });
});

describe('the linear duplicate check', () => {
  // Deterministic lists with few ids, tracks and starts, so that conflicts are common.
  let seed = 7;
  const rnd = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const lists = Array.from({ length: 400 }, () =>
    Array.from({ length: rnd(6) }, () =>
      rnd(15) === 0 ? null : clip(`c${rnd(8)}`, rnd(3), [0, 1, NaN, -0, 0.5][rnd(5)]),
    ) as Clip[],
  );

  it('finds every list the de-duplication would change', () => {
    for (const list of lists) {
      if (!mayHaveDuplicates(list)) expect(dedupeClips(list)).toBe(list);
    }
    expect(lists.filter((l) => mayHaveDuplicates(l)).length).toBeGreaterThan(50);
  });

  // Edits of a list known to hold no duplicate, checked by their new entries alone.
  const base = () => [clip('a', 0, 0), clip('b', 0, 1), clip('c', 1, 0), clip('d', 1, 5)];
  it.each([
    ['a clip moved to a free place', (l: Clip[]) => l.map((c, i) => (i === 1 ? { ...c, start: 3 } : c)), false],
    ['a clip moved onto another', (l: Clip[]) => l.map((c, i) => (i === 1 ? { ...c, trackId: 1, start: 5 } : c)), true],
    ['a clip given another id', (l: Clip[]) => l.map((c, i) => (i === 3 ? { ...c, id: 'a' } : c)), true],
    ['an entry made no record', (l: Clip[]) => l.map((c, i) => (i === 0 ? (null as unknown as Clip) : c)), true],
    ['a clip put twice in place of another', (l: Clip[]) => l.map((c, i) => (i === 2 ? l[0] : c)), true],
    ['clips removed', (l: Clip[]) => l.filter((c) => c.id !== 'b'), false],
    ['a clip appended', (l: Clip[]) => [...l, clip('e', 0, 9)], false],
    ['a clip appended at a taken place', (l: Clip[]) => [...l, clip('e', 1, 0)], true],
    ['a kept clip appended again', (l: Clip[]) => [...l, l[2]], true],
    ['a clip removed and an old one appended', (l: Clip[]) => [...l.slice(1), l[0]], false],
    ['a clip inserted at the front over a taken place', (l: Clip[]) => [clip('e', 0, 1), ...l], true],
    ['the list reversed', (l: Clip[]) => [...l].reverse(), false],
  ])('%s', (_n, edit, expected) => {
    const before = base();
    expect(mayHaveDuplicates(before)).toBe(false);
    const after = edit(before);
    expect(mayHaveDuplicates(after, before)).toBe(expected);
    expect(mayHaveDuplicates([...after])).toBe(expected);
  });

  it.each([
    ['distinct clips', [clip('a', 0, 0), clip('b', 0, 1), clip('c', 1, 0)], false],
    ['a shared id', [clip('a', 0, 0), clip('a', 1, 1)], true],
    ['a shared track and start', [clip('a', 0, 2), clip('b', 0, 2)], true],
    ['an entry that is not a record', [clip('a', 0, 0), 5 as unknown as Clip], true],
  ])('%s', (_n, list, expected) => {
    expect(mayHaveDuplicates(list)).toBe(expected);
  });
});
