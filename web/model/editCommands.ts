// The commands that change clips already on the timeline, as pure functions
// of the lists: trim limits and trims, fade drags, splits, paste placement,
// the plan of a deletion, the track commands, the clip menu's position and
// the separated audio clip. editActions.ts binds them to the store, the
// pointer, the clipboard and the back end.

import { NO_NEXT_CLIP_GAP } from './constants';
import { hasOverlap, knowTypeByAssetName, newId, nextTrackId, randomClipColor, rowOrder, trackKindOf } from './helpers';
import { invertSpeedIntegral, keyframesFrom, sourceSpan, speedPointsOf } from './keyframes';
import { isFileName } from './names';
import type { Clip, Track } from './types';

// ---- texts ------------------------------------------------------------------------------

const SPLIT_NOT_UNDER_PLAYHEAD = 'Selected clip is not under the playhead';
const SPLIT_MULTIPLE = 'Multiple clips found! Select one to split.';
const SPLIT_NONE = 'No clip under the playhead';
export const SPLIT_DONE = 'Clip split!';
export const SPLIT_SELECT_PREFIX = 'Split and selected everything to the ';
export const COPIED_SUFFIX = ' clips copied';
export const CLIPBOARD_EMPTY = 'Clipboard is empty';
export const PASTED_PREFIX = 'Pasted ';
export const PASTED_SUFFIX = ' clips at playhead';
export const ASSET_DELETED_PREFIX = 'Asset ';
export const ASSET_DELETED_SUFFIX = ' deleted';
export const ASSET_DELETE_FAILED = 'Error to delete asset';
export const ASSET_DELETE_FAILED_LOG = 'err to delete asset: ';
export const NO_TRACK_BELOW_WARNING = 'Não há track abaixo da alvo para realizar o deslocamento.';
export const AUDIO_RESTORED = 'Audio Restored';
export const AUDIO_EXTRACTED = 'Audio Extracted';
export const AUDIO_EXTRACT_FAILED = 'Error in Audio Extract';
export const AUDIO_EXTRACT_FAILED_LOG = 'Error in copy_file';

// ---- trims ------------------------------------------------------------------------------

/** The shortest a trim leaves a clip, seconds. */
const MIN_CLIP_DURATION = 0.1;
/** Drag units per pixel of pointer travel. */
const TRIM_UNITS_PER_PX = 0.2;

export interface TrimLimits {
  minStart: number;
  maxDuration: number;
  maxEndTimestamp: number;
}

/**
 * Where a clip's edges may go on its track: not before the end of the
 * previous clip (the last other clip starting at or before it) and not past
 * the start of the next one (the first other clip starting at or after its
 * end), 0 and 7200 s when there is none.
 */
export function getTrimLimits(clips: readonly Clip[], clip: Clip): TrimLimits {
  const others = clips.filter((c) => c.trackId === clip.trackId && c.id !== clip.id).sort((a, b) => a.start - b.start);
  const end = clip.start + clip.duration;
  let previous: Clip | undefined;
  for (const c of others) if (c.start <= clip.start) previous = c;
  const next = others.find((c) => c.start >= end);
  const minStart = previous ? previous.start + previous.duration : 0;
  const maxEndTimestamp = next ? next.start : NO_NEXT_CLIP_GAP;
  return { minStart, maxDuration: maxEndTimestamp - clip.start, maxEndTimestamp };
}

/**
 * The clip with one edge moved by `offset` drag units (5 units = 0.5 s). The
 * right edge stops at the source's end and the next clip's start; the left
 * edge at the source's start and the previous clip's end (an image has no
 * source limit and keeps its in-point at 0). A clip stays at least 0.1 s
 * long. Source times go through the clip's speed curve: a left edge moved
 * by c seconds moves the in-point by the source played in those c seconds,
 * and the keys with it (see keyframesFrom). Without speed keys the source
 * length follows the new length; with them it loses (or gains) what the
 * left edge cut off (or added). A clip already past a limit is not pulled
 * back by merely grabbing its edge.
 */
