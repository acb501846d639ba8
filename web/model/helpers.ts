// Small shared functions over the clip and track lists. They take the lists
// as arguments so that the root component can call them with its state and
// other panels can call them with any list (an export copy, a working copy).

import { mediaKindOf } from './assets';
import { COLOR_CLASSES, COLOR_MAP, DEFAULT_ACCENT_COLOR, INVALID_FILE_TYPE_MESSAGE } from './constants';
import type { AssetKind, Clip, ClipType, Notify, Track } from './types';

/** Whether a value is a record whose fields can be read (not null, not a list). */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** `v` limited to [lo, hi]. */
export function clamp(v: number, lo: number, hi: number): number {
  return Math.min(hi, Math.max(lo, v));
}

/** A new random UUID for a clip, keyframe, effect or transition. */
export function newId(): string {
  return crypto.randomUUID();
}

/** The id for a new track: one above the largest in use, 0 for the first. */
export function nextTrackId(tracks: readonly Track[]): number {
  let max = -1;
  for (const t of tracks) if (t.id > max) max = t.id;
  return max + 1;
}

/**
 * The tracks that hold at least one clip: non-audio tracks first, then audio
 * tracks, each group by ascending id. Earlier means drawn on top.
 */
export function getVisibleTracks(tracks: readonly Track[], clips: readonly Clip[]): Track[] {
  const used = new Set<number>();
  for (const c of clips) used.add(c.trackId);
  return inLayerOrder(tracks.filter((t) => used.has(t.id)));
}

/** The order of the timeline's rows: non-audio tracks first, then audio tracks, each group by ascending id. */
export function rowOrder(a: Pick<Track, 'id' | 'type'>, b: Pick<Track, 'id' | 'type'>): number {
  return Number(a.type === 'audio') - Number(b.type === 'audio') || a.id - b.id;
}

function inLayerOrder(tracks: readonly Track[]): Track[] {
  return [...tracks].sort(rowOrder);
}

/**
 * The rows of the timeline: one per distinct track id (the later entry of an
 * id gives its fields), non-audio tracks first, then audio tracks, each group
 * by ascending id.
 */
export function timelineRows(tracks: readonly Track[]): Track[] {
  const byId = new Map<number, Track>();
  for (const t of tracks) byId.set(t.id, t);
  return inLayerOrder([...byId.values()]);
}

/**
 * Whether a span [start, start + duration) on a track collides with a clip
 * already there (other than `ignoreId`). Clips may touch or overlap by up to
 * 0.01 s at either end.
 */
export function hasOverlap(
  clips: readonly Clip[],
  trackId: number,
  start: number,
  duration: number,
  ignoreId?: string | null,
): boolean {
  return clips.some(
    (c) =>
      c.trackId === trackId &&
      c.id !== ignoreId &&
      start < c.start + c.duration - 0.01 &&
      start + duration > c.start + 0.01,
  );
}

/** Whether a file name names a still image (by its extension). */
export function isImageName(name: string): boolean {
  return mediaKindOf(name) === 'image';
}

/** The kind of track a clip of `kind` belongs on: a still image goes on a video track. */
export function trackKindOf(kind: AssetKind): ClipType {
  return kind === 'image' ? 'video' : kind;
}

/**
 * The kind of a media file by its name: "image" ("video" when `forTrack`
 * asks for the kind of track it belongs on), "audio" or "video". A name whose
 * extension is in no list takes the `type` of the first clip of that name
 * (so text clips resolve to "text"); failing that the result is null and,
 * when `notify` is given, the invalid-type toast is shown.
 *
 * Pass `notify` only from the user's own actions (drops, imports): calls made
 * while rendering or from timers must stay silent, because a toast sets state.
 */
export function knowTypeByAssetName(
  name: string,
  forTrack: boolean,
  clips: readonly Clip[],
  notify?: Notify,
): AssetKind | null {
  const kind = mediaKindOf(name);
  if (kind) return forTrack ? trackKindOf(kind) : kind;
  const clip = clips.find((c) => c.name === name);
  if (clip?.type) return clip.type;
  notify?.(INVALID_FILE_TYPE_MESSAGE, 'error');
  return null;
}

/** The first selected clip, or undefined when nothing is selected or that clip is gone. */
export function firstSelectedClip(clips: readonly Clip[], selectedClipIds: readonly string[]): Clip | undefined {
  return selectedClipIds.length ? clips.find((c) => c.id === selectedClipIds[0]) : undefined;
}

/**
 * The kind of the first selected clip (by its name, never with a toast), or
 * null when nothing is selected or that clip is gone.
 */
export function typeofclip(
  clips: readonly Clip[],
  selectedClipIds: readonly string[],
): AssetKind | null {
  const clip = firstSelectedClip(clips, selectedClipIds);
  return clip ? knowTypeByAssetName(clip.name, false, clips) : null;
}

/** One of the seven colour classes, each with probability 1/7. */
export function randomClipColor(random: () => number = Math.random): string {
  const i = Math.min(COLOR_CLASSES.length - 1, Math.floor(random() * COLOR_CLASSES.length));
  return COLOR_CLASSES[i];
}

/** The colour a clip's colour class stands for (the inspector's accent). */
export function colorForClass(
  colorClass: string | null | undefined,
  colorMap: Readonly<Record<string, string>> = COLOR_MAP,
): string {
  if (colorClass != null && Object.prototype.hasOwnProperty.call(colorMap, colorClass)) {
    return colorMap[colorClass];
  }
  return DEFAULT_ACCENT_COLOR;
}

/** Key of a clip's window in `timelineThumbs`: id, in-point and length. */
export function timelineThumbKey(clip: Pick<Clip, 'id' | 'beginmoment' | 'duration'>): string {
  return `${clip.id}-${clip.beginmoment}-${clip.duration}`;
}
