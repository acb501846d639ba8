// Arithmetic of animated clip properties: evaluation of keys with fades, the
// speed curve (timeline time <-> source time), re-timing of keys and clip
// length after a change of the speed curve, the keyed edit of a property, and
// the mapping between a keyframe lane's height and a value.
//
// Local time is seconds from the clip's `start`; source time is seconds into
// the media after the clip's in-point.

import { NO_NEXT_CLIP_GAP } from './constants';
import { clamp, newId } from './helpers';
import type {
  Clip,
  ClipKeyframes,
  Keyframe,
  KeyframeProperty,
  KeyframeValue,
  KeyframeValueMap,
  SpeedPoint,
} from './types';

type AnyKey = Keyframe<unknown>;
type Timed = { time: number };

const byTime = (a: Timed, b: Timed) => a.time - b.time;

/**
 * The list itself when it is already in time order, else a sorted copy.
 * Either way the caller never reorders the stored list.
 */
function sortedByTime<T extends Timed>(list: readonly T[]): readonly T[] {
  for (let i = 1; i < list.length; i++) {
    if (!(list[i - 1].time <= list[i].time)) return [...list].sort(byTime);
  }
  return list;
}

// Time order of stored key lists, remembered per list. Every frame evaluates
// every animated property of every clip, and walking all keys of all lists
// to check their order costs more than the evaluation itself. Key lists are
// replaced, never changed in place, so a list seen once keeps its order; the
// length check catches a list that was grown or shrunk in place all the same.
const orderOfList = new WeakMap<readonly Timed[], { length: number; ordered: readonly Timed[] }>();

function storedKeysInOrder<T extends Timed>(list: readonly T[]): readonly T[] {
  const known = orderOfList.get(list);
  if (known !== undefined && known.length === list.length) return known.ordered as readonly T[];
  const ordered = sortedByTime(list);
  orderOfList.set(list, { length: list.length, ordered });
  return ordered;
}

/** Value of a property that has no keys; 0 for an unknown property name. */
export function valueWithoutKeys<P extends KeyframeProperty>(property: P): KeyframeValueMap[P];
export function valueWithoutKeys(property: string): KeyframeValue;
export function valueWithoutKeys(property: string): KeyframeValue {
  switch (property) {
    case 'volume':
      return 0;
    case 'zoom':
      return 1;
    case 'position':
      return { x: 0, y: 0 };
    case 'rotation3d':
      return { rot: 0, rot3d: 0 };
    case 'speed':
      return 1;
    case 'opacity':
      return 1;
    default:
      return 0;
  }
}

function keysOf(clip: Clip, property: string): readonly AnyKey[] | undefined {
  const kf = clip.keyframes as Record<string, AnyKey[] | undefined> | undefined;
  return kf?.[property];
}

/** Linear interpolation between two stored key values of a property. */
function lerpValue(property: string, a: unknown, b: unknown, f: number): KeyframeValue {
  if (property === 'position') {
    const pa = a as Partial<KeyframeValueMap['position']> | undefined;
    const pb = b as Partial<KeyframeValueMap['position']> | undefined;
    const ax = Number(pa?.x);
    const ay = Number(pa?.y);
    return { x: ax + f * (Number(pb?.x) - ax), y: ay + f * (Number(pb?.y) - ay) };
  }
  if (property === 'rotation3d') {
    const ra = a as Partial<KeyframeValueMap['rotation3d']> | undefined;
    const rb = b as Partial<KeyframeValueMap['rotation3d']> | undefined;
    const ar = Number(ra?.rot ?? 0);
    const a3 = Number(ra?.rot3d ?? 0);
    return {
      rot: ar + f * (Number(rb?.rot ?? 0) - ar),
      rot3d: a3 + f * (Number(rb?.rot3d ?? 0) - a3),
    };
  }
  const na = Number(a);
  return na + f * (Number(b) - na);
}

