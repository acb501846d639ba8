import { describe, expect, it } from 'vitest';
import type { Change, EditState } from './change';
import { dropEffect, endClipDrag, laneDrop, newTrackClip, startClipDrag } from './dropEdits';
import type { DragInfo } from './drops';
import { editState } from './testEditState';
import { makeClip } from './testClips';
import type { Asset } from './project';
import type { Track } from './types';

const clip = makeClip;
const video: Track = { id: 0, type: 'video' };
const asset = (name: string, type: string): Asset => ({ name, path: `/p/videos/${name}`, type, duration: 20, thumbnailUrl: '' });
const assets = [asset('v.mp4', 'video'), asset('s.mp3', 'audio')];
const tile = (assetName: string): DragInfo => ({ isTimelineClip: false, anchor: 0, offset: 0, assetName, payload: null });
const clipDrag: DragInfo = { isTimelineClip: true, anchor: 0, offset: 0, assetName: null, payload: null };
const newTrack = { font: null, probedLength: 8, range: null, draggedId: null };
const anyId = expect.any(String);

// Each edit: the state it reads and what its change holds. A lane drop is an
// undo step of its own (with tracks) whatever it makes.
/** What a change is expected to hold: records and lists matched by the fields given. */
type Expected = Record<string, unknown>;

const cases: [string, (s: EditState) => Change, Partial<EditState>, Expected][] = [
  [
    'a clip drag selects the clip and remembers it',
    (s) => startClipDrag(s, { clipId: 'c', selection: ['c'] }),
    {},
    { session: { selectedClipIds: ['c'], draggedClipId: 'c' } },
  ],
  [
    'a drag of a selected clip keeps the selection',
    (s) => startClipDrag(s, { clipId: 'c', selection: null }),
    { selectedClipIds: ['c', 'd'] },
    { session: { draggedClipId: 'c' } },
  ],
  ['a drag end forgets the clip', (s) => endClipDrag(s), { draggedClipId: 'c' }, { session: { draggedClipId: null } }],
  ['a drag end without a dragged clip', (s) => endClipDrag(s), {}, {}],
  [
    'a media tile dropped on a lane of its kind: a clip there, a step of its own',
    (s) => laneDrop(s, { drag: tile('v.mp4'), trackId: 0, time: 5 }),
    { tracks: [video], assets },
    { doc: { clips: [{ id: anyId, name: 'v.mp4', start: 5, duration: 10, maxduration: 20, trackId: 0 }] }, undo: 'step' },
  ],
  [
    'a media tile of another kind: the new track is asked for, a step of its own',
    (s) => laneDrop(s, { drag: tile('s.mp3'), trackId: 0, time: 5 }),
    { tracks: [video], assets },
    { undo: 'step', result: { name: 's.mp3', inPoint: 0, clipKind: 'audio', payload: null } },
  ],
  [
    'the selected clips moved by a clip drag, a step of its own',
    (s) => laneDrop(s, { drag: clipDrag, trackId: 0, time: 8 }),
    { clips: [clip({ id: 'a' }), clip({ id: 'b', start: 30 })], tracks: [video], selectedClipIds: ['a'], draggedClipId: 'a' },
    { doc: { clips: [{ id: 'b', start: 30 }, { id: 'a', start: 8 }], tracks: [video] }, undo: 'step' },
  ],
  [
    'a drop on a locked lane changes nothing',
    (s) => laneDrop(s, { drag: tile('v.mp4'), trackId: 0, time: 5 }),
    { tracks: [{ ...video, lock: true }], assets },
    {},
  ],
  [
    'a drop that carries nothing changes nothing',
    (s) => laneDrop(s, { drag: { ...clipDrag, isTimelineClip: false }, trackId: 0, time: 5 }),
    { tracks: [video] },
    {},
  ],
  [
    'a clip on a new track',
    (s) => newTrackClip(s, { name: 's.mp3', start: 2, kind: 'audio', ...newTrack }),
    { clips: [clip()], tracks: [video], assets },
    { doc: { clips: [{ id: 'c' }, { name: 's.mp3', start: 2, duration: 8, trackId: 1 }], tracks: [video, { id: 1, type: 'audio' }] } },
  ],
  [
    'a dragged clip moved whole to a new track, the drag forgotten',
    (s) => newTrackClip(s, { name: 'a.mp4', start: 3, kind: 'video', ...newTrack, draggedId: 'c' }),
    { clips: [clip()], tracks: [video], draggedClipId: 'c' },
    { doc: { clips: [{ id: 'c', start: 3, trackId: 1 }] }, session: { draggedClipId: null } },
  ],
  [
    'an audio effect refused by an image clip, with its toast',
    (s) => dropEffect(s, { clipId: 'i', effectText: '{"type":"effect","effectId":"pitch","category":"audio"}', transitionText: '' }),
    { clips: [clip({ id: 'i', name: 'p.png' })] },
    { toast: { message: 'Effect not availible for this type of clip', type: 'error' } },
  ],
  [
    'a video effect joins a video clip',
    (s) => dropEffect(s, { clipId: 'c', effectText: '{"type":"effect","effectId":"blur","category":"video"}', transitionText: '' }),
    { clips: [clip()] },
    { doc: { clips: [{ effects: [{ name: 'blur', category: 'video' }] }] } },
  ],
  [
    'a transition that does not read is logged',
    (s) => dropEffect(s, { clipId: 'c', effectText: '', transitionText: '{' }),
    { clips: [clip()] },
    { logs: [['error', 'Erro ao processar drop de transição:', expect.anything()]] },
  ],
];

describe('drop edits', () => {
  it.each(cases)('%s', (_what, edit, over, change) => {
    const out = edit(editState(over));
    expect(out).toMatchObject(change);
    expect(Object.keys(out).filter((k) => out[k as keyof Change] !== undefined).sort()).toEqual(Object.keys(change).sort());
  });
});
