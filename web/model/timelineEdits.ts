// The timeline's pure edits: zoom, snap, tracks and the clip selection.
import type { Change, EditState } from './change';
import { nextTrackId } from './helpers';
import { changeZoom } from './timelineView';

/** Zooms by `step` within the zoom's range. */
export function stepZoom(s: Readonly<EditState>, a: { step: number }): Change {
  return { session: { timelineZoom: changeZoom(s.timelineZoom, a.step) } };
}

/** Sets the zoom, kept within its range. */
export function setZoom(_s: Readonly<EditState>, a: { zoom: number }): Change {
  return { session: { timelineZoom: changeZoom(a.zoom, 0) } };
}

/** Turns snapping on or off and says so (`toastPrefix` + "ON"/"OFF"). */
export function toggleSnap(s: Readonly<EditState>, a: { toastPrefix: string }): Change {
  const on = !s.isSnapEnabled;
  return { session: { isSnapEnabled: on }, toast: { message: a.toastPrefix + (on ? 'ON' : 'OFF'), type: 'success' } };
}

/** Appends an empty video track; it lasts until the clip list next changes. */
export function addTrack(s: Readonly<EditState>): Change {
  return { doc: { tracks: [...s.tracks, { id: nextTrackId(s.tracks), type: 'video' }] } };
}

/** Selects a clip (alone, or added to / taken from the selection); the asset selection and the clip menu close. */
export function toggleClipSelection(s: Readonly<EditState>, a: { clipId: string; additive: boolean }): Change {
  const sel = s.selectedClipIds;
  const next = a.additive ? (sel.includes(a.clipId) ? sel.filter((id) => id !== a.clipId) : [...sel, a.clipId]) : [a.clipId];
  return { session: { selectedClipIds: next, selectedAssets: [], clipMenu: null } };
}

/** Selects exactly these clips (the rubber band). */
export function selectClips(_s: Readonly<EditState>, a: { clipIds: string[] }): Change {
  return { session: { selectedClipIds: a.clipIds } };
}
