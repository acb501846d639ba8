// Keyframe lanes: the arithmetic of the overlay that shows one animated
// property of a clip as a line through its keys on the clip's block, and the
// edits made on it with the pointer (add, drag, delete, clear). Pure
// functions over the clip list; the component measures the pointer and the
// block and passes the numbers in.
//
// Lane geometry: a height fraction f runs from 0 at the block's bottom to 1
// at its top; x = key time × zoom from the block's left edge.

import { clamp, newId } from './helpers';
import {
  getGapToNextClip,
  integrateSpeed,
  invertSpeedIntegral,
  laneToSpeed,
  laneToVolume,
  laneToZoom,
  retimeKeyframes,
  speedPointsOf,
  speedToLane,
  volumeToLane,
  zoomToLane,
} from './keyframes';
import type { Clip, ClipKeyframes, Keyframe, KeyframeProperty, SpeedPoint } from './types';

/** A click closer than this (seconds, strictly) to an existing key adds nothing. */
const LANE_KEY_TOLERANCE = 0.05;

/** The properties whose keys are added and dragged on the lane itself. */
export type LaneEditableProperty = 'volume' | 'opacity' | 'speed' | 'zoom';

const EDITABLE: ReadonlySet<string> = new Set(['volume', 'opacity', 'speed', 'zoom']);

export function isLaneEditable(property: string | null | undefined): property is LaneEditableProperty {
  return property != null && EDITABLE.has(property);
}

const LANE_POSITION_HINT = 'Use the edit mode on preview player';
export const CLEAR_LANE_TOOLTIP = 'Limpar todos os keyframes desta propriedade';
export const CLEAR_LANE_QUESTION = 'Do you want to delete all keyframes for this property?';

/** Height fraction of a pointer over a block: 0 at the bottom, 1 at the top, clamped. */
export function laneFraction(pointerY: number, blockTop: number, blockHeight: number): number {
  if (!(blockHeight > 0)) return 0;
  return clamp(1 - (pointerY - blockTop) / blockHeight, 0, 1);
}

/** Time (seconds from the clip's start) of a pointer over a block. */
export function laneTime(pointerX: number, blockLeft: number, zoom: number): number {
  return (pointerX - blockLeft) / zoom;
}

/** The value a height fraction stands for on an editable lane; null for position and rotation. */
function laneValue(property: string, f: number): number | null {
  switch (property) {
    case 'speed':
      return laneToSpeed(f);
    case 'volume':
      return laneToVolume(f);
    case 'zoom':
      return laneToZoom(f);
    case 'opacity':
      return f;
    default:
      return null;
  }
}

/** The hover text of a lane at height fraction f. */
export function laneHoverText(property: KeyframeProperty, f: number): string {
  switch (property) {
    case 'speed':
      return `${laneToSpeed(f).toFixed(2)}x`;
    case 'volume':
      return `${String(laneToVolume(f))} dB`;
    case 'zoom':
      return `${String(laneToZoom(f))}x`;
    case 'opacity':
      return `${Math.round(f * 100)}%`;
    default:
      return LANE_POSITION_HINT;
  }
}

/** Y of a value in a lane of `height` px, from its top. Position and rotation keys sit in the middle. */
export function laneY(value: unknown, height: number, property: KeyframeProperty): number {
  const v = Number(value);
  switch (property) {
    case 'speed':
      return (1 - speedToLane(v)) * height;
    case 'volume':
      return (1 - volumeToLane(v)) * height;
    case 'zoom':
      return (1 - zoomToLane(v)) * height;
    case 'opacity':
      return (1 - v) * height;
    default:
      return height / 2;
  }
}

/** The tooltip of a key's point. */
export function keyPointTooltip(property: KeyframeProperty, value: unknown): string {
  if (property === 'position') {
    const p = (value ?? {}) as { x?: unknown; y?: unknown };
    return ` X: ${String(p.x)},Y: ${String(p.y)} `;
  }
  if (property === 'rotation3d') {
    const r = (value ?? {}) as { rot?: unknown; rot3d?: unknown };
    return ` Rot: ${String(r.rot)},Rot3D: ${String(r.rot3d)} `;
  }
  return ` ${String(value)} `;
}

export interface LanePoint {
  id: string;
  x: number;
  y: number;
  tooltip: string;
}

/** The points of a lane (in list order) for a lane `height` px high at `zoom` px per second. */
export function lanePoints(clip: Clip, property: KeyframeProperty, zoom: number, height: number): LanePoint[] {
  const list = (clip.keyframes?.[property] ?? []) as Keyframe<unknown>[];
  return list.map((k) => ({
    id: k.id,
    x: k.time * zoom,
    y: laneY(k.value, height, property),
    tooltip: keyPointTooltip(property, k.value),
  }));
}

// ---- edits ------------------------------------------------------------------------

type AnyKey = Keyframe<unknown>;

function keysOf(clip: Clip, property: KeyframeProperty): AnyKey[] {
  return (clip.keyframes?.[property] ?? []) as AnyKey[];
}

function withKeys(clip: Clip, property: KeyframeProperty, list: AnyKey[]): ClipKeyframes {
  return { ...clip.keyframes, [property]: list } as ClipKeyframes;
}

