// The check of a project document as it is read from disk: every clip,
// track and asset is held to what the editor can use. A field with a wrong
// value that has a sound default is repaired; a record whose identity or
// place cannot be known (a clip without a time, a track without an id) is
// left out. Records that need nothing stay the very same objects, so a
// sound document costs no copies.
import { COLOR_CLASSES, DEFAULT_TRANSITION_DURATION, KEYFRAME_PROPERTIES } from './constants';
import { mediaKindOf } from './assets';
import { isRecord, newId, trackKindOf } from './helpers';
import { blendModeOf } from './pictureLayout';
import type { Asset, Clip, Track } from './project';

/** The longest time a document may hold, seconds (one day). */
const MAX_DOCUMENT_TIME = 86_400;

const TEXT_CLIP_NAME = 'Text';
const TEXT_FONT_SIZE = 14;
const CLIP_TYPES = ['video', 'audio', 'text'];
const TRACK_TYPES = ['video', 'audio', 'text', 'effects'];
const EFFECT_CATEGORIES = ['video', 'audio'];
const EFFECT_NUMBERS = ['vIntensity', 'hIntensity', 'frequency', 'intensity'];
const FADES = ['fadein', 'fadeout', 'fadeinAudio', 'fadeoutAudio'];

/** How many records of a document were repaired and how many left out. */
export interface Damage {
  repaired: number;
  leftOut: number;
}

export const NO_DAMAGE: Damage = Object.freeze({ repaired: 0, leftOut: 0 });

/** The toast after loading a damaged document. */
export function damageToast(damage: Damage): string {
  return `Damaged items in the project file: ${damage.repaired} repaired, ${damage.leftOut} left out`;
}

export function isDamaged(damage: Damage): boolean {
  return damage.repaired > 0 || damage.leftOut > 0;
}

type Check = (v: unknown) => boolean;

const isText: Check = (v) => typeof v === 'string';
const isIdText: Check = (v) => typeof v === 'string' && v !== '';
const isBool: Check = (v) => typeof v === 'boolean';
const isFinite: Check = (v) => typeof v === 'number' && Number.isFinite(v);
const isTime: Check = (v) => typeof v === 'number' && v >= 0 && v <= MAX_DOCUMENT_TIME;
const isLength: Check = (v) => isTime(v) && (v as number) > 0;
const isKeyTime: Check = (v) => isFinite(v) && Math.abs(v as number) <= MAX_DOCUMENT_TIME;
const isWhole: Check = (v) => Number.isSafeInteger(v) && (v as number) >= 0;
const isSize: Check = (v) => isRecord(v) && isFinite(v.x) && isFinite(v.y);
const oneOf = (list: readonly string[]): Check => (v) => typeof v === 'string' && list.includes(v);
const optional = (check: Check): Check => (v) => v === undefined || check(v);
const nullable = (check: Check): Check => (v) => v === undefined || v === null || check(v);
const isClipType = optional(oneOf(CLIP_TYPES));
// A mode name in any case: the compositor and the inspector read it lower-cased.
const isBlendMode: Check = (v) => blendModeOf(v) !== null;
const isEffectCategory = oneOf(EFFECT_CATEGORIES);
const isRotation: Check = (v) => isRecord(v) && isFinite(v.rot) && isFinite(v.rot3d);
const isOriginalTime = optional(isKeyTime);

// A record being checked: read through it, and the first change makes a
// copy, so the source is never touched.
class Fix {
  private copy: Record<string, unknown> | null = null;
  constructor(private readonly source: Record<string, unknown>) {}

  get(key: string): unknown {
    return (this.copy ?? this.source)[key];
  }

  set(key: string, value: unknown): void {
    (this.copy ??= { ...this.source })[key] = value;
  }

  // Keeps `key` when `check` accepts its value, else sets it to `fallback`
  // (a function of the record) or, with none, removes it.
  field(key: string, check: Check, fallback?: (f: Fix) => unknown): void {
    if (check(this.get(key))) return;
    if (fallback) {
      this.set(key, fallback(this));
    } else if (this.get(key) !== undefined) {
      this.copy ??= { ...this.source };
      delete this.copy[key];
    }
  }

  fields(rules: readonly FieldRule[]): void {
    for (const [key, check, fallback] of rules) this.field(key, check, fallback);
  }

