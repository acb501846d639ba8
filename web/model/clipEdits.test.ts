import { describe, expect, it } from 'vitest';
import type { Change, EditState } from './change';
import {
  addKeyframe,
  clearKeyframes,
  closeClipMenu,
  deleteKeyframe,
  deleteSelection,
  fadeDrag,
  hideLaneTooltip,
  moveKeyframe,
  moveTrackToTop,
  moveTrackUp,
  openClipMenu,
  pasteClips,
  recoverAudio,
  removeClip,
  removeEffect,
  separateAudio,
  setKeyframe,
  setKeyframeView,
  showLaneTooltip,
  splitAndSelect,
  splitAtPlayhead,
  toggleTrackFlag,
  trimDrag,
  updateClips,
} from './clipEdits';
import { editState } from './testEditState';
import { makeClip } from './testClips';
import type { Asset } from './project';
import type { Track } from './types';

const clip = makeClip;
const video: Track = { id: 0, type: 'video' };
const asset = (name: string): Asset => ({ name, path: `/p/videos/${name}`, type: 'video', duration: 10, thumbnailUrl: '' });
const volumeKeys = { volume: [{ id: 'k1', time: 2, value: 0 }] };
const laneClip = clip({ activeKeyframeView: 'volume', keyframes: volumeKeys });
const menu = { x: 1, y: 2, type: 'video', clip: clip() };
const limits = { minStart: 0, maxEndTimestamp: 7200, maxDuration: 7200 };
const anyId = expect.any(String);

// Each edit: the state it reads and what its change holds (document fields,
// session values, its undo entry, its toast and console lines). `undo`
// undefined: no step of its own, the recorder takes the change.
/** What a change is expected to hold: records and lists matched by the fields given. */
type Expected = Record<string, unknown>;