export function trimClip(clip: Clip, offset: number, edge: 'left' | 'right', limits: TrimLimits, isImage: boolean): Clip {
  const s = (offset / 5) * 0.5;
  const speed = speedPointsOf(clip);
  const keepSource = speed.length > 0;
  if (edge === 'right') {
    // The local time at which the source runs out.
    const sourceEnd = isImage ? Infinity : invertSpeedIntegral(clip.maxduration - clip.beginmoment, speed);
    const room = Math.max(0, Math.min(sourceEnd - clip.duration, limits.maxEndTimestamp - (clip.start + clip.duration)));
    const change = Math.max(-clip.duration + MIN_CLIP_DURATION, Math.min(s, room));
    const duration = clip.duration + change;
    return { ...clip, duration, originalduration: keepSource ? clip.originalduration : duration };
  }
  // Before the first speed key its speed holds: the source left before the
  // in-point lasts beginmoment / that speed on the timeline.
  const speedBefore = keepSource ? speed[0].value : 1;
  const sourceBefore = isImage ? Infinity : speedBefore > 0 ? clip.beginmoment / speedBefore : 0;
  const room = Math.max(0, Math.min(clip.start - limits.minStart, sourceBefore));
  const change = Math.min(Math.max(-room, s), clip.duration - MIN_CLIP_DURATION);
  const duration = clip.duration - change;
  const played = sourceSpan(change, speed);
  return {
    ...clip,
    start: clip.start + change,
    duration,
    originalduration: keepSource ? clip.originalduration - played : duration,
    beginmoment: isImage ? 0 : Math.max(0, clip.beginmoment + played),
    ...(clip.keyframes ? { keyframes: keyframesFrom(clip.keyframes, change) } : {}),
  };
}

/** Drag units of a trim drag after `dx` px of pointer travel (1 px is 0.02 s at any zoom). */
export function trimDragOffset(dx: number): number {
  return dx * TRIM_UNITS_PER_PX;
}

// ---- fades ------------------------------------------------------------------------------

export type FadeField = 'fadein' | 'fadeout' | 'fadeinAudio' | 'fadeoutAudio';

/** The field a fade handle drags: the audio fades of audio assets, the video fades of all others. */
export function fadeField(side: 'in' | 'out', assetType: string | null | undefined): FadeField {
  if (assetType === 'audio') return side === 'in' ? 'fadeinAudio' : 'fadeoutAudio';
  return side === 'in' ? 'fadein' : 'fadeout';
}

/**
 * A fade's length while its handle is dragged `d` seconds: the fade-in grows
 * to the right, the fade-out to the left; 0 to half the clip.
 */
export function fadeDragValue(startValue: number, d: number, side: 'in' | 'out', duration: number): number {
  const v = side === 'in' ? startValue + d : startValue - d;
  return Math.min(duration / 2, Math.max(0, v));
}

// ---- splits -----------------------------------------------------------------------------

/** Whether t lies strictly inside the clip. */
function under(clip: Clip, t: number): boolean {
  return clip.start < t && t < clip.start + clip.duration;
}

export type SplitTarget = { clip: Clip } | { error: string };

/**
 * The clip that splitAtPlayhead cuts: with a selection, the first clip under
 * the cursor that is selected; without one, the only clip under the cursor.
 */
export function splitTarget(clips: readonly Clip[], selectedClipIds: readonly string[], t: number): SplitTarget {
  const underCursor = clips.filter((c) => under(c, t));
  if (selectedClipIds.length > 0) {
    const chosen = underCursor.find((c) => selectedClipIds.includes(c.id));
    return chosen ? { clip: chosen } : { error: SPLIT_NOT_UNDER_PLAYHEAD };
  }
  if (underCursor.length >= 2) return { error: SPLIT_MULTIPLE };
  if (underCursor.length === 0) return { error: SPLIT_NONE };
  return { clip: underCursor[0] };
}

/**
 * The two parts of a clip cut at timeline time t: the left keeps the id, the
 * right is a new clip starting at t whose in-point is the source time where
 * the left part ends (through the speed curve) and whose keys are re-timed
 * to start there (see keyframesFrom), so the footage and its animation run
 * on across the cut. Everything else goes to both parts unchanged, but each
 * part gets its own source length (its own length without speed keys, as a
 * trim does; the source it covers with them), so that a later change of
 * speed cannot stretch a part past its source.
 */
