// Putting items on the timeline and moving them: what a drag carries, where a
// drop lands (snapping), the move of a group of selected clips, new clips on a
// lane or on a new track, and effects or transitions dropped on a clip.
//
// Drag data can come from another program, so everything read from a drag is
// checked: a value that does not parse, a number that is not finite or is
// negative, or an asset name that is not a single plain file name counts as
// absent. Every function answers new lists and never changes a record.

import { DEFAULT_TRANSITION_DURATION, DRAG_KEYS, IMAGE_CLIP_DURATION } from './constants';
import { hasOverlap, isImageName, isRecord, knowTypeByAssetName, nextTrackId, trackKindOf } from './helpers';
import { isFileName } from './names';
import type {
  AssetKind,
  Clip,
  ClipEffect,
  ClipTransition,
  ClipType,
  Dimensions,
  EffectCategory,
  Notify,
  Track,
} from './types';

const DEFAULT_TEXT_FONT = 'SofiaRoughBlackInline';
export const EFFECT_REFUSED_MESSAGE = 'Effect not availible for this type of clip';
export const EFFECT_DROP_ERROR_LOG = 'Erro ao processar drop de efeito:';
export const TRANSITION_DROP_ERROR_LOG = 'Erro ao processar drop de transição:';

/** Reads one data key of a drag ("" when absent). */
export type DragReader = (key: string) => string;

function isCount(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v) && v >= 0;
}

/** A text tile's payload. */
interface TextPayload {
  type: 'text';
  font: string | null;
}

/** A source range of the source monitor (its `id` is not used). */
export interface RangePayload {
  type?: undefined;
  name: string;
  beginmoment: number;
  duration: number;
}

export type DropPayload = TextPayload | RangePayload;

/**
 * The "application/json" value of a drag, checked: a text payload (with a
 * plain font name or none) or a source range with a plain name and finite,
 * non-negative numbers; anything else is null.
 */
export function parseDropPayload(text: string): DropPayload | null {
  if (!text) return null;
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(v)) return null;
  if (v.type === 'text') {
    const font = typeof v.font === 'string' && isFileName(v.font) ? v.font : null;
    if (v.font !== undefined && v.font !== null && font === null) return null;
    return { type: 'text', font };
  }
  if (typeof v.name !== 'string' || !isFileName(v.name)) return null;
  const beginmoment = v.beginmoment === undefined ? 0 : v.beginmoment;
  const duration = v.duration === undefined ? 0 : v.duration;
  if (!isCount(beginmoment) || !isCount(duration)) return null;
  return { name: v.name, beginmoment, duration };
}

/** What a drop on the timeline reads from its drag. */
export interface DragInfo {
  isTimelineClip: boolean;
  /** `start` of the dragged timeline clip when the drag began. */
  anchor: number;
  /** Seconds from the clip's left edge to where it was grabbed. */
  offset: number;
  assetName: string | null;
  payload: DropPayload | null;
}

function readCount(text: string): number | null {
  if (text === '') return 0;
  const n = Number(text);
  return isCount(n) ? n : null;
}

/**
 * The drop-relevant content of a drag, or null when its numbers are not
 * finite non-negative decimals (such a drag changes nothing).
 */
export function readDrag(get: DragReader): DragInfo | null {
  const anchor = readCount(get(DRAG_KEYS.anchorStart));
  const offset = readCount(get(DRAG_KEYS.clickOffset));
  if (anchor === null || offset === null) return null;
  const name = get(DRAG_KEYS.assetName);
  return {
    isTimelineClip: get(DRAG_KEYS.isTimelineClip) === 'true',
    anchor,
    offset,
    assetName: name && isFileName(name) ? name : null,
    payload: parseDropPayload(get(DRAG_KEYS.json)),
  };
}

/**
 * Where the left edge of what is dropped lands with the pointer at
 * `pointerTime`: the pointer's time less where the item was grabbed (a clip
 * grabbed 2 s in lands 2 s before the pointer), on a lane and off it alike.
 */
export function dropStart(pointerTime: number, drag: DragInfo): number {
  return pointerTime - drag.offset;
}

