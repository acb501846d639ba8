// Puts the Tone.js audio objects behind the preview sound (once per page).
import { previewAudio } from './previewAudio';
import { createToneKit } from './toneKit';

export function installToneKit(): void {
  if (!previewAudio.hasKit()) previewAudio.setKit(createToneKit());
}
