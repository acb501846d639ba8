// Arithmetic of the seven video effects. Every function that draws random
// numbers takes the source as an argument, so tests can replay a sequence.
// Intensities run 0..100 and camera-shake parameters 0..50; nothing is
// clamped, and a parameter an effect does not carry counts as 0.

import type { Clip, ClipEffect } from './types';
import { num } from './pictureLayout';

export type Random = () => number;

export type VideoEffectId =
  | 'camera_shake'
  | 'chromatic_aberration'
  | 'blur'
  | 'film_grain'
  | 'glitch_flash'
  | 'glitch_rgb'
  | 'film_grain_dust';

/** The clip's first effect with this id (later ones of the same id do not count). */
export function firstEffect(clip: Pick<Clip, 'effects'>, id: string): ClipEffect | null {
  return clip.effects?.find((e) => e.name === id) ?? null;
}

/** A parameter of an effect; 0 when the effect or the parameter is missing. */
function param(effect: ClipEffect | null, key: 'intensity' | 'hIntensity' | 'vIntensity' | 'frequency'): number {
  return effect ? num(effect[key]) : 0;
}

/** Intensity of the clip's first effect of this id (0 when absent). */
export function intensityOf(clip: Pick<Clip, 'effects'>, id: VideoEffectId): number {
  return param(firstEffect(clip, id), 'intensity');
}

/** Shift of the layer's group by `camera_shake` at time t (scene units, y upwards). */
export function cameraShake(clip: Pick<Clip, 'effects'>, W: number, H: number, t: number): { dx: number; dy: number } {
  const e = firstEffect(clip, 'camera_shake');
  if (!e) return { dx: 0, dy: 0 };
  const phi = 2 * Math.PI * param(e, 'frequency');
  return {
    dx: (param(e, 'hIntensity') / 100) * W * Math.sin(t * phi),
    dy: (param(e, 'vIntensity') / 100) * H * Math.cos(t * phi),
  };
}

/** x of the red and blue copies of `chromatic_aberration`. */
export function chromaticOffsets(intensity: number): { red: number; blue: number } {
  return { red: -0.2 * intensity, blue: 0.2 * intensity };
}

export const BLUR_COPIES = 64;

/** Position and opacity of blur copy k (0..63): a trail towards the right. */
export function blurCopy(k: number, intensity: number): { x: number; opacity: number } {
  const f = k / (BLUR_COPIES - 1);
  return { x: f * 5 * intensity, opacity: Math.max(0.01, 0.3 * (1 - f)) };
}

export const GRAIN_SIZE = 256;

/** Pixels of the grain texture: a random grey per pixel, opaque. */
export function grainPixels(random: Random): Uint8Array {
  const data = new Uint8Array(GRAIN_SIZE * GRAIN_SIZE * 4);
  for (let i = 0; i < data.length; i += 4) {
    const g = Math.trunc(random() * 255);
    data[i] = g;
    data[i + 1] = g;
    data[i + 2] = g;
    data[i + 3] = 255;
  }
  return data;
}

/** Texture offset and opacity of the grain plane for one frame. */
export function grainFrame(intensity: number, random: Random): { offsetX: number; offsetY: number; opacity: number } {
  const offsetX = random();
  const offsetY = random();
  return { offsetX, offsetY, opacity: (intensity / 100) * 0.2 };
}

export const DUST_PARTICLES = 30;

export type DustShape =
  | { kind: 'hair'; points: { x: number; y: number }[]; black: boolean }
  | { kind: 'speck'; black: boolean }
  | { kind: 'scratch'; black: boolean };

/** Shape and colour of one dust particle, drawn once per particle. */
export function dustShape(random: Random): DustShape {
  const r = random();
  let shape: DustShape;
  if (r > 0.4) {
    const points = [];
    for (let k = 0; k < 5; k++) points.push({ x: (random() - 0.5) * 0.25, y: (random() - 0.5) * 0.25 });
    shape = { kind: 'hair', points, black: false };
  } else if (r > 0.15) {
    shape = { kind: 'speck', black: false };
  } else {
    shape = { kind: 'scratch', black: false };
  }
  shape.black = random() > 0.4;
  return shape;
}

export interface DustPlacement {
  visible: boolean;
  x: number;
  y: number;
  rotation: number;
  scale: number;
}

/** Whether a particle shows this frame and, when it does, where (plane scale sx × sy). */
export function dustPlacement(intensity: number, sx: number, sy: number, random: Random): DustPlacement {
  if (!(random() < intensity / 160)) return { visible: false, x: 0, y: 0, rotation: 0, scale: 1 };
  const x = (random() - 0.5) * 1.4 * sx;
  const y = (random() - 0.5) * 1.4 * sy;
  const rotation = random() * 2 * Math.PI;
  const scale = 0.3 + 2.5 * random();
  return { visible: true, x, y, rotation, scale };
}

export interface CopyFrame {
  visible: boolean;
  x: number;
  y: number;
  opacity: number;
}

const HIDDEN: CopyFrame = { visible: false, x: 0, y: 0, opacity: 0 };

/** The `glitch_flash` copy for one frame: shown with probability intensity / 100. */
export function glitchFlash(intensity: number, random: Random): CopyFrame {
  if (!(random() < intensity / 100)) return HIDDEN;
  const x = (random() - 0.5) * 2 * intensity;
  const y = (random() - 0.5) * 0.4 * intensity;
  return { visible: true, x, y, opacity: random() * 0.8 };
}

export interface GlitchRgbFrame {
  red: CopyFrame;
  blue: CopyFrame;
  /** Blocks: shown together; x and opacity of each. */
  blocks: { visible: boolean; red: { x: number; opacity: number }; blue: { x: number; opacity: number } };
}

/** The four `glitch_rgb` objects for one frame at time t with intensity n > 0. */
export function glitchRgb(n: number, t: number, random: Random): GlitchRgbFrame {
  const m = 4 * n;
  const p = n / 100;
  const shown = (): CopyFrame => {
    const x = (random() - 0.5) * m;
    const y = (random() - 0.5) * 0.1 * m;
    return { visible: true, x, y, opacity: 0.4 + 0.5 * random() };
  };
  const red = random() < p ? shown() : HIDDEN;
  const blue = Math.sin(((t * 30 * n) / 50)) > 1 - p ? shown() : HIDDEN;
  const blocks = { visible: false, red: { x: 0, opacity: 0 }, blue: { x: 0, opacity: 0 } };
  if (random() < 0.4 * p) {
    blocks.visible = true;
    blocks.red.opacity = 0.8 + 0.2 * random();
    blocks.blue.opacity = 0.8 + 0.2 * random();
    for (let pass = 0; pass < 8; pass++) {
      if (random() > 0.4) {
        const d = (random() - 0.5) * 15 * n;
        if (random() > 0.5) {
          blocks.red.x = d;
          blocks.blue.x = -0.2 * d;
        } else {
          blocks.blue.x = d;
          blocks.red.x = -0.2 * d;
        }
      }
    }
  }
  return { red, blue, blocks };
}

/** Name of the effect clip that `film_grain_dust` lays over a layer. */
export const DUST_EFFECT_CLIP = 'grain_and_dust.mp4';

/** Milliseconds at which the effect clip is sampled: the timeline instant itself. */
export function effectClipTimeMs(time: number): number {
  return Math.floor(time * 1000);
}
