// The timeline's actions and drop handlers against the real editor store and
// clock: what a user's drop, undo or key does to the state.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatch } from '../editor/actions';
import { commit, editorStore, initialEditorState, loadDocument, setSession } from '../editor/store';
import { playbackClock } from '../playback/clock';
import type { Asset } from '../model/project';
import { installTimelineActions, jumpToEdge, seek } from './timelineActions';
import { undo } from '../editor/history';
import { handleClipDragEnd, handleClipDragStart, handleClipEffectDrop, handleTrackDrop, installDropActions } from './dragDrop';
import { EFFECT_REFUSED_MESSAGE } from '../model/drops';
import { CONTAINER_PADDING, LANES_LEFT } from '../model/geometry';
import type { Clip, Track } from '../model/types';

installTimelineActions();
installDropActions();

function clip(over: Partial<Clip> = {}): Clip {
  return { id: 'c', name: 'v.mp4', type: 'video', start: 0, duration: 5, originalduration: 5, maxduration: 10, beginmoment: 0, color: 'bg-blue-600', trackId: 0, ...over };
}
const asset = (name: string, type: string, duration = 20): Asset => ({ name, path: `/p/videos/${name}`, type, duration, thumbnailUrl: '' });

/** A drag event as the engine hands it to a handler. */
function dragEvent(data: Record<string, string>, clientX = 0, clientY = 0) {
  const store = new Map(Object.entries(data));
  return {
    clientX,
    clientY,
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
    dataTransfer: {
      types: [...store.keys()],
      getData: (k: string) => store.get(k) ?? '',
      setData: (k: string, v: string) => void store.set(k, v),
      clearData: () => store.clear(),
    },
    store,
  } as unknown as DragEvent & { store: Map<string, string> };
}

/** A scroll container, unscrolled, whose lanes' time 0 lies at client x `left`. */
function laneAt(left: number): HTMLElement {
  const box = { left: left - CONTAINER_PADDING - LANES_LEFT, top: 0 };
  return { getBoundingClientRect: () => box, scrollLeft: 0, scrollTop: 0 } as unknown as HTMLElement;
}

function open(clips: Clip[], tracks: Track[], assets: Asset[] = [asset('v.mp4', 'video'), asset('s.mp3', 'audio'), asset('p.png', 'image')]) {
  loadDocument({ clips, tracks, assets }, { isProjectLoaded: true, showProjectManager: false, currentProjectPath: '/p' });
}

beforeEach(() => {
  vi.useFakeTimers();
  editorStore.setState(initialEditorState());
  playbackClock.seek(0);
});
afterEach(() => {
  try {
    vi.runOnlyPendingTimers();
  } finally {
    vi.useRealTimers();
  }
});

const ids = () => editorStore.getState().clips.map((c) => c.id);

describe('time cursor', () => {
  it.each([
    [-1, 0],
    [3.5, 3.5],
    [Number.NaN, 0],
  ])('seek(%s) puts the cursor at %s', (t, at) => {
    seek(t);
    expect(playbackClock.now()).toBe(at);
    expect(editorStore.getState().currentTime).toBe(at);
  });

  it('Alt+"," near 0 stays at 0; jumpToEdge walks the clip edges', () => {
    open([clip({ id: 'a', start: 2, duration: 3 })], [{ id: 0, type: 'video' }]);
    seek(0.005);
    dispatch('nudgeTime', { delta: -0.01 });
    expect(playbackClock.now()).toBe(0);
    jumpToEdge(1);
    expect(playbackClock.now()).toBe(2);
    jumpToEdge(1);
    expect(playbackClock.now()).toBe(5);
    jumpToEdge(1);
    expect(playbackClock.now()).toBe(5);
    jumpToEdge(-1);
    expect(playbackClock.now()).toBe(2);
  });
});

