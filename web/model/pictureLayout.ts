// Arithmetic of the layer compositor: where a layer sits in the scene, how
// large it is drawn, how it is turned, how it blends, and how a text clip is
// rasterised. The scene's unit is the project pixel; a project pixel (px, py)
// counted from the frame's top-left corner lies at scene point (px, -py, 0).

import type { BlendMode, Clip, Dimensions } from './types';

/** Picture size in pixels, as a decoded frame gives it. */
export interface PictureSize {
  width: number;
  height: number;
}

export interface Size {
  w: number;
  h: number;
}

/** Evaluation of an animated clip property at a timeline time. */
export type Evaluate = (time: number, clip: Clip, property: string) => unknown;

/** A positive finite number, or `fallback` (0, missing and junk count as missing). */
function orElse(v: unknown, fallback: number): number {
  const n = Number(v);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

/** A finite number, or 0. */
export function num(v: unknown): number {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

// ---- camera ------------------------------------------------------------------

export const CAMERA_FOV = 45;
export const CAMERA_NEAR = 0.1;
export const CAMERA_FAR = 10000;

/** Distance at which a 45° camera sees the plane z = 0 exactly H high. */
export function cameraDistance(H: number): number {
  return H / 2 / Math.tan((22.5 * Math.PI) / 180);
}

/** Where the camera stands and what it looks at, for a W × H frame. */
export function cameraPlacement(W: number, H: number) {
  return {
    position: { x: W / 2, y: -H / 2, z: cameraDistance(H) },
    target: { x: W / 2, y: -H / 2, z: 0 },
    aspect: W / H,
  };
}

// ---- size rule ---------------------------------------------------------------

const isText = (clip: Clip) => clip.type === 'text';

/** The layer's own size before the fill rule and zoom. */
function sourceSize(clip: Clip, img: PictureSize | null, W: number, H: number): Size {
  if (isText(clip)) {
    return { w: orElse(clip.bg_dimetions?.x, W), h: orElse(clip.bg_dimetions?.y, H / 4) };
  }
  const d: Partial<Dimensions> = clip.dimensions ?? {};
  return {
    w: orElse(d.x, orElse(img?.width, W)),
    h: orElse(d.y, orElse(img?.height, H)),
  };
}

/**
 * A picture narrower or lower than this many pixels shows nothing one can
 * see at its own size (a 1 × 1 video is a dot, a 4097 × 2 one a hairline).
 */
const SMALLEST_OWN_SIDE = 4;

/**
 * Size at zoom 1: a picture whose aspect is within 0.01 of the frame's fills
 * the frame, and so does one with a side under `SMALLEST_OWN_SIDE` pixels;
 * anything else (text included) keeps its own size.
 */
export function baseSize(clip: Clip, img: PictureSize | null, W: number, H: number): Size {
  const s = sourceSize(clip, img, W, H);
  if (!isText(clip) && (Math.abs(s.w / s.h - W / H) < 0.01 || Math.min(s.w, s.h) < SMALLEST_OWN_SIDE)) {
    return { w: W, h: H };
  }
  return s;
}

/** Zoom factor of a clip at time t: 1 when it is 0, missing or not a number. */
export function zoomAt(evaluate: Evaluate, t: number, clip: Clip): number {
  return orElse(evaluate(t, clip, 'zoom'), 1);
}

/** Position offset of the layer's centre from the frame centre, in pixels. */
export function positionAt(evaluate: Evaluate, t: number, clip: Clip): { x: number; y: number } {
  const p = evaluate(t, clip, 'position') as { x?: unknown; y?: unknown } | null | undefined;
  return { x: num(p?.x), y: num(p?.y) };
}

/** Rotation in degrees: `rot` about the view axis, `rot3d` about the vertical axis. */
function rotationAt(evaluate: Evaluate, t: number, clip: Clip): { rot: number; rot3d: number } {
  const r = evaluate(t, clip, 'rotation3d') as { rot?: unknown; rot3d?: unknown } | null | undefined;
  return { rot: num(r?.rot), rot3d: num(r?.rot3d) };
}

/** Opacity of the main plane: keys and fades, 1 when missing. */
function opacityAt(evaluate: Evaluate, t: number, clip: Clip): number {
  const v = Number(evaluate(t, clip, 'opacity'));
  return Number.isFinite(v) ? v : 1;
}

/**
 * Sideways shift that keeps a layer turned about its vertical axis in view:
 * a fifth of the clip's width (its drawn width when it has none), towards
 * the side the layer turns to.
 */
export function rotationShift(rot3d: number, clip: Clip, drawnWidth: number): number {
  if (rot3d === 0) return 0;
  const w = orElse(clip.dimensions?.x, drawnWidth) / 5;
  return rot3d > 0 ? w : -w;
}

/** Everything the compositor sets on a layer's group and main plane. */
export interface LayerPlacement {
  /** Drawn size (the plane's scale). */
  scale: Size;
  /** Group position in scene units. */
  position: { x: number; y: number; z: number };
  /** Group rotation about z, radians (negative of `rot`). */
  rotationZ: number;
  /** Plane rotation about its vertical axis, radians. */
  rotationY: number;
  opacity: number;
}

const RAD = Math.PI / 180;

/** Placement of the layer with index i (0 = bottom) at time t in a W × H frame. */
export function layerPlacement(
  clip: Clip,
  img: PictureSize | null,
  i: number,
  t: number,
  W: number,
  H: number,
  evaluate: Evaluate,
): LayerPlacement {
  const base = baseSize(clip, img, W, H);
  const z = zoomAt(evaluate, t, clip);
  const scale = { w: base.w * z, h: base.h * z };
  const off = positionAt(evaluate, t, clip);
  const { rot, rot3d } = rotationAt(evaluate, t, clip);
  const s = rotationShift(rot3d, clip, scale.w);
  return {
    scale,
    position: { x: off.x + W / 2 + s, y: -(off.y + H / 2), z: 0.1 * i },
    rotationZ: -rot * RAD,
    rotationY: rot3d * RAD,
    opacity: opacityAt(evaluate, t, clip),
  };
}

// ---- blend modes -------------------------------------------------------------

export type Blending = 'normal' | 'screen' | 'add' | 'multiply';

const BLEND_MODES: readonly BlendMode[] = ['normal', 'screen', 'add', 'multiply', 'overlay'];

/**
 * The mode a stored `blendmode` names, in any case ("Screen" is screen);
 * null for anything else (no text, or no mode of that name). The one reading
 * of the field: the compositor, the inspector and the document check use it.
 */
export function blendModeOf(value: unknown): BlendMode | null {
  if (typeof value !== 'string') return null;
  const mode = value.toLowerCase();
  return BLEND_MODES.find((m) => m === mode) ?? null;
}

/** The blending a clip's `blendmode` asks for; unknown modes (overlay too) draw as normal. */
export function blendingOf(clip: Pick<Clip, 'blendmode'>): Blending {
  const mode = blendModeOf(clip.blendmode);
  return mode === 'screen' || mode === 'add' || mode === 'multiply' ? mode : 'normal';
}

// ---- text raster -------------------------------------------------------------

export interface TextRaster {
  /** Type size in pixels. */
  fontSize: number;
  lineHeight: number;
  lines: string[];
  /** Canvas size as the canvas holds it (whole pixels, fractions cut off). */
  width: number;
  height: number;
  /** Centre y of each line. */
  lineY: number[];
  centerX: number;
  background: string | null;
  color: string;
  font: string;
  glow: { color: string; blur: number } | null;
}

/** Layout of a text clip's raster: canvas size, lines, colours, font and glow. */
export function textRaster(clip: Clip): TextRaster {
  const fontSize = orElse(clip.font_size, 14) * 4;
  const lines = String(clip.name ?? '').split('\n');
  const lineHeight = 1.2 * fontSize;
  // A canvas keeps whole pixels of the size it is given.
  const width = Math.trunc(orElse(clip.bg_dimetions?.x, 1024));
  const height = Math.trunc(orElse(clip.bg_dimetions?.y, Math.max(256, lineHeight * lines.length + fontSize)));
  const top = (height - lineHeight * lines.length) / 2 + lineHeight / 2;
  const bg = clip.font_bgcolor ?? 'transparent';
  const shine = clip.font_shine;
  return {
    fontSize,
    lineHeight,
    lines,
    width,
    height,
    lineY: lines.map((_, k) => top + k * lineHeight),
    centerX: width / 2,
    background: bg === 'transparent' ? null : bg,
    color: clip.font_color || 'white',
    font: clip.font ? `${fontSize}px "${clip.font}"` : `${fontSize}px sans-serif`,
    glow: shine && num(shine.intensity) > 0 ? { color: shine.color || 'white', blur: shine.size ?? 10 } : null,
  };
}
