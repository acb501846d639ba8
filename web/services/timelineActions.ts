// The timeline's named actions: the time cursor on the playback clock, and
// the zoom, snap, track and selection edits of model/timelineEdits.ts; undo
// and redo of the editor's history (installed here).

import { registerActions } from '../editor/actions';
import type { EditArgs } from '../editor/actions';
import { editorStore } from '../editor/store';
import { installHistory, redo, undo } from '../editor/history';
import { playbackClock } from '../playback/clock';
import { clampCursorTime, jumpToEdgeTarget } from '../model/timelineView';
import { addTrack, selectClips, setZoom, stepZoom, toggleClipSelection, toggleSnap } from '../model/timelineEdits';

export const SNAP_BUTTON_TOAST = 'Snap: ';

declare module '../editor/actions' {
  interface EditorActionArgs {
    seek: { time: number };
    nudgeTime: { delta: number };
    jumpToEdge: { direction: -1 | 1 };
    changeZoom: EditArgs<typeof stepZoom>;
    setZoom: EditArgs<typeof setZoom>;
    toggleSnap: EditArgs<typeof toggleSnap>;
    addTrack: undefined;
    toggleClipSelection: EditArgs<typeof toggleClipSelection>;
    selectClips: EditArgs<typeof selectClips>;
    undo: undefined;
    redo: undefined;
  }
}

// ---- time cursor ---------------------------------------------------------------

/** Puts the time cursor at `time` (never before 0); the playhead and the preview follow the clock. */
export function seek(time: number): void {
  playbackClock.seek(clampCursorTime(time));
}

/** Moves the time cursor to the previous (−1) or next (+1) clip edge. */
export function jumpToEdge(direction: -1 | 1): void {
  const target = jumpToEdgeTarget(editorStore.getState().clips, playbackClock.now(), direction);
  if (target !== null) seek(target);
}

// ---- registry ---------------------------------------------------------------------------

let registered = false;

/** Registers the timeline's actions and installs the undo history (once). */
export function installTimelineActions(): void {
  installHistory();
  if (registered) return;
  registered = true;
  registerActions({
    seek: { run: (a) => seek(a.time) },
    nudgeTime: { run: (a) => seek(playbackClock.now() + a.delta) },
    jumpToEdge: { run: (a) => jumpToEdge(a.direction) },
    changeZoom: { edit: stepZoom },
    setZoom: { edit: setZoom },
    toggleSnap: { edit: toggleSnap },
    addTrack: { edit: addTrack },
    toggleClipSelection: { edit: toggleClipSelection },
    selectClips: { edit: selectClips },
    undo: { run: () => void undo() },
    redo: { run: () => void redo() },
  });
}