describe('toolbar actions', () => {
  it('snap toggles with its toast, zoom steps stay in range, a new track stays until the clips change', () => {
    open([clip()], [{ id: 0, type: 'video' }]);
    dispatch('toggleSnap', { toastPrefix: 'Magnetic Snap: ' });
    expect(editorStore.getState().isSnapEnabled).toBe(true);
    expect(editorStore.getState().toast).toEqual({ message: 'Magnetic Snap: ON', type: 'success' });
    setSession({ timelineZoom: 195 });
    dispatch('changeZoom', { step: 10 });
    expect(editorStore.getState().timelineZoom).toBe(200);
    dispatch('addTrack');
    expect(editorStore.getState().tracks).toEqual([{ id: 0, type: 'video' }, { id: 1, type: 'video' }]);
    commit((d) => ({ clips: [...d.clips, clip({ id: 'z', start: 20 })] }));
    expect(editorStore.getState().tracks.map((t) => t.id)).toEqual([0]);
  });

  it('a clip click selects it alone or adds it, clearing the asset selection', () => {
    open([clip({ id: 'a' }), clip({ id: 'b', start: 10 })], [{ id: 0, type: 'video' }]);
    setSession({ selectedAssets: ['v.mp4'] });
    dispatch('toggleClipSelection', { clipId: 'a', additive: false });
    dispatch('toggleClipSelection', { clipId: 'b', additive: true });
    expect(editorStore.getState().selectedClipIds).toEqual(['a', 'b']);
    expect(editorStore.getState().selectedAssets).toEqual([]);
    dispatch('toggleClipSelection', { clipId: 'a', additive: true });
    expect(editorStore.getState().selectedClipIds).toEqual(['b']);
  });
});

describe('drops on a lane', () => {
  const tracks: Track[] = [{ id: 0, type: 'video' }];

  it('a media tile makes a clip at the pointer; undo removes it and redo brings it back', () => {
    open([], []);
    commit(() => ({ tracks }));
    setSession({ timelineZoom: 10 });
    handleTrackDrop(dragEvent({ assetName: 'v.mp4', isTimelineClip: 'false', clickOffset: '0' }, 150), 0, laneAt(100));
    // no lane 0 exists before a clip: the track was made by commit above
    const s = editorStore.getState();
    expect(s.clips).toHaveLength(1);
    expect(s.clips[0]).toMatchObject({ name: 'v.mp4', start: 5, duration: 10, maxduration: 20, trackId: 0 });
    vi.advanceTimersByTime(600);
    dispatch('undo');
    expect(ids()).toEqual([]);
    dispatch('redo');
    expect(editorStore.getState().clips).toHaveLength(1);
  });

  it.each([
    ['a media tile', () => handleTrackDrop(dragEvent({ assetName: 'v.mp4', isTimelineClip: 'false', clickOffset: '0' }, 150), 0, laneAt(100))],
    ['a clip moved', () => {
      const start = dragEvent({}, 110);
      handleClipDragStart(start, editorStore.getState().clips[0], 100);
      handleTrackDrop(dragEvent(Object.fromEntries(start.store), 100 + 90), 0, laneAt(100));
    }],
  ])('%s dropped on a lane is its own undo step: undone at once, before the recorder would record', async (_what, drop) => {
    open([clip({ id: 'a', start: 20 })], tracks);
    setSession({ timelineZoom: 10 });
    const before = editorStore.getState().clips;
    drop();
    expect(editorStore.getState().clips).not.toEqual(before);
    await undo();
    expect(editorStore.getState().clips).toEqual(before);
  });

  it('dragging a clip to another time moves it; undo puts it back; the drag end forgets the clip', () => {
    open([clip({ id: 'a', start: 0 }), clip({ id: 'b', start: 20 })], tracks);
    setSession({ timelineZoom: 10 });
    const start = dragEvent({}, 110);
    handleClipDragStart(start, editorStore.getState().clips[0], 100);
    expect(editorStore.getState().selectedClipIds).toEqual(['a']);
    expect(editorStore.getState().draggedClipId).toBe('a');
    expect(start.store.get('clickOffset')).toBe('1');
    // dropped with the pointer at 9 s on the lane: the start lands at 8 s
    handleTrackDrop(dragEvent(Object.fromEntries(start.store), 100 + 90), 0, laneAt(100));
    handleClipDragEnd();
    const moved = editorStore.getState().clips.find((c) => c.id === 'a')!;
    expect([moved.start, moved.trackId]).toEqual([8, 0]);
    expect(editorStore.getState().draggedClipId).toBeNull();
    vi.advanceTimersByTime(600);
    dispatch('undo');
    expect(editorStore.getState().clips.find((c) => c.id === 'a')!.start).toBe(0);
    dispatch('redo');
    expect(editorStore.getState().clips.find((c) => c.id === 'a')!.start).toBe(8);
  });

  it('a drag end clears the dragged clip so a later drop cannot replace it', () => {
    open([clip({ id: 'a' })], tracks);
    handleClipDragStart(dragEvent({}), editorStore.getState().clips[0], 0);
    handleClipDragEnd();
    expect(editorStore.getState().draggedClipId).toBeNull();
  });

  it('a drag from a clip on a locked track carries nothing and changes nothing', () => {
    open([clip({ id: 'a' })], [{ id: 0, type: 'video', lock: true }]);
    const e = dragEvent({});
    handleClipDragStart(e, editorStore.getState().clips[0], 0);
    expect(e.store.size).toBe(0);
    expect(editorStore.getState().draggedClipId).toBeNull();
  });

  it('drag data that does not read (a negative offset, a path as a name) does nothing', () => {
    open([], []);
    commit(() => ({ tracks }));
    handleTrackDrop(dragEvent({ assetName: 'v.mp4', clickOffset: '-3' }, 150), 0, laneAt(100));
    handleTrackDrop(dragEvent({ assetName: '../../etc/passwd.mp4' }, 150), 0, laneAt(100));
    handleTrackDrop(dragEvent({ 'application/json': '{"name":"v.mp4","beginmoment":4,"duration":-2}' }, 150), 0, laneAt(100));
    expect(editorStore.getState().clips).toEqual([]);
    expect(editorStore.getState().undoStack).toEqual([]);
  });
});