/** The name a drop stands for: "assetName", else a source range's name. */
export function dropName(drag: DragInfo): string | null {
  if (drag.assetName) return drag.assetName;
  return rangeOf(drag.payload)?.name ?? null;
}

// ---- drag starts -----------------------------------------------------------

/** What a clip block's drag start writes (the clip on a locked track writes nothing). */
export function clipDragEntries(args: {
  clip: Clip;
  trackLocked: boolean;
  pointerX: number;
  blockLeft: number;
  zoom: number;
}): [string, string][] {
  const { clip, trackLocked, pointerX, blockLeft, zoom } = args;
  if (trackLocked) return [];
  const entries: [string, string][] = [
    [DRAG_KEYS.clickOffset, String((pointerX - blockLeft) / zoom)],
    [DRAG_KEYS.assetName, clip.name],
    [DRAG_KEYS.isTimelineClip, 'true'],
  ];
  if (clip.trackId !== 0) entries.push([DRAG_KEYS.previousTrackId, String(clip.trackId)]);
  if (clip.color) entries.push([DRAG_KEYS.previousColor, clip.color]);
  entries.push([DRAG_KEYS.anchorStart, String(clip.start)]);
  return entries;
}

/** What a media tile's drag start writes. */
export function mediaDragEntries(name: string): [string, string][] {
  return [
    [DRAG_KEYS.clickOffset, '0'],
    [DRAG_KEYS.assetName, name],
    [DRAG_KEYS.isTimelineClip, 'false'],
  ];
}

/** The selection once a clip's drag starts: that clip alone unless it is selected. */
export function selectionForDrag(selected: readonly string[], clipId: string): string[] | null {
  return selected.includes(clipId) ? null : [clipId];
}

// ---- snapping ----------------------------------------------------------------

/**
 * The drop time with snapping on: the nearest of the previous clip's end and
 * the next clip's start on the track (a tie goes to the previous end; there is
 * no distance limit). With snapping off, no track or no other clip there, the
 * time itself.
 */
export function snapTime(
  clips: readonly Clip[],
  time: number,
  ignoreId: string | null,
  trackId: number | null,
  enabled: boolean,
): number {
  if (!enabled || trackId === null) return time;
  const others = clips.filter((c) => c.trackId === trackId && c.id !== ignoreId).sort((a, b) => a.start - b.start);
  if (others.length === 0) return time;
  let prev: Clip | undefined;
  let next: Clip | undefined;
  for (const c of others) {
    if (c.start <= time) prev = c;
    else if (!next) next = c;
  }
  const prevEnd = prev ? prev.start + prev.duration : null;
  const nextStart = next ? next.start : null;
  if (prevEnd === null) return nextStart ?? time;
  if (nextStart === null) return prevEnd;
  return Math.abs(nextStart - time) < Math.abs(prevEnd - time) ? nextStart : prevEnd;
}

// ---- moves -------------------------------------------------------------------

/** The kind of track a clip belongs on: its `type`, else by its name (no toast). */
function clipKind(clip: Clip, clips: readonly Clip[]): AssetKind | null {
  return clip.type ?? knowTypeByAssetName(clip.name, true, clips);
}

export interface TimelineLists {
  clips: Clip[];
  tracks: Track[];
}

/**
 * Moves the selected clips by the drag of one of them: Δt = time − anchor,
 * Δtrack = target track − the dragged clip's track. A clip that would collide
 * on its target track (with any other clip where it was, or with a moved
 * clip where it now is), or whose target track is of another kind, goes to a
 * fresh track above every id in use or already given in this move. A clip
 * that changes track gets a new colour. The moved clips go to the end of the
 * list; tracks missing above the highest existing one are made.
 */