function replaceClip(clips: readonly Clip[], clip: Clip): Clip[] {
  return clips.map((c) => (c.id === clip.id ? clip : c));
}

const byTime = (a: { time: number }, b: { time: number }) => a.time - b.time;

/** Source time of a local time on a clip: its speed curve when it has speed keys, else the time itself. */
function sourceTimeOf(clip: Clip, t: number): number {
  const speed = speedPointsOf(clip);
  return speed.length > 0 ? integrateSpeed(t, speed) : t;
}

/** The clip re-timed to its speed keys: other keys to their timeline times, length from the source length. */
function retimed(clip: Clip, speed: readonly SpeedPoint[], gap: number): Clip {
  return {
    ...clip,
    keyframes: retimeKeyframes(clip.keyframes, speed),
    duration: Math.min(invertSpeedIntegral(clip.originalduration, speed), gap),
  };
}

/**
 * The clip list after a click at local time `t` and height fraction `f` on
 * the clip's open lane: a key of the lane's value there, unless a key lies
 * less than 0.05 s away. A speed key re-times the clip (never past the next
 * clip on its track). Unchanged list when the clip is gone or its open lane
 * is not editable on the lane.
 */
export function addKeyframeAt(clips: readonly Clip[], clipId: string, t: number, f: number, id: string = newId()): Clip[] {
  const clip = clips.find((c) => c.id === clipId);
  const property = clip?.activeKeyframeView;
  if (!clip || !isLaneEditable(property)) return clips as Clip[];
  const value = laneValue(property, f) as number;
  const list = keysOf(clip, property);
  if (list.some((k) => Math.abs(k.time - t) < LANE_KEY_TOLERANCE)) return clips as Clip[];
  const next = [...list, { id, time: t, value, originalTime: sourceTimeOf(clip, t) }].sort(byTime);
  let updated: Clip = { ...clip, keyframes: withKeys(clip, property, next) };
  if (property === 'speed') {
    updated = retimed(updated, speedPointsOf(updated), getGapToNextClip(updated, clips));
  }
  return replaceClip(clips, updated);
}

/**
 * The clip list while a key is dragged to local time `t` and height fraction
 * `f`: the key stays between its neighbours (0 before the first, the clip's
 * length after the last) and takes the lane's value. A key of another
 * property than speed keeps its source time in step (`originalTime` is its
 * new time on the clip's speed curve); a speed key keeps its `originalTime`
 * and re-times the clip, never past the next clip on its track.
 */
export function dragKeyframe(
  clips: readonly Clip[],
  clipId: string,
  keyId: string,
  property: KeyframeProperty,
  t: number,
  f: number,
): Clip[] {
  const clip = clips.find((c) => c.id === clipId);
  if (!clip || !isLaneEditable(property)) return clips as Clip[];
  const list = keysOf(clip, property);
  const i = list.findIndex((k) => k.id === keyId);
  if (i === -1) return clips as Clip[];
  const lower = i > 0 ? list[i - 1].time : 0;
  const upper = (i + 1 < list.length ? list[i + 1].time : 0) || clip.duration;
  const time = Math.min(upper, Math.max(lower, t));
  const value = laneValue(property, f) as number;
  const key: AnyKey =
    property === 'speed' ? { ...list[i], time, value } : { ...list[i], time, value, originalTime: sourceTimeOf(clip, time) };
  const nextList = list.map((k, j) => (j === i ? key : k)).sort(byTime);
  let updated: Clip = { ...clip, keyframes: withKeys(clip, property, nextList) };
  if (property === 'speed') {
    updated = retimed(updated, speedPointsOf(updated), getGapToNextClip(updated, clips));
  }
  return replaceClip(clips, updated);
}

/**
 * The clip list without one key. Removing a speed key re-times the clip to
 * the speed keys left (without the bound of the next clip); removing the
 * last one gives the clip back its source length and its other keys their
 * unwarped times.
 */
export function deleteKeyframe(clips: readonly Clip[], clipId: string, keyId: string, property: KeyframeProperty): Clip[] {
  const clip = clips.find((c) => c.id === clipId);
  if (!clip) return clips as Clip[];
  const list = keysOf(clip, property);
  if (!list.some((k) => k.id === keyId)) return clips as Clip[];
  let updated: Clip = { ...clip, keyframes: withKeys(clip, property, list.filter((k) => k.id !== keyId)) };
  if (property === 'speed') updated = retimed(updated, speedPointsOf(updated), Infinity);
  return replaceClip(clips, updated);
}

/** The clip list with the property's keys emptied and the clip's lane closed (the length stays). */
export function clearLaneKeys(clips: readonly Clip[], clipId: string, property: KeyframeProperty): Clip[] {
  const clip = clips.find((c) => c.id === clipId);
  if (!clip) return clips as Clip[];
  return replaceClip(clips, { ...clip, keyframes: withKeys(clip, property, []), activeKeyframeView: null });
}

/** The clip list with the clip's open lane set (a property) or closed (null). */
export function setKeyframeView(clips: readonly Clip[], clipId: string, property: KeyframeProperty | null): Clip[] {
  const clip = clips.find((c) => c.id === clipId);
  if (!clip || clip.activeKeyframeView === property) return clips as Clip[];
  return replaceClip(clips, { ...clip, activeKeyframeView: property });
}
