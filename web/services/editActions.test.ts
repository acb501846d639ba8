// @vitest-environment happy-dom
// The clip editing commands against the real editor store and clock, with
// the back end stood in for: what a user's split, paste, deletion, drag or
// audio separation does to the state, the files asked for and the toasts.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const backEnd = vi.hoisted(() => ({
  invoke: vi.fn<(cmd: string, args?: Record<string, unknown>) => Promise<unknown>>(),
  loadAssets: vi.fn(() => Promise.resolve(true)),
}));
vi.mock('../bridge/core', async (original) => ({ ...(await original<object>()), invoke: backEnd.invoke }));
vi.mock('./library', () => ({ loadAssets: backEnd.loadAssets }));

import { editorStore, initialEditorState, loadDocument, setSession } from '../editor/store';
import { playbackClock } from '../playback/clock';
import type { Asset } from '../model/project';
import { dispatch } from '../editor/actions';
import { clipboardRef, copyClips, installEditActions, startFadeDrag, startTrimDrag, toggleSeparateAudio } from './editActions';
import type { Clip, Track } from '../model/types';

function clip(over: Partial<Clip> = {}): Clip {
  return { id: 'c', name: 'v.mp4', type: 'video', start: 0, duration: 10, originalduration: 10, maxduration: 10, beginmoment: 0, color: 'bg-blue-600', trackId: 0, ...over };
}
const asset = (name: string, type: string): Asset => ({ name, path: `/p/videos/${name}`, type, duration: 10, thumbnailUrl: '' });

function open(clips: Clip[], tracks: Track[], assets: Asset[] = [asset('v.mp4', 'video'), asset('s.mp3', 'audio'), asset('p.png', 'image')]) {
  loadDocument({ clips, tracks, assets }, { isProjectLoaded: true, showProjectManager: false, currentProjectPath: '/p' });
}

installEditActions();

const s = () => editorStore.getState();
const toast = () => s().toast;
const flush = () => new Promise((r) => setTimeout(r, 0));

/** A pointer event as the engine hands it to a handler. */
function pointer(clientX: number, clientY = 0) {
  return { clientX, clientY, preventDefault: vi.fn(), stopPropagation: vi.fn() } as unknown as MouseEvent;
}

function moveAndRelease(x: number) {
  document.dispatchEvent(new MouseEvent('mousemove', { clientX: x }));
  document.dispatchEvent(new MouseEvent('mouseup', { clientX: x }));
}

