// The clip inspector's rules, free of view code: when it shows, the working
// copy of the selected clip and its kind flags, the rows of the "Basic" tab
// by kind, the texts its number fields show and the numbers they commit,
// colours, fonts, and the effect parameter rows and edits.

import { clamp } from './helpers';
import { KEY_MATCH_TOLERANCE, getKeyedValue, valueWithoutKeys } from './keyframes';
import { fontFileOfPath } from './names';
import type { Clip, ClipEffect, KeyframeProperty } from './types';

// File endings by which the inspector recognises a kind (compared in lower case).
const VIDEO_ENDINGS = ['.mp4', '.mkv', '.mov', '.avi', '.webm', '.m4v'];
const AUDIO_ENDINGS = ['.mp3', '.wav', '.ogg', '.flac', '.aac', '.m4a'];
const IMAGE_ENDINGS = ['.jpg', '.jpeg', '.png', '.gif', '.webp', '.svg', '.bmp'];

export type InspectorTab = 'basic' | 'effects' | 'transitions';

/** The inspector's named colours, in order. */
export const COLOR_PALETTE: readonly { name: string; color: string }[] = Object.freeze([
  { name: 'transparent', color: 'transparent' },
  { name: 'white', color: '#ffffff' },
  { name: 'black', color: '#000000' },
  { name: 'red', color: '#ff0000' },
  { name: 'cyan', color: '#00ffff' },
  { name: 'blue', color: '#0000ff' },
  { name: 'green', color: '#00ff00' },
  { name: 'yellow', color: '#ffff00' },
  { name: 'magenta', color: '#ff00ff' },
]);

/**
 * The colour a text stands for: nothing or "transparent" (any case) is
 * transparent, a palette name (any case) its colour, a text starting with
 * "#" itself, anything else white.
 */
export function resolveColor(text: string | null | undefined): string {
  const t = text ?? '';
  const lower = t.toLowerCase();
  if (t === '' || lower === 'transparent') return 'transparent';
  const named = COLOR_PALETTE.find((p) => p.name === lower);
  if (named) return named.color;
  if (t.startsWith('#')) return t;
  return '#ffffff';
}

/** The value a colour picker can show for a text: the resolved colour when it is a hex colour, else `fallback`. */
export function pickerValue(text: string | null | undefined, fallback: string): string {
  const c = resolveColor(text);
  return c.startsWith('#') ? c : fallback;
}

interface AssetLike {
  name: string;
  path?: string;
}

/** Whether the inspector shows: one selected clip that exists and is a media clip of the list or a text clip. */
export function inspectedClip(clips: readonly Clip[], selectedClipIds: readonly string[], assets: readonly AssetLike[]): Clip | null {
  if (selectedClipIds.length !== 1) return null;
  const clip = clips.find((c) => c.id === selectedClipIds[0]);
  if (!clip) return null;
  if (clip.type === 'text' || assets.some((a) => a.name === clip.name)) return clip;
  return null;
}

/**
 * The inspector's working copy of a clip: the path of its media file and a
 * resolved kind (its own type, else `kindOf` its name). Never stored.
 */
export function workingCopy(
  clip: Clip,
  assets: readonly AssetLike[],
  kindOf: (name: string) => string | null,
): Clip & { kind: string | null } {
  const asset = assets.find((a) => a.name === clip.name);
  return { ...clip, path: asset?.path, kind: clip.type ?? kindOf(clip.name) };
}

export interface KindFlags {
  isVideo: boolean;
  isAudio: boolean;
  isImage: boolean;
  isText: boolean;
}

function endsWithAny(path: string, exts: readonly string[]): boolean {
  const p = path.toLowerCase();
  return exts.some((e) => p.endsWith(e));
}

/** The kind flags of a working copy; a clip made from a picture is both video and image. */
export function kindFlags(kind: string | null | undefined, path: string | null | undefined): KindFlags {
  const p = path ?? '';
  return {
    isVideo: kind === 'video' || endsWithAny(p, VIDEO_ENDINGS),
    isAudio: kind === 'audio' || endsWithAny(p, AUDIO_ENDINGS),
    isImage: kind === 'image' || endsWithAny(p, IMAGE_ENDINGS),
    isText: kind === 'text',
  };
}