const cases: [string, (s: EditState) => Change, Partial<EditState>, Expected][] = [
  [
    'a split at the cursor cuts the clip under it, selects the right part, is a step without tracks',
    (s) => splitAtPlayhead(s, { time: 4 }),
    { clips: [clip({ start: 2 })], tracks: [video] },
    {
      doc: { clips: [{ id: 'c', start: 2, duration: 2 }, { id: anyId, start: 4, duration: 8, beginmoment: 2 }] },
      session: { selectedClipIds: [anyId] },
      undo: 'stepWithoutTracks',
      toast: { message: 'Clip split!', type: 'success' },
    },
  ],
  [
    'a split with no clip under the cursor only says so',
    (s) => splitAtPlayhead(s, { time: 12 }),
    { clips: [clip()] },
    { toast: { message: 'No clip under the playhead', type: 'error' } },
  ],
  [
    'split and select: every clip cut, one side selected, a step without tracks',
    (s) => splitAndSelect(s, { side: 'left', time: 5 }),
    { clips: [clip()], selectedAssets: ['v.mp4'] },
    {
      doc: { clips: [{ id: 'c', duration: 5 }, { id: anyId, start: 5 }] },
      session: { selectedClipIds: ['c'], selectedAssets: [] },
      undo: 'stepWithoutTracks',
      toast: { message: 'Split and selected everything to the left', type: 'success' },
    },
  ],
  [
    'a paste places the clipboard at the time and selects it, a step with tracks',
    (s) => pasteClips(s, { clipboard: [clip({ duration: 2 })], time: 7 }),
    { clips: [clip({ duration: 2 })], tracks: [video] },
    {
      doc: { clips: [{ id: 'c' }, { id: anyId, start: 7, trackId: 0 }], tracks: [video] },
      session: { selectedClipIds: [anyId] },
      undo: 'step',
      toast: { message: 'Pasted 1 clips at playhead', type: 'success' },
    },
  ],
  [
    'a paste of an empty clipboard only says so',
    (s) => pasteClips(s, { clipboard: [], time: 7 }),
    {},
    { toast: { message: 'Clipboard is empty', type: 'error' } },
  ],
  [
    'deleting the selection, a step with tracks, names the media files to delete',
    (s) => deleteSelection(s),
    { clips: [clip({ name: 'v.mp4' }), clip({ id: 'd', start: 20 })], assets: [asset('v.mp4'), asset('a.mp4')], selectedAssets: ['v.mp4'] },
    { doc: { clips: [{ id: 'd' }], assets: [{ name: 'a.mp4' }] }, session: { selectedClipIds: [], selectedAssets: [] }, undo: 'step', result: ['v.mp4'] },
  ],
  ['deleting without a selection changes nothing', (s) => deleteSelection(s), { clips: [clip()] }, {}],
  ['removing a clip', (s) => removeClip(s, { clipId: 'c' }), { clips: [clip()] }, { doc: { clips: [] } }],
  ['removing a clip that is gone changes nothing', (s) => removeClip(s, { clipId: 'x' }), { clips: [clip()] }, {}],
  [
    'removing an effect',
    (s) => removeEffect(s, { clipId: 'c', effectId: 'e1' }),
    { clips: [clip({ effects: [{ id: 'e1', name: 'blur', category: 'video', instanceId: 'i1' }] })] },
    { doc: { clips: [{ effects: [] }] } },
  ],
  [
    'a track moved to the top',
    (s) => moveTrackToTop(s, { trackId: 0 }),
    { clips: [clip()], tracks: [video, { id: 1, type: 'video' }] },
    { doc: { clips: [{ id: 'c', trackId: 0 }], tracks: [{ id: 0, lock: false, mute: false }, { id: 1 }, { id: 2 }] } },
  ],
  [
    'moving up with no track below warns and changes nothing',
    (s) => moveTrackUp(s, { trackId: 0 }),
    { clips: [clip()], tracks: [video] },
    { logs: [['warn', 'Não há track abaixo da alvo para realizar o deslocamento.']] },
  ],
  ['a track locked', (s) => toggleTrackFlag(s, { flag: 0, trackId: 0 }), { tracks: [video] }, { doc: { tracks: [{ id: 0, lock: true }] } }],
  [
    'a trim drag: the clip at the mousedown trimmed by the travel (1 px = 0.02 s)',
    (s) => trimDrag(s, { origin: clip({ maxduration: 20 }), edge: 'right', dx: 100, limits, isImage: false }),
    { clips: [clip({ maxduration: 20, duration: 11 })] },
    { doc: { clips: [{ id: 'c', duration: 12 }] } },
  ],
  [
    'a trim drag back where the clip is changes nothing',
    (s) => trimDrag(s, { origin: clip({ maxduration: 20 }), edge: 'right', dx: 0, limits, isImage: false }),
    { clips: [clip({ maxduration: 20 })] },
    {},
  ],
  [
    'a fade drag, up to half the clip',
    (s) => fadeDrag(s, { clipId: 'c', field: 'fadeout', side: 'out', startValue: 0, seconds: -30 }),
    { clips: [clip()] },
    { doc: { clips: [{ fadeout: 5 }] } },
  ],
  [
    'a key added on the open lane',
    (s) => addKeyframe(s, { clipId: 'c', t: 5, f: 0.5 }),
    { clips: [laneClip] },
    { doc: { clips: [{ keyframes: { volume: [{ id: 'k1' }, { id: anyId, time: 5 }] } }] } },
  ],
  [
    'a key dragged to another time',
    (s) => moveKeyframe(s, { clipId: 'c', keyId: 'k1', property: 'volume', t: 3, f: 0.5 }),
    { clips: [laneClip] },
    { doc: { clips: [{ keyframes: { volume: [{ id: 'k1', time: 3 }] } }] } },
  ],
  [
    'a key deleted',
    (s) => deleteKeyframe(s, { clipId: 'c', keyId: 'k1', property: 'volume' }),
    { clips: [laneClip] },
    { doc: { clips: [{ keyframes: { volume: [] } }] } },
  ],
  [
    'a lane cleared and closed',
    (s) => clearKeyframes(s, { clipId: 'c', property: 'volume' }),
    { clips: [laneClip] },
    { doc: { clips: [{ keyframes: { volume: [] }, activeKeyframeView: null }] } },
  ],
  [
    'a lane opened',
    (s) => setKeyframeView(s, { clipId: 'c', property: 'opacity' }),
    { clips: [clip()] },
    { doc: { clips: [{ activeKeyframeView: 'opacity' }] } },
  ],
  [
    'the lane tooltip shows the value under the pointer',
    (s) => showLaneTooltip(s, { x: 3, y: 4, property: 'volume', f: 0.5 }),
    {},
    { session: { laneTooltip: { x: 3, y: 4, value: expect.any(String), visible: true } } },
  ],
  [
    'the lane tooltip hidden',
    (s) => hideLaneTooltip(s),
    { laneTooltip: { x: 3, y: 4, value: 'v', visible: true } },
    { session: { laneTooltip: { x: 3, y: 4, value: 'v', visible: false } } },
  ],
  ['a hidden lane tooltip stays as it is', (s) => hideLaneTooltip(s), { laneTooltip: null }, {}],
  [
    "the inspector's clip list update",
    (s) => updateClips(s, { update: (clips) => clips.map((c) => ({ ...c, name: 'b.mp4' })) }),
    { clips: [clip()] },
    { doc: { clips: [{ name: 'b.mp4' }] } },
  ],
  ["the inspector's update that keeps the list", (s) => updateClips(s, { update: (clips) => clips }), { clips: [clip()] }, {}],
  [
    "the inspector's keyed value at the time cursor",
    (s) => setKeyframe(s, { clipId: 'c', property: 'volume', value: 50, time: 5 }),
    { clips: [clip()] },
    { doc: { clips: [{ keyframes: { volume: [{ value: 50 }] } }] } },
  ],
  ['a keyed value of a clip that is gone', (s) => setKeyframe(s, { clipId: 'x', property: 'volume', value: 50, time: 5 }), { clips: [clip()] }, {}],
  ['the clip menu opened', (s) => openClipMenu(s, { x: 1, y: 2, assetType: 'video', clip: clip() }), {}, { session: { clipMenu: menu } }],
  ['the clip menu closed', (s) => closeClipMenu(s), { clipMenu: menu }, { session: { clipMenu: null } }],
  ['a closed clip menu stays closed', (s) => closeClipMenu(s), {}, {}],
  [
    'recovered audio',
    (s) => recoverAudio(s, { clipId: 'c' }),
    { clips: [clip({ mute: true })] },
    { doc: { clips: [{ mute: false }] }, toast: { message: 'Audio Restored', type: 'success' } },
  ],
  [
    'separated audio on a new audio track, the video muted',
    (s) => separateAudio(s, { clip: clip(), audioName: 'a.mp3' }),
    { clips: [clip()], tracks: [video] },
    {
      doc: { clips: [{ id: 'c', mute: true }, { name: 'a.mp3', type: 'audio', trackId: 1 }], tracks: [video, { id: 1, type: 'audio' }] },
      toast: { message: 'Audio Extracted', type: 'success' },
    },
  ],
];

describe('clip edits', () => {
  it.each(cases)('%s', (_what, edit, over, change) => {
    const s = editState(over);
    const out = edit(s);
    expect(out).toMatchObject(change);
    // Nothing more than the table says: no undo entry, toast or line it leaves out.
    expect(Object.keys(out).sort()).toEqual(Object.keys(change).sort());
  });

  it('never changes the state it reads', () => {
    const s = editState({ clips: [clip({ start: 2 })], tracks: [video], selectedClipIds: ['c'] });
    const copy = structuredClone(s);
    for (const [, edit] of cases) edit(s);
    expect(s).toEqual(copy);
  });
});