export function planGroupMove(args: {
  clips: Clip[];
  tracks: Track[];
  selectedIds: readonly string[];
  draggedId: string | null;
  targetTrackId: number;
  time: number;
  anchor: number;
  randomColor: () => string;
}): TimelineLists | null {
  const { clips, tracks, selectedIds, draggedId, targetTrackId, time, anchor, randomColor } = args;
  if (selectedIds.length === 0) return null;
  const selected = new Set(selectedIds);
  const dt = time - anchor;
  const dragged = clips.find((c) => c.id === draggedId);
  const dTrack = dragged ? targetTrackId - dragged.trackId : 0;
  const trackById = new Map<number, Track>();
  for (const t of tracks) if (!trackById.has(t.id)) trackById.set(t.id, t);
  let n = Math.max(targetTrackId, ...tracks.map((t) => t.id));
  const moved: Clip[] = [];
  for (const c of clips) {
    if (!selected.has(c.id)) continue;
    let target = Math.max(0, c.trackId + dTrack);
    const start = Math.max(0, c.start + dt);
    const kind = clipKind(c, clips);
    const track = trackById.get(target);
    const kindDiffers = track !== undefined && track.type !== (kind && trackKindOf(kind));
    const collides =
      hasOverlap(clips, target, start, c.duration, c.id) || hasOverlap(moved, target, start, c.duration, c.id);
    if (collides || kindDiffers) {
      n = Math.max(n, ...moved.map((m) => m.trackId)) + 1;
      target = n;
    }
    moved.push({ ...c, start, trackId: target, color: target === c.trackId ? c.color : randomColor() });
  }
  const rest = clips.filter((c) => !selected.has(c.id));
  const existingMax = tracks.length ? Math.max(...tracks.map((t) => t.id)) : -1;
  let nextTracks = tracks;
  if (moved.some((m) => m.trackId > existingMax)) {
    const added: Track[] = [];
    for (const m of moved) {
      if (trackById.has(m.trackId) || added.some((t) => t.id === m.trackId)) continue;
      const kind = clipKind(m, clips);
      added.push({ id: m.trackId, type: trackKindOf(kind ?? 'video'), lock: false, visible: true });
    }
    const firsts = new Map<number, Track>();
    for (const t of [...tracks, ...added]) if (!firsts.has(t.id)) firsts.set(t.id, t);
    nextTracks = [...firsts.values()].sort((a, b) => a.id - b.id);
  }
  return { clips: [...rest, ...moved], tracks: nextTracks };
}

// ---- new clips -----------------------------------------------------------------

/** What is known of the asset a new clip is made from. */
export interface AssetInfo {
  duration: number;
  dimensions?: Dimensions | null;
}

function textFields(kind: string, font: string | null | undefined) {
  return kind === 'text'
    ? { font: font || DEFAULT_TEXT_FONT, font_size: 14, font_shine: { size: 0, intensity: 0, color: null } }
    : { font: null, font_size: null, font_shine: null };
}

/** The source range a drop carries, if any. */
export function rangeOf(payload: DropPayload | null): RangePayload | null {
  return payload && payload.type !== 'text' ? payload : null;
}

/**
 * Seconds of a marked range on the timeline: its marked length, cut where
 * it would read past the end of a source of known length; null when it lies
 * wholly past that end.
 */
function rangeSpan(range: RangePayload, sourceLength: number | null): number | null {
  if (sourceLength === null) return range.duration;
  const span = Math.min(range.duration, sourceLength - range.beginmoment);
  return span > 0 ? span : null;
}

/** A new item dropped on a lane: appended there, or sent to a new track. */
export type LaneItemPlan =
  | { kind: 'append'; clip: Clip }
  | { kind: 'newTrack'; name: string; inPoint: number; clipKind: ClipType | 'text'; payload: DropPayload | null }
  | { kind: 'none' };

/**
 * A library tile, a text tile or a source range dropped on a lane at `time`:
 * it joins the lane when a clip of its length (a range's marked length, else
 * the default length) fits there and the track is of its kind; otherwise it
 * goes to a new track. A still image's asset runs 10 s whatever its
 * recorded length.
 */
