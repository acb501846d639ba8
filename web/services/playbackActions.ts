// The program monitor's named actions: play and pause.
import { registerActions } from '../editor/actions';
import { playbackClock } from '../playback/clock';
import { unlockAudio } from '../playback/toneKit';
import { isExportDrawing } from '../compositor/monitorDraw';

declare module '../editor/actions' {
  interface EditorActionArgs {
    togglePlay: undefined;
  }
}

/**
 * Plays or pauses. Called from the user's click or key handler: the audio
 * context is unlocked right here, synchronously, since the web engine keeps
 * it suspended outside a user gesture. Does nothing while an export runs.
 */
export function togglePlay(): void {
  if (isExportDrawing()) return;
  unlockAudio();
  playbackClock.toggle();
}

let installed = false;

/** Registers the monitor's actions (once per page). */
export function installPreviewActions(): void {
  if (installed) return;
  installed = true;
  registerActions({ togglePlay: { run: () => togglePlay() } });
}