/**
 * A stored key value handed out as the value at a held end: object values
 * (position, rotation3d) are copied so that a caller changing the result
 * cannot change the saved key.
 */
function heldValue(value: unknown): KeyframeValue {
  if (value !== null && typeof value === 'object') return { ...(value as object) } as KeyframeValue;
  return value as KeyframeValue;
}

/**
 * Value of a property at timeline time `time`: keys interpolated linearly
 * (held before the first and after the last key), then the clip's fades.
 */
export function getInterpolatedValueWithFades<P extends KeyframeProperty>(
  time: number,
  clip: Clip,
  property: P,
): KeyframeValueMap[P];
export function getInterpolatedValueWithFades(
  time: number,
  clip: Clip,
  property: string,
): KeyframeValue;
export function getInterpolatedValueWithFades(
  time: number,
  clip: Clip,
  property: string,
): KeyframeValue {
  return applyFades(getKeyedValue(time, clip, property), time - clip.start, clip, property);
}

/**
 * The keys' own value of a property at timeline time `time`, without the
 * clip's fades: keys interpolated linearly, held before the first and after
 * the last key; the property's value without keys when it has none. This is
 * the value an edit of the property writes.
 */
export function getKeyedValue<P extends KeyframeProperty>(time: number, clip: Clip, property: P): KeyframeValueMap[P];
export function getKeyedValue(time: number, clip: Clip, property: string): KeyframeValue;
export function getKeyedValue(time: number, clip: Clip, property: string): KeyframeValue {
  const t = time - clip.start;
  const stored = keysOf(clip, property);
  if (!stored || stored.length === 0) return valueWithoutKeys(property);
  const keys = storedKeysInOrder(stored);
  const last = keys.length - 1;
  // The comparisons are negated so that a time that is not a number, or a
  // key without a time, holds a key's value instead of reaching the search
  // (which needs two keys that enclose the time).
  if (last === 0 || !(t > keys[0].time)) return heldValue(keys[0].value);
  if (!(t < keys[last].time)) return heldValue(keys[last].value);
  // First index whose time is >= t; the pair (hi - 1, hi) is then the first
  // pair of neighbours with a.time <= t <= b.time.
  let lo = 1;
  let hi = last;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (keys[mid].time < t) lo = mid + 1;
    else hi = mid;
  }
  const a = keys[hi - 1];
  const b = keys[hi];
  const span = b.time - a.time;
  const f = span === 0 ? 0 : (t - a.time) / span;
  return lerpValue(property, a.value, b.value, f);
}

/**
 * The clip's fades applied to a value at local time `t`: opacity is scaled,
 * volume (dB) is lowered by the fade factor in decibels, floored at -100 dB.
 * Other properties pass through. Where fade-in and fade-out overlap the
 * fade-in wins.
 */
export function applyFades<V>(value: V, t: number, clip: Clip, property: string): V {
  let fadeIn: number;
  let fadeOut: number;
  if (property === 'opacity') {
    fadeIn = clip.fadein || 0;
    fadeOut = clip.fadeout || 0;
  } else if (property === 'volume') {
    fadeIn = clip.fadeinAudio || 0;
    fadeOut = clip.fadeoutAudio || 0;
  } else {
    return value;
  }
  let g = 1;
  if (t < fadeIn && fadeIn > 0) {
    g = t / fadeIn;
  } else if (t > clip.duration - fadeOut && fadeOut > 0) {
    g = 1 - (t - (clip.duration - fadeOut)) / fadeOut;
  }
  g = Math.min(1, Math.max(0, g));
  if (property === 'opacity') return ((value as number) * g) as V;
  if (g <= 0) return -100 as V;
  return Math.max(-100, (value as number) + 20 * Math.log10(g)) as V;
}

/**
 * Source seconds consumed after `t` seconds of timeline under a speed curve
 * that is piecewise linear between keys and constant outside them. Without
 * keys it is `t`.
 */
