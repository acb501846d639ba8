// Records of the timeline: clips, tracks, keyframes, effects, transitions and
// the payloads that drags carry between the library, the source monitor and
// the timeline. Clips and tracks are saved exactly as they are held, so a
// field never set stays absent (optional here) and null stays null.

/** Pixel size of a media file (`x` = width, `y` = height). */
export interface Dimensions {
  x: number;
  y: number;
}

/** The kind of track a clip belongs on, as stored in `Clip.type`. */
export type ClipType = 'video' | 'audio' | 'text';

/** Track kinds; "effects" has a header icon but nothing creates such a track. */
export type TrackType = 'video' | 'audio' | 'text' | 'effects';

/** What `knowTypeByAssetName` can answer (images are "video" for a track). */
export type AssetKind = 'image' | 'audio' | 'video' | 'text';

export type BlendMode = 'normal' | 'screen' | 'add' | 'multiply' | 'overlay';

export interface PositionValue {
  x: number;
  y: number;
}

/** Degrees: `rot` about the view axis, `rot3d` about the vertical axis. */
export interface Rotation3dValue {
  rot: number;
  rot3d: number;
}

/** Value shape of each animated property. */
export interface KeyframeValueMap {
  volume: number; // decibels
  opacity: number; // 0..1
  speed: number; // playback rate factor
  rotation3d: Rotation3dValue;
  position: PositionValue; // project pixels
  zoom: number; // scale factor
}

export type KeyframeProperty = keyof KeyframeValueMap;
export type KeyframeValue = KeyframeValueMap[KeyframeProperty];

/**
 * One key of an animated property. `time` is seconds from the clip's start
 * on the timeline; `originalTime` is the same point in source seconds (before
 * speed warping) and is absent on the single static key.
 */
export interface Keyframe<V = KeyframeValue> {
  id: string;
  time: number;
  value: V;
  originalTime?: number;
}

export type ClipKeyframes = {
  [P in KeyframeProperty]?: Keyframe<KeyframeValueMap[P]>[];
};

/** A speed key reduced to numbers, as `integrateSpeed` takes it. */
export interface SpeedPoint {
  time: number;
  value: number;
}

export type EffectCategory = 'video' | 'audio';

/** One effect instance on a clip; parameters are absent until first set. */
export interface ClipEffect {
  id: string;
  /** Effect id of the catalogue. */
  name: string;
  category: EffectCategory;
  /** Identity used by the parameter editor. */
  instanceId: string;
  vIntensity?: number;
  hIntensity?: number;
  frequency?: number;
  intensity?: number;
  active?: boolean;
}

export interface ClipTransition {
  id: string;
  /** Transition id of the catalogue. */
  name: string;
  duration: number;
  /** Read by the clip block's marker; nothing writes it. */
  type?: 'in';
}

interface FontShine {
  size: number;
  intensity: number;
  color: string | null;
}

/** One item on the timeline. Times are seconds. */
export interface Clip {
  id: string;
  /** File name in the project's videos folder; for text clips the text. */
  name: string;
  /** Absent on clips dropped from the operating system. */
  type?: ClipType;
  start: number;
  duration: number;
  originalduration: number;
  maxduration: number;
  beginmoment: number;
  /** One of the colour classes of COLOR_MAP. */
  color: string;
  trackId: number;
  dimensions?: Dimensions | null;
  scale?: number;
  font?: string | null;
  font_size?: number | null;
  font_color?: string;
  font_bgcolor?: string;
  font_shine?: FontShine | null;
  bg_dimetions?: Dimensions;
  mute?: boolean;
  fadein?: number;
  fadeout?: number;
  fadeinAudio?: number;
  fadeoutAudio?: number;
  /** A mode's name; a document may hold it in any case ("Screen"): read it through `blendModeOf`. */
  blendmode?: BlendMode;
  keyframes?: ClipKeyframes;
  activeKeyframeView?: KeyframeProperty | null;
  effects?: ClipEffect[];
  transitions?: ClipTransition[];
  /** Present only on export copies and on the inspector's working copy. */
  path?: string;
}

/** One horizontal row of the timeline. */
export interface Track {
  id: number;
  type: TrackType;
  lock?: boolean;
  mute?: boolean;
  visible?: boolean;
}

// ---- drag payloads -------------------------------------------------------

export interface TextDragPayload {
  type: 'text';
  font: string;
  path: string;
  isTimelineClip: false;
}

export interface SourceRangePayload {
  name: string;
  beginmoment: number;
  duration: number;
  id: string;
}

export interface EffectDragPayload {
  type: 'effect';
  effectId: string;
  category: EffectCategory;
}

export interface TransitionDragPayload {
  type: 'transition';
  transitionId: string;
  duration: number;
}

// ---- timeline state --------------------------------------------------------

/** Whole-state snapshot kept by undo and redo; splits record no track list. */
export interface UndoSnapshot<A = unknown> {
  clips: Clip[];
  assets: A[];
  tracks?: Track[];
}

export interface Point {
  x: number;
  y: number;
}

export interface ThumbPair {
  start: string;
  end: string;
}

/** The open clip context menu; `type` is the type of the clip's asset. */
export interface ClipMenuState {
  x: number;
  y: number;
  type: string | null | undefined;
  clip: Clip;
}

export interface LaneTooltipState {
  x: number;
  y: number;
  value: string;
  visible: boolean;
}

/** How a toast is shown (compatible with the shell's `showNotify`). */
export type Notify = (message: string, type: 'success' | 'error') => void;