export function splitClip(clip: Clip, t: number, rightId: string = newId()): [Clip, Clip] {
  const leftLength = t - clip.start;
  const rightLength = clip.duration - leftLength;
  const speed = speedPointsOf(clip);
  const played = sourceSpan(leftLength, speed);
  const follow = speed.length === 0;
  const left: Clip = { ...clip, duration: leftLength, originalduration: follow ? leftLength : played };
  const right: Clip = {
    ...clip,
    id: rightId,
    start: t,
    duration: rightLength,
    beginmoment: clip.beginmoment + played,
    originalduration: follow
      ? rightLength
      : Math.max(clip.originalduration - played, sourceSpan(clip.duration, speed) - played),
    ...(clip.keyframes ? { keyframes: keyframesFrom(clip.keyframes, leftLength) } : {}),
  };
  return [left, right];
}

const byStart = (a: Clip, b: Clip) => a.start - b.start;

/** The clip list with one clip cut at t (sorted by start) and the id of its right part. */
export function splitOne(clips: readonly Clip[], target: Clip, t: number, rightId: string = newId()): { clips: Clip[]; rightId: string } {
  const [left, right] = splitClip(target, t, rightId);
  return { clips: [...clips.filter((c) => c.id !== target.id), left, right].sort(byStart), rightId };
}

/**
 * Every clip under t cut there (locked tracks too), sorted by start, and the
 * selection: the clips that end at or before t (left) or start at or after
 * t (right), with 0.01 s of slack.
 */
export function splitAll(
  clips: readonly Clip[],
  t: number,
  side: 'left' | 'right',
  makeId: () => string = newId,
): { clips: Clip[]; selectedClipIds: string[] } {
  const out: Clip[] = [];
  for (const c of clips) {
    if (under(c, t)) out.push(...splitClip(c, t, makeId()));
    else out.push(c);
  }
  out.sort(byStart);
  const selected = out.filter((c) => (side === 'left' ? c.start + c.duration <= t + 0.01 : c.start >= t - 0.01));
  return { clips: out, selectedClipIds: selected.map((c) => c.id) };
}

// ---- copy and paste -----------------------------------------------------------------------

/** The selected clips in list order, as they are. */
export function clipsToCopy(clips: readonly Clip[], selectedClipIds: readonly string[]): Clip[] {
  const sel = new Set(selectedClipIds);
  return clips.filter((c) => sel.has(c.id));
}

/**
 * The lists after pasting the clipboard at time P (never before 0): each
 * clip keeps its offset from the earliest one and its track, moving one
 * track up (whatever its type) while it would overlap a clip there, the
 * earlier pasted ones included. Pasted clips are copies with new ids; a
 * missing track is made for them. Tracks are sorted non-audio first, then
 * by id.
 */
export function pastePlan(
  clipboard: readonly Clip[],
  clips: readonly Clip[],
  tracks: readonly Track[],
  P: number,
  makeId: () => string = newId,
): { clips: Clip[]; tracks: Track[]; pastedIds: string[] } {
  const at = Number.isFinite(P) && P > 0 ? P : 0;
  const m = Math.min(...clipboard.map((c) => c.start));
  const working = [...clips];
  const workingTracks = [...tracks];
  const pastedIds: string[] = [];
  for (const c of clipboard) {
    const start = at + (c.start - m);
    let trackId = c.trackId;
    while (hasOverlap(working, trackId, start, c.duration)) trackId += 1;
    const pasted: Clip = { ...c, id: makeId(), start, trackId };
    working.push(pasted);
    pastedIds.push(pasted.id);
    if (!workingTracks.some((t) => t.id === trackId)) {
      const kind = knowTypeByAssetName(c.name, true, working);
      workingTracks.push({ id: trackId, type: trackKindOf(kind ?? 'video') });
    }
  }
  return { clips: working, tracks: workingTracks.sort(rowOrder), pastedIds };
}

// ---- deletion ---------------------------------------------------------------------------

export interface DeletePlan<A> {
  clips: Clip[];
  assets: A[];
  /** Names of the deleted assets, whose files are to be deleted. */
  files: string[];
}

/**
 * The lists after deleting the selected clips and the selected media: the
 * media leave the asset list and take their media clips with them (text
 * clips that merely read the same words stay). Null when nothing is
 * selected.
 */