export function integrateSpeed(t: number, keys: readonly SpeedPoint[] | null | undefined): number {
  if (!keys || keys.length === 0) return t;
  const k = sortedByTime(keys);
  let sum = 0;
  // Leading segment from 0 to the first key at the first key's speed.
  if (k[0].time > 0) {
    if (0 >= t) return sum;
    const d = Math.min(k[0].time, t) - 0;
    if (d > 0) sum += k[0].value * d;
  }
  // One segment between each pair of neighbouring keys, speed linear in it.
  for (let i = 0; i + 1 < k.length; i++) {
    const s0 = k[i].time;
    if (s0 >= t) return sum;
    const s1 = k[i + 1].time;
    const c = Math.min(s1, t);
    const d = c - s0;
    if (d <= 0) continue; // also keys at equal times: no division below
    const v0 = k[i].value;
    const vc = v0 + ((k[i + 1].value - v0) * d) / (s1 - s0);
    sum += ((v0 + vc) / 2) * d;
  }
  // Trailing segment from the last key on at the last key's speed.
  const lastKey = k[k.length - 1];
  if (lastKey.time >= t) return sum;
  sum += lastKey.value * (t - lastKey.time);
  return sum;
}

/**
 * Local time at which `s` source seconds have been consumed: bisection over
 * [0, 20 s], 64 steps at most, within 0.0001 s of source time.
 */
export function invertSpeedIntegral(s: number, keys: readonly SpeedPoint[] | null | undefined): number {
  if (!keys || keys.length === 0) return s;
  let low = 0;
  let high = 20 * s;
  for (let i = 0; i < 64; i++) {
    const mid = (low + high) / 2;
    const v = integrateSpeed(mid, keys);
    if (Math.abs(v - s) < 0.0001) return mid;
    if (v < s) low = mid;
    else high = mid;
  }
  return (low + high) / 2;
}

/**
 * Source seconds between local time 0 and local time `t` under a speed
 * curve: `integrateSpeed` from 0 on; before 0 (a clip lengthened at its left
 * edge) the speed of the first key holds, as it does up to that key.
 */
export function sourceSpan(t: number, keys: readonly SpeedPoint[]): number {
  if (t >= 0 || keys.length === 0) return integrateSpeed(t, keys);
  return sortedByTime(keys)[0].value * t;
}

/**
 * The speed of a curve (keys given) at local time `t`: the first key's value
 * up to the first key, the last key's from the last key on, and linear
 * between the two keys that enclose the time.
 */
export function speedOfCurve(t: number, keys: readonly SpeedPoint[]): number {
  const k = sortedByTime(keys);
  if (!(t > k[0].time)) return k[0].value;
  const last = k[k.length - 1];
  if (!(t < last.time)) return last.value;
  const i = k.findIndex((key) => key.time >= t);
  const a = k[i - 1];
  const b = k[i];
  return b.time > a.time ? a.value + ((t - a.time) / (b.time - a.time)) * (b.value - a.value) : b.value;
}

// A key moved by −t on the timeline and by −source in the source.
function shiftedKey(k: AnyKey, t: number, source: number): AnyKey {
  const moved: AnyKey = { ...k, time: k.time - t };
  if (k.originalTime !== undefined) moved.originalTime = k.originalTime - source;
  return moved;
}

/**
 * The keys of a clip whose left edge moves to its local time `t` (a split's
 * right part, a left trim): what played at `t` plays at 0, and source times
 * count from the source reached there. The speed curve is cut at `t`, a key
 * at 0 holding the speed there; every other key moves by −t. A lone key is
 * one value throughout and stays as it is.
 */
