// The pure edits of clips on the timeline: splits, paste, deletion, track
// commands, the results of trim, fade and keyframe drags, the keyframe lanes,
// the inspector's changes, the clip menu and audio separation. Each takes
// the state and its arguments and answers the change (see change.ts); what
// they need from outside (the time cursor, the clipboard, the pointer) comes
// in their arguments.
import { clipsChange, updateClip } from './change';
import type { Change, EditState } from './change';
import {
  AUDIO_EXTRACTED,
  AUDIO_RESTORED,
  CLIPBOARD_EMPTY,
  NO_TRACK_BELOW_WARNING,
  PASTED_PREFIX,
  PASTED_SUFFIX,
  SPLIT_DONE,
  SPLIT_SELECT_PREFIX,
  deletePlan,
  fadeDragValue,
  moveTrackToTop as planMoveToTop,
  moveTrackUp as planMoveUp,
  pastePlan,
  separateAudioPlan,
  splitAll,
  splitOne,
  splitTarget,
  toggleTrackFlag as flipTrackFlag,
  trimClip,
  trimDragOffset,
} from './editCommands';
import type { FadeField, TrimLimits } from './editCommands';
import { removeEffectFromClip } from './inspector';
import { addKeyframeAt, clearLaneKeys, deleteKeyframe as dropKey, dragKeyframe, laneHoverText, setKeyframeView as viewLane } from './keyframeLane';
import { updateKeyframes } from './keyframes';
import type { KeyframeEditValue } from './keyframes';
import type { Clip, KeyframeProperty } from './types';

type S = Readonly<EditState>;

// ---- splits, paste, deletion ---------------------------------------------------------------

/** Cuts the clip under the time cursor (the selected one, if any) and selects its right part. */
export function splitAtPlayhead(s: S, a: { time: number }): Change {
  const target = splitTarget(s.clips, s.selectedClipIds, a.time);
  if ('error' in target) return { toast: { message: target.error, type: 'error' } };
  const out = splitOne(s.clips, target.clip, a.time);
  return {
    doc: { clips: out.clips },
    session: { selectedClipIds: [out.rightId] },
    undo: 'stepWithoutTracks',
    toast: { message: SPLIT_DONE, type: 'success' },
  };
}

/** Cuts every clip under the time cursor and selects everything on one side. */
export function splitAndSelect(s: S, a: { side: 'left' | 'right'; time: number }): Change {
  const out = splitAll(s.clips, a.time, a.side);
  return {
    doc: { clips: out.clips },
    session: { selectedClipIds: out.selectedClipIds, selectedAssets: [] },
    undo: 'stepWithoutTracks',
    toast: { message: SPLIT_SELECT_PREFIX + a.side, type: 'success' },
  };
}

/** Pastes the clipboard's clips at `time` and selects them. */
export function pasteClips(s: S, a: { clipboard: readonly Clip[]; time: number }): Change {
  if (a.clipboard.length === 0) return { toast: { message: CLIPBOARD_EMPTY, type: 'error' } };
  const out = pastePlan(a.clipboard, s.clips, s.tracks, a.time);
  return {
    doc: { clips: out.clips, tracks: out.tracks },
    session: { selectedClipIds: out.pastedIds },
    undo: 'step',
    toast: { message: `${PASTED_PREFIX}${out.pastedIds.length}${PASTED_SUFFIX}`, type: 'success' },
  };
}

/**
 * Deletes the selected clips and the selected media with their clips; the
 * result names the media files to delete.
 */
export function deleteSelection(s: S): Change<string[]> {
  const plan = deletePlan(s.clips, s.assets, s.selectedClipIds, s.selectedAssets);
  if (!plan) return {};
  return {
    doc: { clips: plan.clips, assets: plan.assets },
    session: { selectedClipIds: [], selectedAssets: [] },
    undo: 'step',
    result: plan.files,
  };
}

export function removeClip(s: S, a: { clipId: string }): Change {
  const next = s.clips.filter((c) => c.id !== a.clipId);
  return clipsChange(s.clips, next.length === s.clips.length ? s.clips : next);
}

export function removeEffect(s: S, a: { clipId: string; effectId: string }): Change {
  return clipsChange(s.clips, removeEffectFromClip(s.clips, a.clipId, a.effectId));
}

// ---- tracks ------------------------------------------------------------------------------------

export function moveTrackToTop(s: S, a: { trackId: number }): Change {
  return { doc: planMoveToTop(s.clips, s.tracks, a.trackId) };
}

/** Swaps a track with the one below; warns and changes nothing when there is none. */
export function moveTrackUp(s: S, a: { trackId: number }): Change {
  const plan = planMoveUp(s.clips, s.tracks, a.trackId);
  return plan ? { doc: plan } : { logs: [['warn', NO_TRACK_BELOW_WARNING]] };
}

export function toggleTrackFlag(s: S, a: { flag: 0 | 1; trackId: number }): Change {
  return { doc: { tracks: flipTrackFlag(s.tracks, a.flag, a.trackId) } };
}