  // Replaces a list field by its entries that `each` keeps (repaired);
  // anything but a list is removed.
  list(key: string, each: (v: unknown) => unknown): void {
    const value = this.get(key);
    if (value === undefined) return;
    if (!Array.isArray(value)) return this.field(key, () => false);
    const kept = keptEntries(value, each);
    if (kept !== value) this.set(key, kept);
  }

  get changed(): boolean {
    return this.copy !== null;
  }

  result<T>(): T {
    return (this.copy ?? this.source) as T;
  }
}

// The entries of `list` that `each` keeps, `list` itself when `each` keeps
// every one unchanged. `each` answers null to leave one out.
function keptEntries(list: unknown[], each: (v: unknown) => unknown): unknown[] {
  let out: unknown[] | null = null;
  list.forEach((v, i) => {
    const r = each(v);
    if (r === null || r !== v) out ??= list.slice(0, i);
    if (out && r !== null) out.push(r);
  });
  return out ?? list;
}

// Runs `rules` over a record: null when it is no record or `rules` leaves
// it out, else the record (repaired when needed).
function checked<T>(value: unknown, rules: (f: Fix) => boolean): T | null {
  if (!isRecord(value)) return null;
  const f = new Fix(value);
  return rules(f) ? f.result<T>() : null;
}

// The kind of track a file belongs on by its extension, null when unknown.
function kindByName(name: string): Clip['type'] | null {
  const kind = mediaKindOf(name);
  return kind && trackKindOf(kind);
}

function keyValueCheck(property: string): Check {
  if (property === 'position') return isSize;
  if (property === 'rotation3d') return isRotation;
  return isFinite;
}

function checkKeyframe(value: unknown, valueOk: Check): unknown {
  return checked(value, (f) => {
    if (!isKeyTime(f.get('time')) || !valueOk(f.get('value'))) return false;
    f.field('id', isIdText, newId);
    f.field('originalTime', isOriginalTime);
    return true;
  });
}

function checkKeyframes(f: Fix): void {
  const lanes = f.get('keyframes');
  if (lanes === undefined) return;
  if (!isRecord(lanes)) return f.field('keyframes', () => false);
  const lf = new Fix(lanes);
  for (const property of Object.keys(lanes)) {
    if (!KEYFRAME_PROPERTIES.includes(property as never)) {
      lf.field(property, () => false);
      continue;
    }
    const valueOk = keyValueCheck(property);
    lf.list(property, (k) => checkKeyframe(k, valueOk));
  }
  if (lf.changed) f.set('keyframes', lf.result());
}

function checkEffect(value: unknown): unknown {
  return checked(value, (f) => {
    if (!isText(f.get('name')) || !isEffectCategory(f.get('category'))) return false;
    f.fields(EFFECT_FIELDS);
    return true;
  });
}

function checkTransition(value: unknown): unknown {
  return checked(value, (f) => {
    if (!isText(f.get('name'))) return false;
    f.fields(TRANSITION_FIELDS);
    return true;
  });
}

// What makes a clip: a place on the timeline and, but for text, a file.
function clipIdentity(f: Fix): boolean {
  if (!isTime(f.get('start')) || !isLength(f.get('duration')) || !isWhole(f.get('trackId'))) return false;
  const type = f.get('type');
  if (type === 'text') {
    f.field('name', isText, () => TEXT_CLIP_NAME);
    return true;
  }
  const name = f.get('name');
  if (!isText(name)) return false;
  if (isClipType(type)) return true;
  // An unknown kind is read from the file name, when it tells one.
  const kind = kindByName(name as string);
  if (!kind) return false;
  f.set('type', kind);
  return true;
}

type Fallback = (f: Fix) => unknown;
type FieldRule = [key: string, check: Check, fallback?: Fallback];

const isTextClip = (f: Fix) => f.get('type') === 'text';
const isShine: Check = (v) => isRecord(v) && isFinite(v.size) && isFinite(v.intensity) && nullable(isText)(v.color);