export function keyframesFrom(keyframes: ClipKeyframes, t: number): ClipKeyframes {
  if (t === 0) return keyframes;
  const speed = (keyframes.speed ?? []).map((k) => ({ time: k.time, value: Number(k.value) }));
  const source = sourceSpan(t, speed);
  const out: Record<string, AnyKey[] | undefined> = { ...keyframes };
  for (const [property, list] of Object.entries(keyframes) as [string, AnyKey[] | undefined][]) {
    if (!Array.isArray(list) || list.length < 2) continue;
    if (property !== 'speed') {
      out[property] = list.map((k) => shiftedKey(k, t, source));
      continue;
    }
    const sorted = sortedByTime(list);
    const after = sorted.filter((k) => k.time >= t).map((k) => shiftedKey(k, t, source));
    // Keys before t go; unless one lies at t itself, the speed there starts the curve.
    const cut = after.length < sorted.length && after[0]?.time !== 0;
    out.speed = cut ? [{ id: newId(), time: 0, value: speedOfCurve(t, speed), originalTime: 0 }, ...after] : after;
  }
  return out as ClipKeyframes;
}

// Numeric speed curves, remembered per stored speed list (see orderOfList)
// so that a frame does not rebuild every clip's curve.
const speedPointsOfList = new WeakMap<readonly Keyframe<unknown>[], readonly SpeedPoint[]>();

/**
 * The clip's speed keys as numbers, sorted by time (empty when none). The
 * result is shared between calls for the same stored list: do not change it.
 */
export function speedPointsOf(clip: Clip): readonly SpeedPoint[] {
  const speed = clip.keyframes?.speed as readonly Keyframe<unknown>[] | undefined;
  if (!speed || speed.length === 0) return [];
  const known = speedPointsOfList.get(speed);
  if (known !== undefined && known.length === speed.length) return known;
  const points = speed.map((k) => ({ time: k.time, value: Number(k.value) })).sort(byTime);
  speedPointsOfList.set(speed, points);
  return points;
}

const RETIMED_PROPERTIES = ['opacity', 'volume', 'rotation3d', 'position', 'zoom'] as const;

/**
 * A copy of `keyframes` whose non-speed keys sit at the timeline times of
 * their source times under the given speed curve. Each key keeps its source
 * time in `originalTime` (taken from `time` when it had none).
 */
export function retimeKeyframes(
  keyframes: ClipKeyframes | null | undefined,
  speedKeys: readonly SpeedPoint[],
): ClipKeyframes {
  const out: ClipKeyframes = { ...keyframes };
  const record = out as Record<string, AnyKey[] | undefined>;
  for (const p of RETIMED_PROPERTIES) {
    const list = record[p];
    if (!list || list.length === 0) continue;
    record[p] = list.map((k) => {
      const u = k.originalTime ?? k.time;
      return { ...k, originalTime: u, time: invertSpeedIntegral(u, speedKeys) };
    });
  }
  return out;
}

/**
 * Seconds from the clip's start to the start of the next clip on its track,
 * or 7200 when none follows.
 */
export function getGapToNextClip(clip: Clip, clips: readonly Clip[]): number {
  let next = Infinity;
  for (const c of clips) {
    if (c.trackId === clip.trackId && c.start > clip.start && c.start < next) next = c.start;
  }
  return next === Infinity ? NO_NEXT_CLIP_GAP : next - clip.start;
}

/**
 * The clip list after re-timing the clip with `clip`'s id to `clip`'s speed
 * keys: its other keys move to their new timeline times and its length
 * becomes the source length under the curve, never past the next clip on the
 * track. Returns `clips` itself when `clip` has no speed keys or the list
 * holds no such clip with keyframes.
 */
export function applySpeedRetiming(clips: readonly Clip[], clip: Clip): Clip[] {
  const keys = speedPointsOf(clip);
  if (keys.length === 0) return clips as Clip[];
  let changed = false;
  const next = clips.map((c) => {
    if (c.id !== clip.id || !c.keyframes) return c;
    changed = true;
    return {
      ...c,
      keyframes: retimeKeyframes(c.keyframes, keys),
      duration: Math.min(invertSpeedIntegral(c.originalduration, keys), getGapToNextClip(c, clips)),
    };
  });
  return changed ? next : (clips as Clip[]);
}