// ---- drags -------------------------------------------------------------------------------------

/**
 * One step of a trim drag: the clip as it was at the mousedown (`origin`)
 * trimmed by the pointer's travel `dx` within the limits of that moment.
 */
export function trimDrag(s: S, a: { origin: Clip; edge: 'left' | 'right'; dx: number; limits: TrimLimits; isImage: boolean }): Change {
  const t = trimClip(a.origin, trimDragOffset(a.dx), a.edge, a.limits, a.isImage);
  return clipsChange(
    s.clips,
    updateClip(s.clips, a.origin.id, (c) =>
      c.start === t.start && c.duration === t.duration && c.beginmoment === t.beginmoment ? c : t,
    ),
  );
}

/** One step of a fade drag: the fade `seconds` longer (in) or shorter (out) than at the mousedown. */
export function fadeDrag(s: S, a: { clipId: string; field: FadeField; side: 'in' | 'out'; startValue: number; seconds: number }): Change {
  return clipsChange(
    s.clips,
    updateClip(s.clips, a.clipId, (c) => {
      const v = fadeDragValue(a.startValue, a.seconds, a.side, c.duration);
      return c[a.field] === v ? c : { ...c, [a.field]: v };
    }),
  );
}

// ---- keyframe lanes ------------------------------------------------------------------------------

/** Adds a key of the open lane at clip time `t`, height fraction `f`. */
export function addKeyframe(s: S, a: { clipId: string; t: number; f: number }): Change {
  return clipsChange(s.clips, addKeyframeAt(s.clips, a.clipId, a.t, a.f));
}

export function moveKeyframe(s: S, a: { clipId: string; keyId: string; property: KeyframeProperty; t: number; f: number }): Change {
  return clipsChange(s.clips, dragKeyframe(s.clips, a.clipId, a.keyId, a.property, a.t, a.f));
}

export function deleteKeyframe(s: S, a: { clipId: string; keyId: string; property: KeyframeProperty }): Change {
  return clipsChange(s.clips, dropKey(s.clips, a.clipId, a.keyId, a.property));
}

/** Empties the property's keys and closes the lane. */
export function clearKeyframes(s: S, a: { clipId: string; property: KeyframeProperty }): Change {
  return clipsChange(s.clips, clearLaneKeys(s.clips, a.clipId, a.property));
}

export function setKeyframeView(s: S, a: { clipId: string; property: KeyframeProperty | null }): Change {
  return clipsChange(s.clips, viewLane(s.clips, a.clipId, a.property));
}

/** Shows what height fraction `f` stands for on the clip's open lane, at the pointer. */
export function showLaneTooltip(_s: S, a: { x: number; y: number; property: KeyframeProperty; f: number }): Change {
  return { session: { laneTooltip: { x: a.x, y: a.y, value: laneHoverText(a.property, a.f), visible: true } } };
}

export function hideLaneTooltip(s: S): Change {
  const t = s.laneTooltip;
  return t && t.visible ? { session: { laneTooltip: { ...t, visible: false } } } : {};
}

// ---- inspector -------------------------------------------------------------------------------------

/** The clip list through `update` (the inspector's working copy), or replaced by `clips`. */
export function updateClips(s: S, a: { update: Clip[] | ((clips: Clip[]) => Clip[]) }): Change {
  return clipsChange(s.clips, typeof a.update === 'function' ? a.update(s.clips) : a.update);
}

/** Sets a property's value at `time` on the clip as the list holds it now. */
export function setKeyframe(s: S, a: { clipId: string; property: KeyframeProperty; value: KeyframeEditValue; time: number }): Change {
  const current = s.clips.find((c) => c.id === a.clipId);
  if (!current) return {};
  return { doc: { clips: updateKeyframes(s.clips, current, a.property, a.value, a.time) } };
}

// ---- clip menu and audio ------------------------------------------------------------------------------

export function openClipMenu(_s: S, a: { x: number; y: number; assetType: string | null | undefined; clip: Clip }): Change {
  return { session: { clipMenu: { x: a.x, y: a.y, type: a.assetType, clip: a.clip } } };
}

export function closeClipMenu(s: S): Change {
  return s.clipMenu !== null ? { session: { clipMenu: null } } : {};
}

/** Unmutes a muted clip ("Recover Audio"). */
export function recoverAudio(s: S, a: { clipId: string }): Change {
  return clipsChange(s.clips, updateClip(s.clips, a.clipId, (c) => ({ ...c, mute: false })), {
    toast: { message: AUDIO_RESTORED, type: 'success' },
  });
}

/**
 * Puts the separated sound `audioName` of a video clip on a new audio track
 * and mutes the clip (`clip` stands in when the list no longer holds it).
 */
export function separateAudio(s: S, a: { clip: Clip; audioName: string }): Change {
  const current = s.clips.find((c) => c.id === a.clip.id) ?? a.clip;
  return { doc: separateAudioPlan(s.clips, s.tracks, current, a.audioName), toast: { message: AUDIO_EXTRACTED, type: 'success' } };
}