export type BasicRow =
  | 'text'
  | 'position'
  | 'zoom'
  | 'typography'
  | 'volume'
  | 'opacity'
  | 'speed'
  | 'rotation'
  | 'videoFades'
  | 'audioFades'
  | 'blend'
  | 'mask';

/** The rows of the "Basic" tab for a clip of these kinds, top to bottom. */
export function basicRows(f: KindFlags): BasicRow[] {
  const visual = f.isVideo || f.isText || f.isImage;
  const rows: BasicRow[] = [];
  if (f.isText) rows.push('text');
  if (visual) rows.push('position', 'zoom');
  if (f.isText) rows.push('typography');
  if ((f.isVideo || f.isAudio) && !f.isImage && !f.isText) rows.push('volume');
  if (visual) rows.push('opacity');
  if (!f.isText && !f.isImage) rows.push('speed');
  if (visual) rows.push('rotation');
  if (!f.isAudio) rows.push('videoFades');
  if (!f.isText) rows.push('audioFades');
  if (visual) rows.push('blend', 'mask');
  return rows;
}

/** The tabs of a clip: text clips have "Basic" only. */
export function tabsFor(isText: boolean): InspectorTab[] {
  return isText ? ['basic'] : ['basic', 'effects', 'transitions'];
}

/** Whether some key of the property lies within 0.05 s of the time cursor. */
export function keyframeNow(clip: Clip, property: KeyframeProperty, cursor: number): boolean {
  const t = cursor - clip.start;
  const list = (clip.keyframes?.[property] ?? []) as { time: number }[];
  return list.some((k) => Math.abs(k.time - t) <= KEY_MATCH_TOLERANCE);
}

/**
 * What the slider of a faded property (volume, opacity) shows at the time
 * cursor: the keys' own value, without the clip's fades. The slider writes
 * its value back as the key, so showing the faded value would apply the fade
 * once more at every step.
 */
export function sliderValue(clip: Clip, property: 'volume' | 'opacity', cursor: number): number {
  const v = Number(getKeyedValue(cursor, clip, property));
  return Number.isFinite(v) ? v : valueWithoutKeys(property);
}

// ---- number fields ------------------------------------------------------------------

/** The number a field's text reads as (a decimal number at its start), or null. */
export function parseField(text: string): number | null {
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : null;
}

/**
 * What a typed text does to a field that keeps "-" and empty text as typed
 * (position, rotation): that text, or text that reads as a number, is held;
 * other text is refused (null).
 */
export function heldTypedText(text: string): string | null {
  if (text === '' || text === '-') return text;
  return parseField(text) === null ? null : text;
}

const SPEED_MIN = 0.1;
const SPEED_MAX = 10;

/**
 * What a text typed into the speed field holds: a number past 10 is held as
 * 10 at once; other text stays as typed (a number below 0.1 is clamped when
 * it is committed, so that "0.5" can be typed).
 */
export function speedTyped(text: string): string | number {
  const n = parseField(text);
  if (n !== null && n > SPEED_MAX) return SPEED_MAX;
  return text;
}

/** The speed a field's text commits, clamped to 0.1..10; null when it is not a number. */
export function speedCommitted(text: string): number | null {
  const n = parseField(text);
  return n === null ? null : clamp(n, SPEED_MIN, SPEED_MAX);
}

/** A buffer value shown with two decimals when it is a number (0 when not a number), as typed otherwise. */
export function twoDecimals(v: string | number): string {
  if (typeof v === 'string') return v;
  return Number.isFinite(v) ? v.toFixed(2) : '0';
}

/** The opacity field's text: the opacity in percent, rounded. */
export function opacityFieldText(opacity: number): string {
  return String(Math.round(opacity * 100));
}

