// @vitest-environment happy-dom
// The timeline's drops against the real editor store, with the back end and
// the media library's probes stood in for: where a grabbed clip lands on
// each road, and a card whose file is still being probed landing with the
// file's real length.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const backEnd = vi.hoisted(() => ({
  invoke: vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>(),
}));
vi.mock('../bridge/core', async (original) => ({ ...(await original<object>()), invoke: backEnd.invoke }));

import { commit, editorStore, initialEditorState, loadDocument } from '../editor/store';
import { clipDragEntries, mediaDragEntries } from '../model/drops';
import { laneTopY, xOfTime } from '../model/geometry';
import type { Asset } from '../model/project';
import type { Clip, Track } from '../model/types';
import { handleTimelineDrop, handleTrackDrop, installDropActions, waitForProbesWith } from './dragDrop';

installDropActions();

const VIEW = { scrollLeft: 0, scrollTop: 0, zoom: 10 };
const TRACKS: Track[] = [{ id: 0, type: 'video' }];
const s = () => editorStore.getState();
const flush = () => new Promise((r) => setTimeout(r, 0));

function clip(over: Partial<Clip> = {}): Clip {
  return { id: 'c', name: 'v.mp4', type: 'video', start: 10, duration: 4, originalduration: 4, maxduration: 4, beginmoment: 0, color: 'bg-blue-600', trackId: 0, ...over };
}
const asset = (name: string, duration: number): Asset => ({ name, path: `/p/videos/${name}`, type: 'video', duration, thumbnailUrl: '' });

function open(clips: Clip[], assets: Asset[] = []) {
  loadDocument({ clips, tracks: TRACKS, assets }, { isProjectLoaded: true, showProjectManager: false, currentProjectPath: '/p' });
}

// The scroll container at the page's top-left corner, unscrolled.
const container = { getBoundingClientRect: () => ({ left: 0, top: 0 }), scrollLeft: 0, scrollTop: 0 } as unknown as HTMLElement;

/** A drop as the engine hands it over: the drag's data, the pointer at time `t` and box y `y`. */
function dropEvent(entries: [string, string][], t: number, y: number): DragEvent {
  const data = new Map(entries);
  return {
    clientX: xOfTime(t, VIEW),
    clientY: y,
    dataTransfer: { getData: (k: string) => data.get(k) ?? '', types: [...data.keys()] },
    preventDefault: vi.fn(),
    stopPropagation: vi.fn(),
  } as unknown as DragEvent;
}

const OVER_LANE = laneTopY(0, VIEW) + 20;
const BELOW_LANES = laneTopY(1, VIEW) + 20;

beforeEach(() => {
  editorStore.setState(initialEditorState());
  backEnd.invoke.mockReset();
  waitForProbesWith(() => null);
});
afterEach(() => vi.restoreAllMocks());

describe('a clip grabbed 2 s in and dropped with the pointer at 80 s', () => {
  it.each([
    ['over its lane', OVER_LANE, 0],
    ['below the lanes', BELOW_LANES, 1],
  ])('%s starts at 78', async (_road, y, trackId) => {
    const grabbed = clip();
    open([grabbed]);
    editorStore.setState({ timelineZoom: VIEW.zoom, isSnapEnabled: false, draggedClipId: grabbed.id, selectedClipIds: [grabbed.id] });
    // pressed 20 px (2 s at zoom 10) right of the block's left edge
    const entries = clipDragEntries({ clip: grabbed, trackLocked: false, pointerX: 120, blockLeft: 100, zoom: VIEW.zoom });
    const e = dropEvent(entries, 80, y);
    if (y === OVER_LANE) handleTrackDrop(e, 0, container);
    else handleTimelineDrop(e, container);
    await flush();
    expect(s().clips).toEqual([expect.objectContaining({ id: 'c', start: 78, trackId })]);
  });
});

describe('a card dropped while its file is still probed', () => {
  // The probe of v.mp4 (a 4-s file) under way: its entry holds the stand-in length of 10 s.
  function probing() {
    let end!: () => void;
    const done = new Promise<void>((resolve) => (end = resolve));
    let running = true;
    waitForProbesWith((path) => (path === '/p/videos/v.mp4' && running ? done : null));
    open([clip({ id: 'other', name: 'w.mp4', start: 100 })], [asset('v.mp4', 10), asset('w.mp4', 4)]);
    editorStore.setState({ timelineZoom: VIEW.zoom, isSnapEnabled: false });
    return {
      // The probe answers: the entry gets the length and the spinner stops.
      answer: () => {
        commit((doc) => ({ assets: doc.assets.map((a) => (a.name === 'v.mp4' ? { ...a, duration: 4 } : a)) }));
        running = false;
        end();
      },
    };
  }
  // While the file is copied in, its length cannot be read yet.
  function lengthReadable(readable: () => boolean) {
    backEnd.invoke.mockImplementation(async (cmd) => {
      if (cmd === 'get_duration') {
        if (!readable()) throw new Error('Failed to parse duration');
        return { duration: 4 };
      }
      throw new Error(`unexpected ${cmd}`);
    });
  }

  it.each([
    ['on a lane', OVER_LANE, 0],
    ['below the lanes', BELOW_LANES, 1],
  ])('%s lands once the probe has answered, no longer than the file', async (_road, y, trackId) => {
    const probe = probing();
    let copied = false;
    lengthReadable(() => copied);
    const e = dropEvent(mediaDragEntries('v.mp4'), 30, y);
    if (y === OVER_LANE) handleTrackDrop(e, 0, container);
    else handleTimelineDrop(e, container);
    await flush();
    expect(s().clips.map((c) => c.name)).toEqual(['w.mp4']);
    copied = true;
    probe.answer();
    await flush();
    expect(s().clips.find((c) => c.name === 'v.mp4')).toMatchObject({ start: 30, trackId, duration: 4, maxduration: 4 });
  });
});