beforeEach(() => {
  editorStore.setState(initialEditorState());
  playbackClock.seek(0);
  clipboardRef.current = [];
  backEnd.invoke.mockReset();
  backEnd.loadAssets.mockClear();
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('splits', () => {
  it('splits the clip under the cursor, records the state before without tracks, selects the right part', () => {
    open([clip({ start: 2 })], [{ id: 0, type: 'video' }]);
    playbackClock.seek(4);
    dispatch('splitAtPlayhead');
    const [left, right] = s().clips;
    expect([left.start, left.duration, right.start, right.duration, right.beginmoment]).toEqual([2, 2, 4, 8, 2]);
    expect(s().selectedClipIds).toEqual([right.id]);
    expect(s().undoStack.at(-1)).toEqual({ clips: [clip({ start: 2 })], assets: expect.any(Array) });
    expect(toast()).toEqual({ message: 'Clip split!', type: 'success' });
  });

  it('shows the error and changes nothing when no clip is under the cursor', () => {
    open([clip()], [{ id: 0, type: 'video' }]);
    const before = s().clips;
    playbackClock.seek(12);
    dispatch('splitAtPlayhead');
    expect(s().clips).toBe(before);
    expect(s().undoStack).toEqual([]);
    expect(toast()).toEqual({ message: 'No clip under the playhead', type: 'error' });
  });

  it('splits everything and selects one side, clearing the asset selection', () => {
    open([clip(), clip({ id: 'd', trackId: 1, start: 3, duration: 4 })], [{ id: 0, type: 'video' }, { id: 1, type: 'video', lock: true }]);
    setSession({ selectedAssets: ['v.mp4'] });
    playbackClock.seek(5);
    dispatch('splitAndSelect', { side: 'left' });
    expect(s().clips).toHaveLength(4);
    expect(s().selectedClipIds).toEqual(['c', 'd']);
    expect(s().selectedAssets).toEqual([]);
    expect(toast()?.message).toBe('Split and selected everything to the left');
  });
});

describe('copy and paste', () => {
  it('pastes the copied clips at the cursor and selects them', () => {
    open([clip({ duration: 2 })], [{ id: 0, type: 'video' }]);
    setSession({ selectedClipIds: ['c'] });
    copyClips();
    expect(toast()?.message).toBe('1 clips copied');
    playbackClock.seek(7);
    dispatch('pasteClips');
    const pasted = s().clips[1];
    expect([pasted.start, pasted.trackId]).toEqual([7, 0]);
    expect(s().selectedClipIds).toEqual([pasted.id]);
    expect(toast()?.message).toBe('Pasted 1 clips at playhead');
    expect(s().undoStack.at(-1)?.tracks).toEqual([{ id: 0, type: 'video' }]);
  });

  it('copies nothing without a selection and refuses to paste an empty clipboard', () => {
    open([clip()], [{ id: 0, type: 'video' }]);
    copyClips();
    expect(toast()).toBeNull();
    dispatch('pasteClips');
    expect(toast()).toEqual({ message: 'Clipboard is empty', type: 'error' });
    expect(s().clips).toHaveLength(1);
  });
});

describe('deleteSelection', () => {
  it('deletes a selected asset, its clips and its file in the media folder', async () => {
    open([clip(), clip({ id: 't', name: 'v.mp4', type: 'text', trackId: 1 })], [{ id: 0, type: 'video' }, { id: 1, type: 'text' }]);
    setSession({ selectedAssets: ['v.mp4'] });
    backEnd.invoke.mockResolvedValue(null);
    dispatch('deleteSelection');
    expect(s().clips.map((c) => c.id)).toEqual(['t']);
    expect(s().assets.map((a) => a.name)).toEqual(['s.mp3', 'p.png']);
    expect(s().selectedAssets).toEqual([]);
    expect(backEnd.invoke).toHaveBeenCalledWith('delete_file', { path: '/p/videos/v.mp4' });
    await flush();
    expect(toast()).toEqual({ message: 'Asset v.mp4 deleted', type: 'success' });
  });

  it('reports a failed file deletion and leaves the lists as they are', async () => {
    open([clip()], [{ id: 0, type: 'video' }]);
    setSession({ selectedAssets: ['v.mp4'] });
    backEnd.invoke.mockRejectedValue('Failed to delete file: busy');
    dispatch('deleteSelection');
    await flush();
    expect(toast()).toEqual({ message: 'Error to delete asset', type: 'error' });
    expect(console.error).toHaveBeenCalledWith('err to delete asset: ', 'Failed to delete file: busy');
    expect(s().clips).toEqual([]);
  });

  it('never asks to delete a path built from a name that is not a plain file name', () => {
    const odd = asset('../projectConfig.json', 'video');
    open([], [], [odd]);
    setSession({ selectedAssets: [odd.name] });
    dispatch('deleteSelection');
    expect(backEnd.invoke).not.toHaveBeenCalled();
    expect(toast()).toEqual({ message: 'Error to delete asset', type: 'error' });
    expect(s().assets).toEqual([]);
  });
});

describe('toggleSeparateAudio', () => {
  const tracks: Track[] = [{ id: 0, type: 'video' }];

  it('copies the extracted sound into the media folder and puts it on a new audio track, typed audio', async () => {
    open([clip()], tracks);
    backEnd.invoke.mockImplementation(async (cmd) => (cmd === 'list_assets' ? ['v.mp4'] : 'Successfully copied 10 bytes'));
    await toggleSeparateAudio(clip());
    expect(backEnd.invoke).toHaveBeenCalledWith('copy_file', { source: '/p/extracted_audios/v.mp3', destination: '/p/videos/v.mp3' });
    const audio = s().clips.find((c) => c.name === 'v.mp3')!;
    expect(audio).toMatchObject({ type: 'audio', trackId: 1 });
    expect(s().tracks).toContainEqual({ id: 1, type: 'audio' });
    expect(s().clips.find((c) => c.id === 'c')?.mute).toBe(true);
    expect(backEnd.loadAssets).toHaveBeenCalled();
    expect(toast()).toEqual({ message: 'Audio Extracted', type: 'success' });
  });

  it.each([
    ['the media folder holds a file of that name', async (cmd: string) => (cmd === 'list_assets' ? ['v.mp4', 'v.mp3'] : 'ok'), false],
    ['the copy fails', async (cmd: string) => {
      if (cmd === 'list_assets') return [];
      throw 'Source file not found';
    }, true],
  ])('refuses and changes nothing when %s', async (_what, answer, copied) => {
    open([clip()], tracks);
    const before = s().clips;
    backEnd.invoke.mockImplementation(answer);
    await toggleSeparateAudio(clip());
    expect(backEnd.invoke.mock.calls.some(([cmd]) => cmd === 'copy_file')).toBe(copied);
    expect(s().clips).toBe(before);
    expect(toast()).toEqual({ message: 'Error in Audio Extract', type: 'error' });
    expect(console.error).toHaveBeenCalledWith('Error in copy_file', expect.anything());
  });

  it('recovers the audio of a muted clip', async () => {
    open([clip({ mute: true })], tracks);
    await toggleSeparateAudio(clip({ mute: true }));
    expect(s().clips[0].mute).toBe(false);
    expect(backEnd.invoke).not.toHaveBeenCalled();
    expect(toast()?.message).toBe('Audio Restored');
  });
});

describe('pointer drags', () => {
  it('trims from the clip as it was at the mousedown: 1 px is 0.02 s', () => {
    open([clip({ maxduration: 20 })], [{ id: 0, type: 'video' }]);
    const down = pointer(100);
    startTrimDrag(down, 'c', 'right');
    expect(down.preventDefault).toHaveBeenCalled();
    document.dispatchEvent(new MouseEvent('mousemove', { clientX: 150 }));
    moveAndRelease(200);
    expect(s().clips[0].duration).toBeCloseTo(12, 9);
    document.dispatchEvent(new MouseEvent('mousemove', { clientX: 400 }));
    expect(s().clips[0].duration).toBeCloseTo(12, 9); // released: no more changes
  });

  it('drags a fade by the zoom, up to half the clip', () => {
    open([clip()], [{ id: 0, type: 'video' }]);
    startFadeDrag(pointer(0), 'c', 'in', 'audio');
    moveAndRelease(30); // zoom 10: 3 s
    expect(s().clips[0].fadeinAudio).toBe(3);
    startFadeDrag(pointer(0), 'c', 'out', 'video');
    moveAndRelease(-300);
    expect(s().clips[0].fadeout).toBe(5);
  });
});

describe('tracks', () => {
  it('warns and changes nothing when no track lies below', () => {
    open([clip()], [{ id: 0, type: 'video' }]);
    const before = s().tracks;
    dispatch('moveTrackUp', { trackId: 0 });
    expect(console.warn).toHaveBeenCalledWith('Não há track abaixo da alvo para realizar o deslocamento.');
    expect(s().tracks).toBe(before);
  });
});

describe('declared arguments of the registered edits', () => {
  it('are the pure edits’ own', () => {
    const unchecked = () => {
      // @ts-expect-error a track id is a number
      dispatch('moveTrackUp', { trackId: 'x' });
      // @ts-expect-error a trim drag's result needs the clip at the mousedown
      dispatch('trimDrag', { edge: 'left', dx: 1 });
    };
    expect(typeof unchecked).toBe('function');
  });
});