/** The opacity a field's percent text commits; null when it is not a number. */
export function opacityCommitted(text: string): number | null {
  const n = parseField(text);
  return n === null ? null : n / 100;
}

/** A fade field's value: text that is not a number counts as 0. */
export function fadeFieldValue(text: string): number {
  return parseField(text) ?? 0;
}

/** The font size a field's text commits, rounded; null when it is not a number. */
export function fontSizeCommitted(text: string): number | null {
  const n = parseField(text);
  return n === null ? null : Math.round(n);
}

export const DEFAULT_FONT_SIZE = 40;
export const DEFAULT_BG_SIZE = Object.freeze({ x: 100, y: 100 });

/** The family a font file is listed under: its file name up to the first "." ("Font" when that is empty). */
export function fontOptionName(path: string): string {
  const base = fontFileOfPath(path).split('.')[0];
  return base === '' ? 'Font' : base;
}

/**
 * Whether a field's edit is to be committed: only when its text differs from
 * the text it showed when it got focus (a focus and blur without an edit
 * commits nothing). `atFocus` null means the field's focus was not seen.
 */
export function fieldChanged(atFocus: string | null, now: string): boolean {
  return atFocus === null || atFocus !== now;
}

// ---- effects ---------------------------------------------------------------------------------

export type EffectParam = 'vIntensity' | 'hIntensity' | 'frequency' | 'intensity' | 'active';

export type EffectParamRow =
  | { kind: 'slider'; label: string; param: EffectParam; min: number; max: number; step: number }
  | { kind: 'toggle'; label: string; param: EffectParam };

const slider = (label: string, param: EffectParam, min: number, max: number): EffectParamRow => ({
  kind: 'slider',
  label,
  param,
  min,
  max,
  step: 1,
});

export const NO_EFFECT_PARAMS = 'No configurable parameters for this effect.';

/** The parameter rows of an effect (empty: the effect has none). */
export function effectParamRows(effectId: string): EffectParamRow[] {
  switch (effectId) {
    case 'camera_shake':
      return [
        slider('Vertical Intensity', 'vIntensity', 0, 50),
        slider('Horizontal Intensity', 'hIntensity', 0, 50),
        slider('Frequency', 'frequency', 0, 50),
      ];
    case 'chromatic_aberration':
    case 'blur':
    case 'glitch_rgb':
    case 'glitch_flash':
    case 'film_grain':
    case 'film_grain_dust':
      return [slider('Intensity', 'intensity', 0, 100)];
    case 'microphone':
    case 'alien':
      return [{ kind: 'toggle', label: 'Effect Active', param: 'active' }];
    case 'pitch':
      return [slider('Pitch (Semitones)', 'intensity', -24, 24)];
    default:
      return [];
  }
}

/** What a slider row shows: its value as a whole number ("0" unset) and the slider's place (the middle unset). */
export function sliderDisplay(value: unknown, min: number, max: number): { text: string; position: number } {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : null;
  return { text: String(n === null ? 0 : Math.round(n)), position: n === null ? (min + max) / 2 : n };
}

/** The effect id as shown: "_" as spaces. */
export function effectTitle(id: string): string {
  return id.replace(/_/g, ' ');
}

/** The clip list with a parameter update merged into the effect of the clip that has that `instanceId`. */
export function mergeEffectParams(
  clips: readonly Clip[],
  clipId: string,
  instanceId: string,
  update: Partial<Pick<ClipEffect, EffectParam>>,
): Clip[] {
  return clips.map((c) =>
    c.id === clipId && c.effects
      ? { ...c, effects: c.effects.map((e) => (e.instanceId === instanceId ? { ...e, ...update } : e)) }
      : c,
  );
}

/** The clip list with the effect of that `id` taken off the clip. */
export function removeEffectFromClip(clips: readonly Clip[], clipId: string, effectId: string): Clip[] {
  return clips.map((c) => (c.id === clipId && c.effects ? { ...c, effects: c.effects.filter((e) => e.id !== effectId) } : c));
}
