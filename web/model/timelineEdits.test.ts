import { describe, expect, it } from 'vitest';
import type { Change, EditState } from './change';
import { editState } from './testEditState';
import { makeClip } from './testClips';
import { addTrack, selectClips, setZoom, stepZoom, toggleClipSelection, toggleSnap } from './timelineEdits';

const tracks = [{ id: 0, type: 'video' as const }];

// Each edit: the state it reads, and the whole change it answers (no undo
// entry of its own: the recorder takes document changes).
/** What a change is expected to hold: records and lists matched by the fields given. */
type Expected = Record<string, unknown>;

const cases: [string, (s: EditState) => Change, Partial<EditState>, Expected][] = [
  ['zoom in by a step', (s) => stepZoom(s, { step: 10 }), { timelineZoom: 40 }, { session: { timelineZoom: 50 } }],
  ['zoom past the top stops there', (s) => stepZoom(s, { step: 10 }), { timelineZoom: 195 }, { session: { timelineZoom: 200 } }],
  ['a set zoom below the range', (s) => setZoom(s, { zoom: -5 }), {}, { session: { timelineZoom: 1 } }],
  [
    'snap on, with its toast',
    (s) => toggleSnap(s, { toastPrefix: 'Snap: ' }),
    {},
    { session: { isSnapEnabled: true }, toast: { message: 'Snap: ON', type: 'success' } },
  ],
  [
    'snap off',
    (s) => toggleSnap(s, { toastPrefix: 'Magnetic Snap: ' }),
    { isSnapEnabled: true },
    { session: { isSnapEnabled: false }, toast: { message: 'Magnetic Snap: OFF', type: 'success' } },
  ],
  ['a video track above the others', (s) => addTrack(s), { tracks }, { doc: { tracks: [...tracks, { id: 1, type: 'video' }] } }],
  [
    'a click selects one clip alone and closes the asset selection and the menu',
    (s) => toggleClipSelection(s, { clipId: 'b', additive: false }),
    { selectedClipIds: ['a'], selectedAssets: ['v.mp4'] },
    { session: { selectedClipIds: ['b'], selectedAssets: [], clipMenu: null } },
  ],
  [
    'a shift-click adds a clip',
    (s) => toggleClipSelection(s, { clipId: 'b', additive: true }),
    { selectedClipIds: ['a'] },
    { session: { selectedClipIds: ['a', 'b'], selectedAssets: [], clipMenu: null } },
  ],
  [
    'a shift-click on a selected clip takes it away',
    (s) => toggleClipSelection(s, { clipId: 'a', additive: true }),
    { selectedClipIds: ['a', 'b'] },
    { session: { selectedClipIds: ['b'], selectedAssets: [], clipMenu: null } },
  ],
  ['the rubber band selects its clips', (s) => selectClips(s, { clipIds: ['c'] }), { clips: [makeClip()] }, { session: { selectedClipIds: ['c'] } }],
];

describe('timeline edits', () => {
  it.each(cases)('%s', (_what, edit, over, change) => {
    expect(edit(editState(over))).toEqual(change);
  });
});