describe('effects dropped on a clip', () => {
  it('an audio effect on an image clip shows the toast and changes nothing', () => {
    open([clip({ id: 'i', name: 'p.png' })], [{ id: 0, type: 'video' }]);
    const before = editorStore.getState().clips;
    handleClipEffectDrop(dragEvent({ 'application/reelmint-effect': '{"type":"effect","effectId":"pitch","category":"audio"}' }), 'i');
    expect(editorStore.getState().clips).toBe(before);
    expect(editorStore.getState().toast).toEqual({ message: EFFECT_REFUSED_MESSAGE, type: 'error' });
  });

  it('a video effect and a transition join a video clip', () => {
    open([clip({ id: 'v' })], [{ id: 0, type: 'video' }]);
    handleClipEffectDrop(
      dragEvent({
        'application/reelmint-effect': '{"type":"effect","effectId":"blur","category":"video"}',
        'application/reelmint-transition': '{"type":"transition","transitionId":"dissolve","duration":0.5}',
      }),
      'v',
    );
    const c = editorStore.getState().clips[0];
    expect(c.effects?.map((e) => e.name)).toEqual(['blur']);
    expect(c.transitions?.map((t) => t.name)).toEqual(['dissolve']);
  });
});

describe('history across project loads', () => {
  it('Ctrl+Z right after opening does not bring the previous project back or blank the editor', () => {
    open([clip({ id: 'a1' })], [{ id: 0, type: 'video' }]);
    commit((d) => ({ clips: [...d.clips, clip({ id: 'a2', start: 10 })] }));
    vi.advanceTimersByTime(600);
    expect(editorStore.getState().undoStack).toHaveLength(1);
    open([clip({ id: 'b1' })], [{ id: 0, type: 'video' }]);
    vi.advanceTimersByTime(600);
    dispatch('undo');
    expect(ids()).toEqual(['b1']);
    expect(editorStore.getState().toast).toBeNull();
  });

  it('an edit after an undo that changed nothing still gets its own step', () => {
    open([clip({ id: 'a' })], [{ id: 0, type: 'video' }]);
    // the same state twice on the stack, as a paste records it
    const s = editorStore.getState();
    setSession({ undoStack: [{ clips: s.clips, assets: s.assets, tracks: s.tracks }] });
    dispatch('undo');
    commit((d) => ({ clips: [...d.clips, clip({ id: 'b', start: 10 })] }));
    vi.advanceTimersByTime(600);
    dispatch('undo');
    expect(ids()).toEqual(['a']);
  });
});