// The fields of a clip after its identity, in the order they are checked
// (a fallback may read a field checked before it).
const CLIP_FIELDS: FieldRule[] = [
  ['id', isIdText, newId],
  ['beginmoment', isTime, () => 0],
  ['originalduration', isLength, (f) => f.get('duration')],
  ['maxduration', isLength, (f) => (f.get('beginmoment') as number) + (f.get('originalduration') as number)],
  // Any number: a fade of 0 or less is no fade to the compositor, the mix
  // and the timeline alike (and the inspector lets one be typed).
  ...FADES.map((key): FieldRule => [key, optional(isFinite)]),
  ['color', isText, () => COLOR_CLASSES[0]],
  ['dimensions', nullable(isSize), () => null],
  ['scale', optional(isFinite)],
  ['font', nullable(isText), () => null],
  ['font_size', nullable(isLength), (f) => (isTextClip(f) ? TEXT_FONT_SIZE : null)],
  ['font_color', optional(isText), () => '#ffffff'],
  ['font_bgcolor', optional(isText)],
  ['font_shine', nullable(isShine), () => null],
  ['bg_dimetions', optional(isSize)],
  ['mute', optional(isBool)],
  // Kept as written ("Screen" stays "Screen"): every reader lower-cases it.
  ['blendmode', optional(isBlendMode)],
  ['activeKeyframeView', nullable(oneOf(KEYFRAME_PROPERTIES)), () => null],
];

const EFFECT_FIELDS: FieldRule[] = [
  ['id', isIdText, newId],
  ['instanceId', isIdText, newId],
  ...EFFECT_NUMBERS.map((key): FieldRule => [key, optional(isFinite)]),
  ['active', optional(isBool)],
];

const TRANSITION_FIELDS: FieldRule[] = [
  ['id', isIdText, newId],
  ['duration', isLength, () => DEFAULT_TRANSITION_DURATION],
  ['type', optional((v) => v === 'in')],
];

const TRACK_FIELDS: FieldRule[] = [
  ['type', oneOf(TRACK_TYPES), () => 'video'],
  ['lock', optional(isBool)],
  ['mute', optional(isBool)],
  ['visible', optional(isBool)],
];

const ASSET_FIELDS: FieldRule[] = [
  ['type', isText, (f) => mediaKindOf(f.get('name') as string) ?? 'video'],
  ['duration', isTime, () => 0],
  ['thumbnailUrl', isText, () => ''],
  ['dimensions', optional(isSize)],
];

export function checkClip(value: unknown): Clip | null {
  return checked<Clip>(value, (f) => {
    if (!clipIdentity(f)) return false;
    f.fields(CLIP_FIELDS);
    checkKeyframes(f);
    f.list('effects', checkEffect);
    f.list('transitions', checkTransition);
    return true;
  });
}

export function checkTrack(value: unknown): Track | null {
  return checked<Track>(value, (f) => {
    if (!isWhole(f.get('id'))) return false;
    f.fields(TRACK_FIELDS);
    return true;
  });
}

export function checkAsset(value: unknown): Asset | null {
  return checked<Asset>(value, (f) => {
    if (!isText(f.get('name')) || !isText(f.get('path'))) return false;
    f.fields(ASSET_FIELDS);
    return true;
  });
}

/** A stored list checked record by record, with what that took. */
export interface CheckedList<T> {
  list: T[];
  damage: Damage;
}

/**
 * The records of a stored list that `check` keeps (repaired where needed).
 * A value that is not a list counts as one record left out; a missing list
 * is an empty one.
 */
export function checkList<T>(value: unknown, check: (v: unknown) => T | null): CheckedList<T> {
  if (value === undefined || value === null) return { list: [], damage: NO_DAMAGE };
  if (!Array.isArray(value)) return { list: [], damage: { repaired: 0, leftOut: 1 } };
  let repaired = 0;
  const list: T[] = [];
  for (const v of value) {
    const r = check(v);
    if (r === null) continue;
    if (r !== v) repaired++;
    list.push(r);
  }
  return { list, damage: { repaired, leftOut: value.length - list.length } };
}

/** Tracks after the first of the same id are left out. */
export function uniqueTracks(tracks: Track[]): CheckedList<Track> {
  const seen = new Set<number>();
  const list = tracks.filter((t) => !seen.has(t.id) && seen.add(t.id));
  return { list, damage: { repaired: 0, leftOut: tracks.length - list.length } };
}

export function addDamage(...parts: Damage[]): Damage {
  return parts.reduce((a, b) => ({ repaired: a.repaired + b.repaired, leftOut: a.leftOut + b.leftOut }), NO_DAMAGE);
}