export function planLaneItem(args: {
  drag: DragInfo;
  clips: readonly Clip[];
  track: Track;
  time: number;
  asset: AssetInfo | undefined;
  newId: () => string;
  randomColor: () => string;
  notify?: Notify;
}): LaneItemPlan {
  const { drag, clips, track, time, asset, newId, randomColor, notify } = args;
  const payload = drag.payload;
  const isText = payload?.type === 'text';
  const name = dropName(drag) ?? (isText ? (drag.assetName ?? payload.font ?? 'Text') : null);
  if (name === null) return { kind: 'none' };
  const kind: AssetKind | 'text' | null = isText ? 'text' : knowTypeByAssetName(name, true, clips, notify);
  if (kind === null) return { kind: 'none' };
  const range = rangeOf(payload);
  const assetLength = asset ? (isImageName(name) ? IMAGE_CLIP_DURATION : asset.duration) : null;
  const defaultLength = isText ? 5 : assetLength !== null ? Math.min(assetLength, 10) : 5;
  const sourceLimit = isText ? 3600 : (assetLength ?? 10);
  const length = range && range.duration !== 0 ? rangeSpan(range, assetLength) : defaultLength;
  if (length === null) return { kind: 'none' };
  if (!hasOverlap(clips, track.id, time, length) && track.type === kind) {
    return {
      kind: 'append',
      clip: {
        id: newId(),
        name: isText ? 'Text' : name,
        start: time,
        duration: length,
        originalduration: length,
        beginmoment: range?.beginmoment ?? 0,
        color: randomColor(),
        trackId: track.id,
        maxduration: sourceLimit,
        dimensions: asset?.dimensions ?? null,
        scale: 1,
        type: kind as ClipType,
        ...textFields(kind, isText ? payload.font : null),
        font_color: '#ffffff',
      },
    };
  }
  if (isText) {
    return { kind: 'newTrack', name: payload.font || 'Text', inPoint: 0, clipKind: 'text', payload };
  }
  return { kind: 'newTrack', name, inPoint: range?.beginmoment ?? 0, clipKind: kind as ClipType, payload };
}

/**
 * A drop on the timeline outside the lanes: only below the last lane does it
 * act, by making a new track. Answers what `addClipOnNewTrack` is to be
 * called with, or null.
 */
export function planTimelineDrop(args: {
  drag: DragInfo;
  clips: readonly Clip[];
  /** Whether the pointer is below the last lane. */
  belowLanes: boolean;
  /** The timeline clip being dragged, when the drag is one. */
  dragged?: Clip;
  notify?: Notify;
}): { name: string; inPoint: number; clipKind: AssetKind | 'text'; payload: DropPayload | null } | null {
  const { drag, clips, belowLanes, dragged, notify } = args;
  const payload = drag.payload;
  const name = dropName(drag);
  if (!belowLanes) return null;
  if (drag.isTimelineClip && dragged) {
    const kind = dragged.type ?? knowTypeByAssetName(dragged.name, true, clips, notify);
    return kind === null ? null : { name: dragged.name, inPoint: dragged.beginmoment, clipKind: kind, payload: null };
  }
  if (name === null && payload === null) return null;
  if (payload?.type === 'text') return { name: payload.font || 'New Text', inPoint: 0, clipKind: 'text', payload };
  if (name === null) return null;
  const kind = knowTypeByAssetName(name, true, clips, notify);
  if (kind === null) return null;
  return { name, inPoint: rangeOf(payload)?.beginmoment ?? 0, clipKind: kind, payload };
}

/**
 * A clip on a new track (`addClipOnNewTrack`), as a change of the current
 * lists: a track {id one above the largest, type kind} and the clip at
 * `start`. A timeline clip being dragged (`dragged`) moves there with all its
 * fields, in the dragged clip's place in the list; otherwise a new clip is
 * made: a source range keeps its marked length (cut at the source's end), a
 * still image runs 10 s, anything else the probed length (10 s when the
 * probe failed). Null when the kind is unknown or the range lies past the
 * source's end.
 */
