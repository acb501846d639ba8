// Small clip functions shared by the preview and the export mix: source time
// under the speed curve, speed at an instant, the URL of a clip's sound and
// the audio effects that apply to it.

import { convertFileSrc } from '../bridge/assetUrl';
import { integrateSpeed, speedOfCurve, speedPointsOf } from '../model/keyframes';
import { extractedAudioPath, mediaPath } from '../model/projectPaths';
import type { Clip, ClipEffect } from '../model/types';

/** Seconds of source consumed after `local` seconds of the clip (its own time without speed keys). */
export function getSourceElapsed(local: number, clip: Clip): number {
  const keys = speedPointsOf(clip);
  return keys.length === 0 ? local : integrateSpeed(local, keys);
}

/**
 * Speed of the clip at local time `local`: 1 without speed keys; the first
 * key's value up to the first key, the last key's from the last key on, and
 * linear between the two keys that enclose the time.
 */
export function getSpeedAt(clip: Clip, local: number): number {
  const keys = speedPointsOf(clip);
  return keys.length === 0 ? 1 : speedOfCurve(local, keys);
}

const VIDEO_NAME = /\.(mp4|mov|avi|mkv)$/i;

/** Path of the file a clip sounds from: the extracted sound of a video, else the media file. */
export function clipAudioPath(clip: Pick<Clip, 'name'>, projectFolder: string): string {
  const name = clip.name ?? '';
  if (VIDEO_NAME.test(name)) {
    return extractedAudioPath(projectFolder, name);
  }
  return mediaPath(projectFolder, name);
}

/** Page URL of the file a clip sounds from. */
export function getClipAudioUrl(
  clip: Pick<Clip, 'name'>,
  projectFolder: string,
  toUrl: (path: string) => string = convertFileSrc,
): string {
  return toUrl(clipAudioPath(clip, projectFolder));
}

export interface AudioEffects {
  pitchEffect: ClipEffect | null;
  micEffect: ClipEffect | null;
  alienEffect: ClipEffect | null;
  /** Pitch change in semitones. */
  pitchSemitons: number;
}

/** The audio effects of a clip and the pitch change they give. */
export function resolveAudioEffects(clip: Pick<Clip, 'effects'>): AudioEffects {
  const effects = clip.effects ?? [];
  const pitchEffect = effects.find((e) => e.name === 'pitch') ?? null;
  const micEffect = effects.find((e) => e.name === 'microphone' && e.active === true) ?? null;
  const alienEffect = effects.find((e) => e.name === 'alien' && e.active === true) ?? null;
  const alien = alienEffect ? 6 : 0;
  const intensity = Number(pitchEffect?.intensity);
  const pitchSemitons = pitchEffect && Math.abs(intensity) > 0.1 ? intensity + alien : alien;
  return { pitchEffect, micEffect, alienEffect, pitchSemitons };
}