/** What an edit lays over a property value: a number, or some members of an object value. */
export type KeyframeEditValue = number | Partial<KeyframeValueMap['position']> | Partial<KeyframeValueMap['rotation3d']>;

/** Tolerance within which an edit rewrites an existing key instead of adding one. */
export const KEY_MATCH_TOLERANCE = 0.05;

/**
 * The clip list after a value was set for a property at the time cursor
 * (`currentTime`, timeline seconds). With the property's lane closed and
 * fewer than two keys the property is one static value (a single key at 0);
 * otherwise the key within 0.05 s of the cursor is rewritten, or a new key is
 * inserted there. A speed edit re-times the clip. `clip` is the clip as the
 * caller saw it; its other fields are taken from the list.
 */
export function updateKeyframes(
  clips: readonly Clip[],
  clip: Clip,
  property: KeyframeProperty,
  value: KeyframeEditValue,
  currentTime: number,
): Clip[] {
  const t = currentTime - clip.start;
  const list: AnyKey[] = [...((clip.keyframes?.[property] as AnyKey[] | undefined) ?? [])];
  const write = (previous: unknown): unknown => {
    if (value !== null && typeof value === 'object') {
      const base = previous === undefined ? valueWithoutKeys(property) : previous;
      return { ...(base as object), ...value };
    }
    return value;
  };

  if (clip.activeKeyframeView !== property && list.length < 2) {
    if (list.length === 0) {
      list.push({ id: newId(), time: 0, value: write(undefined) });
    } else {
      list[0] = { ...list[0], value: write(list[0].value) };
    }
  } else {
    const i = list.findIndex((k) => Math.abs(k.time - t) <= KEY_MATCH_TOLERANCE);
    if (i !== -1) {
      list[i] = { ...list[i], value: write(list[i].value) };
    } else {
      const speed = speedPointsOf(clip);
      list.push({
        id: newId(),
        time: t,
        value: write(getInterpolatedValueWithFades(currentTime, clip, property)),
        originalTime: speed.length > 0 ? integrateSpeed(t, speed) : t,
      });
      list.sort(byTime);
    }
  }

  const keyframes = { ...clip.keyframes, [property]: list } as ClipKeyframes;
  let found = false;
  const next = clips.map((c) => {
    if (c.id !== clip.id) return c;
    found = true;
    return { ...c, keyframes };
  });
  if (!found) return clips as Clip[];
  if (property === 'speed') return applySpeedRetiming(next, { ...clip, keyframes });
  return next;
}

// ---- lane mappings: f is the height fraction, 0 at the bottom, 1 at the top --

export function laneToZoom(f: number): number {
  const x = clamp(f, 0, 1);
  return x <= 0.5 ? (x * 0.99) / 0.5 + 0.01 : ((x - 0.5) * 19) / 0.5 + 1;
}

export function zoomToLane(z: number): number {
  const x = clamp(z, 0.01, 20);
  return x <= 1 ? ((x - 0.01) * 0.5) / 0.99 : ((x - 1) * 0.5) / 19 + 0.5;
}

export function laneToVolume(f: number): number {
  return 60 * f - 30;
}

export function volumeToLane(v: number): number {
  return (v + 30) / 60;
}

export function laneToSpeed(f: number): number {
  const x = clamp(f, 0, 1);
  return x <= 0.5 ? 0.1 + (x / 0.5) * 0.9 : 1 + ((x - 0.5) / 0.5) * 9;
}

export function speedToLane(s: number): number {
  const x = clamp(s, 0.1, 10);
  return x <= 1 ? ((x - 0.1) / 0.9) * 0.5 : 0.5 + ((x - 1) / 9) * 0.5;
}
