// The effects and transitions the editor knows, in the order the library
// shows them. The ids are what a clip stores.
import type { EffectCategory } from './types';

export interface CatalogueEntry {
  id: string;
  label: string;
}

export const VIDEO_EFFECTS: readonly CatalogueEntry[] = Object.freeze([
  { id: 'camera_shake', label: 'Camera Shake' },
  { id: 'chromatic_aberration', label: 'Chromatic Aberration' },
  { id: 'film_grain', label: 'Film Grain' },
  { id: 'film_grain_dust', label: 'Film Grain and Dust' },
  { id: 'blur', label: 'Blur' },
  { id: 'glitch_flash', label: 'Glitch Flash' },
  { id: 'glitch_rgb', label: 'Glitch RGB' },
]);

export const AUDIO_EFFECTS: readonly CatalogueEntry[] = Object.freeze([
  { id: 'microphone', label: 'Microfone' },
  { id: 'alien', label: 'Alien' },
  { id: 'pitch', label: 'Pitch' },
]);

export const TRANSITIONS: readonly CatalogueEntry[] = Object.freeze([
  { id: 'smooth_push', label: 'Smooth Push' },
  { id: 'rgb_split_glitch', label: 'RGB Split Glitch' },
  { id: 'cube_flip', label: 'Cube Flip' },
  { id: 'dissolve', label: 'Dissolve' },
  { id: 'fade_out_in', label: 'Fade-out in' },
]);

/** The effect sections the Effects tab shows for the kind of the first selected clip. */
export function effectSections(typeofclip: string | null | undefined): EffectCategory[] {
  const sections: EffectCategory[] = [];
  if (typeofclip === 'video' || typeofclip === 'image') sections.push('video');
  if (typeofclip === 'video' || typeofclip === 'audio') sections.push('audio');
  return sections;
}