export function deletePlan<A extends { name: string }>(
  clips: readonly Clip[],
  assets: readonly A[],
  selectedClipIds: readonly string[],
  selectedAssets: readonly string[],
): DeletePlan<A> | null {
  if (selectedClipIds.length === 0 && selectedAssets.length === 0) return null;
  const selClips = new Set(selectedClipIds);
  const names = new Set(selectedAssets);
  const deleted = assets.filter((a) => names.has(a.name));
  const gone = new Set(deleted.map((a) => a.name));
  return {
    clips: clips.filter((c) => !selClips.has(c.id) && !(gone.has(c.name) && c.type !== 'text')),
    assets: assets.filter((a) => !names.has(a.name)),
    files: deleted.map((a) => a.name),
  };
}

/** Path of a media file of the project, or null when the name cannot be one file of that folder. */
export function mediaFilePath(projectPath: string, folder: 'videos' | 'extracted_audios', name: string): string | null {
  if (!isFileName(name)) return null;
  return `${projectPath.endsWith('/') ? projectPath : projectPath + '/'}${folder}/${name}`;
}

// ---- tracks -----------------------------------------------------------------------------

export interface TrackLists {
  clips: Clip[];
  tracks: Track[];
}

/**
 * Puts a track's clips on a new track 0 above all others: every other id goes
 * up by one; the target's old row, now empty, is pruned with the next clip
 * change. Lock and mute are not carried over.
 */
export function moveTrackToTop(clips: readonly Clip[], tracks: readonly Track[], trackId: number): TrackLists {
  const target = tracks.find((t) => t.id === trackId);
  const top: Track = { id: 0, type: target?.type ?? 'video', lock: false, mute: false };
  return {
    tracks: [top, ...tracks.map((t) => ({ ...t, id: t.id + 1 }))],
    clips: clips.map((c) => ({ ...c, trackId: c.trackId === trackId ? 0 : c.trackId + 1 })),
  };
}

/**
 * Swaps a track above the next lower one (the greatest id below it): the
 * target takes that id J and the tracks from J up to the target move up by
 * one, clips with them. Null when no track lies below.
 */
export function moveTrackUp(clips: readonly Clip[], tracks: readonly Track[], trackId: number): TrackLists | null {
  let j: number | null = null;
  for (const t of tracks) if (t.id < trackId && (j === null || t.id > j)) j = t.id;
  if (j === null) return null;
  const J = j;
  const remap = (id: number) => (id === trackId ? J : id >= J && id < trackId ? id + 1 : id);
  return {
    tracks: tracks.map((t) => ({ ...t, id: remap(t.id) })),
    clips: clips.map((c) => ({ ...c, trackId: remap(c.trackId) })),
  };
}

/** Toggles lock (0) or mute (1) of the track with that id. */
export function toggleTrackFlag(tracks: readonly Track[], flag: 0 | 1, trackId: number): Track[] {
  const key = flag === 0 ? 'lock' : 'mute';
  return tracks.map((t) => (t.id === trackId ? { ...t, [key]: !t[key] } : t));
}

// ---- clip menu and separated audio --------------------------------------------------------

const CLIP_MENU_WIDTH = 200;
const CLIP_MENU_HEIGHT = 180;

/** Where the clip menu opens: leftwards or upwards when it would leave the window. */
export function clipMenuPosition(x: number, y: number, windowWidth: number, windowHeight: number): { left: number; top: number } {
  return {
    left: x + CLIP_MENU_WIDTH > windowWidth ? x - CLIP_MENU_WIDTH : x,
    top: y + CLIP_MENU_HEIGHT > windowHeight ? y - CLIP_MENU_HEIGHT : y,
  };
}

/** Name of a video clip's separated audio: its name without the last extension, then ".mp3". */
export function separatedAudioName(name: string): string {
  const dot = name.lastIndexOf('.');
  return `${dot === -1 ? name : name.slice(0, dot)}.mp3`;
}

/**
 * The lists after a video clip's audio was separated: a new audio track
 * holding a copy of the clip (new id, the audio file's name, a new colour,
 * type "audio"), and the video clip muted.
 */
export function separateAudioPlan(
  clips: readonly Clip[],
  tracks: readonly Track[],
  clip: Clip,
  audioName: string,
  makeId: () => string = newId,
  color: string = randomClipColor(),
): TrackLists {
  const id = nextTrackId(tracks);
  const audio: Clip = { ...clip, id: makeId(), name: audioName, color, type: 'audio', trackId: id };
  return {
    tracks: [...tracks, { id, type: 'audio' }],
    clips: [...clips.map((c) => (c.id === clip.id ? { ...c, mute: true } : c)), audio],
  };
}