export function planNewTrackClip(args: {
  clips: readonly Clip[];
  tracks: readonly Track[];
  name: string;
  start: number;
  inPoint: number | undefined;
  kind: AssetKind | 'text' | null | undefined;
  font: string | null;
  /** The source's length by the probe; null when it failed or none was made. */
  probedLength: number | null;
  /** A source range the drop carries. */
  range?: RangePayload | null;
  dragged: Clip | undefined;
  dimensions: Dimensions | null | undefined;
  newId: () => string;
  randomColor: () => string;
  notify?: Notify;
}): TimelineLists | null {
  const { clips, tracks, name, start, inPoint, font, probedLength, range, dragged, dimensions, newId, randomColor, notify } =
    args;
  const kind = args.kind ?? knowTypeByAssetName(name, true, clips, notify);
  if (!kind) return null;
  const trackKind: ClipType = trackKindOf(kind);
  const id = nextTrackId(tracks);
  const newTracks: Track[] = [...tracks, { id, type: trackKind }];
  if (dragged) {
    const moved: Clip = { ...dragged, start, trackId: id, color: randomColor() };
    return { clips: clips.map((c) => (c.id === dragged.id ? moved : c)), tracks: newTracks };
  }
  const known = kind !== 'text' && isImageName(name) ? IMAGE_CLIP_DURATION : probedLength;
  const length = known ?? 10;
  const span = range && range.duration !== 0 ? rangeSpan(range, known) : length === 0 ? 10 : length;
  if (span === null) return null;
  const clip: Clip = {
    id: newId(),
    name: kind === 'text' ? 'Text' : name,
    start,
    duration: span,
    originalduration: range && range.duration !== 0 ? span : length,
    color: randomColor(),
    trackId: id,
    maxduration: length,
    beginmoment: inPoint ? inPoint : 0,
    dimensions: dimensions ?? null,
    scale: 1,
    type: trackKind,
    ...textFields(kind, font),
    font_color: '#ffffff',
  };
  return { clips: [...clips, clip], tracks: newTracks };
}

// ---- effects and transitions ------------------------------------------------------

export interface EffectDropResult {
  /** The clip with what it accepted, or null when it stays as it is. */
  clip: Clip | null;
  toast: string | null;
  logs: [string, unknown][];
}

function parseEffect(text: string): { effectId: string; category: EffectCategory } {
  const v: unknown = JSON.parse(text);
  if (!isRecord(v) || typeof v.effectId !== 'string' || (v.category !== 'video' && v.category !== 'audio')) {
    throw new Error('not an effect');
  }
  return { effectId: v.effectId, category: v.category };
}

function parseTransition(text: string): { transitionId: string; duration: number } {
  const v: unknown = JSON.parse(text);
  if (!isRecord(v) || typeof v.transitionId !== 'string') throw new Error('not a transition');
  if (v.duration !== undefined && v.duration !== null && !isCount(v.duration)) throw new Error('bad duration');
  const duration = isCount(v.duration) && v.duration !== 0 ? v.duration : DEFAULT_TRANSITION_DURATION;
  return { transitionId: v.transitionId, duration };
}

/**
 * An effect and/or transition dropped on a clip. An image clip refuses audio
 * effects and an audio clip video effects (with the toast; a transition of the
 * same drag is then refused too); video and text clips take both.
 */
export function planClipEffectDrop(args: {
  clip: Clip;
  clips: readonly Clip[];
  effectText: string;
  transitionText: string;
  newId: () => string;
}): EffectDropResult {
  const { clip, clips, effectText, transitionText, newId } = args;
  const logs: [string, unknown][] = [];
  let next: Clip = clip;
  if (effectText) {
    try {
      const e = parseEffect(effectText);
      const kind = knowTypeByAssetName(clip.name, false, clips);
      if ((kind === 'image' && e.category === 'audio') || (kind === 'audio' && e.category === 'video')) {
        return { clip: null, toast: EFFECT_REFUSED_MESSAGE, logs };
      }
      const effect: ClipEffect = { id: newId(), name: e.effectId, category: e.category, instanceId: newId() };
      next = { ...next, effects: [...(next.effects ?? []), effect] };
    } catch (err) {
      logs.push([EFFECT_DROP_ERROR_LOG, err]);
    }
  }
  if (transitionText) {
    try {
      const t = parseTransition(transitionText);
      const transition: ClipTransition = { id: newId(), name: t.transitionId, duration: t.duration };
      next = { ...next, transitions: [...(next.transitions ?? []), transition] };
    } catch (err) {
      logs.push([TRANSITION_DROP_ERROR_LOG, err]);
    }
  }
  return { clip: next === clip ? null : next, toast: null, logs };
}
