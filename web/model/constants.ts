import type { KeyframeProperty } from './types';

/** Clip colour classes, in order, to the colour each stands for. */
export const COLOR_MAP: Readonly<Record<string, string>> = Object.freeze({
  'bg-blue-600': '#2563eb',
  'bg-emerald-600': '#059669',
  'bg-violet-600': '#7c3aed',
  'bg-amber-600': '#d97706',
  'bg-rose-600': '#e11d48',
  'bg-cyan-600': '#0891b2',
  'bg-indigo-600': '#4f46e5',
});

export const COLOR_CLASSES: readonly string[] = Object.freeze(Object.keys(COLOR_MAP));

/** Accent colour for a class that is not in COLOR_MAP. */
export const DEFAULT_ACCENT_COLOR = '#4f46e5';

// Extensions are lower-case, without the dot.
export const IMAGE_EXTENSIONS: readonly string[] = Object.freeze(['jpg', 'jpeg', 'png', 'webp']);
export const AUDIO_EXTENSIONS: readonly string[] = Object.freeze(['mp3', 'wav', 'ogg']);
export const VIDEO_EXTENSIONS: readonly string[] = Object.freeze(['mp4', 'mkv', 'avi', 'mov']);

export const INVALID_FILE_TYPE_MESSAGE =
  'Invalid file type: Only video, audio, text, effects and images are allowed';

/** The animated properties, in the order of the keyframe menu. */
export const KEYFRAME_PROPERTIES: readonly KeyframeProperty[] = Object.freeze([
  'volume',
  'opacity',
  'speed',
  'rotation3d',
  'position',
  'zoom',
]);

export const KEYFRAME_PROPERTY_LABELS: Readonly<Record<KeyframeProperty, string>> = Object.freeze({
  volume: 'Volume',
  opacity: 'Opacity',
  speed: 'Speed',
  rotation3d: '3D Rotation',
  position: 'Position',
  zoom: 'Zoom',
});

/** Data keys of the timeline's HTML5 drags. */
export const DRAG_KEYS = Object.freeze({
  json: 'application/json',
  assetName: 'assetName',
  fontPath: 'fontPath',
  isTimelineClip: 'isTimelineClip',
  clickOffset: 'clickOffset',
  anchorStart: 'anchorStart',
  previousTrackId: 'previousTrackId',
  previousColor: 'previousColor',
  effect: 'application/reelmint-effect',
  transition: 'application/reelmint-transition',
} as const);

/** Length of a clip made from a still image, seconds (a probe's one-frame length is not used). */
export const IMAGE_CLIP_DURATION = 10;

/** Length of a transition whose payload gives none. */
export const DEFAULT_TRANSITION_DURATION = 0.5;

// Timeline view defaults.
export const TIMELINE_ZOOM_DEFAULT = 10;
export const TIMELINE_ZOOM_MIN = 1;
export const TIMELINE_ZOOM_MAX = 200;
export const TIMELINE_HEIGHT_DEFAULT = 300;
/** Width of the track header when none is mounted. */
export const TRACK_HEADER_WIDTH_DEFAULT = 192;

/** Gap to the next clip when no clip follows on the track, seconds. */
export const NO_NEXT_CLIP_GAP = 7200;
