// The timeline's named actions (time cursor, zoom, snap, tracks, selection,
// undo and redo) and the undo history's recorder, wired to the editor store
// and the playback clock. The arithmetic lives in the pure modules beside.

import { dispatch, registerActions } from '../editor/actions';
import { commit, editorStore, onDocumentLoaded, setSession } from '../editor/store';
import type { EditorState } from '../editor/store';
import { playbackClock } from '../playback/clock';
import { showNotify } from '../editor/toast';
import type { Asset } from '../model/project';
import { nextTrackId } from '../model/helpers';
import {
  HistoryRecorder,
  NO_VALID_STATE_WARNING,
  REDO_TOAST,
  UNDO_TOAST,
  pushHistory as pushOnto,
  redoStep,
  snapshotOf,
  undoStep,
} from '../model/history';
import type { FileRename, HistoryEntry } from '../model/history';
import type { UndoSnapshot } from '../model/types';
import { changeZoom, clampCursorTime, jumpToEdgeTarget } from '../model/timelineView';

export const SNAP_BUTTON_TOAST = 'Snap: ';

declare module '../editor/actions' {
  interface EditorActionArgs {
    seek: { time: number };
    nudgeTime: { delta: number };
    jumpToEdge: { direction: -1 | 1 };
    changeZoom: { step: number };
    setZoom: { zoom: number };
    toggleSnap: { toastPrefix: string };
    addTrack: undefined;
    toggleClipSelection: { clipId: string; additive: boolean };
    undo: undefined;
    redo: undefined;
  }
}

/**
 * Runs an action that another part of the editor provides (trim and fade
 * drags, track commands, splits, keyframe lanes); nothing while it is not
 * registered.
 */
export function runAction(name: string, args?: unknown): void {
  dispatch(name, args as never);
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

// ---- view ------------------------------------------------------------------------

export function stepZoom(step: number): void {
  setSession((s) => ({ timelineZoom: changeZoom(s.timelineZoom, step) }));
}

export function toggleSnap(toastPrefix: string): void {
  const on = !editorStore.getState().isSnapEnabled;
  setSession({ isSnapEnabled: on });
  showNotify(toastPrefix + (on ? 'ON' : 'OFF'), 'success');
}

/** Appends an empty video track; it lasts until the clip list next changes. */
export function addTrack(): void {
  commit((doc) => ({ tracks: [...doc.tracks, { id: nextTrackId(doc.tracks), type: 'video' }] }));
}

/** Selects a clip (alone, or added to / taken from the selection); the asset selection and the clip menu close. */
export function toggleClipSelection(clipId: string, additive: boolean): void {
  setSession((s) => {
    const sel = s.selectedClipIds;
    const next = additive ? (sel.includes(clipId) ? sel.filter((id) => id !== clipId) : [...sel, clipId]) : [clipId];
    return { selectedClipIds: next, selectedAssets: [], clipMenu: null };
  });
}

// ---- history ------------------------------------------------------------------------

type Snapshot = UndoSnapshot<Asset>;

function currentLists(s: EditorState): Required<Snapshot> {
  return { clips: s.clips, assets: s.assets, tracks: s.tracks };
}

/**
 * Records the current lists before a change (with the track list unless the
 * caller is a split), dropping the oldest past 100 and emptying redo.
 */
export function pushHistory(withTracks = true): void {
  setSession((s) => pushOnto(s.undoStack, snapshotOf(s, withTracks) as Snapshot));
}

const historyRecorder = new HistoryRecorder<Asset>({
  record: (snapshot) => setSession((s) => pushOnto(s.undoStack, snapshot)),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
});

/**
 * Applies a document change that the recorder takes as its new baseline
 * instead of an undo step (a pending burst of edits is recorded first).
 */
export function commitUnrecorded(edit: Parameters<typeof commit>[0]) {
  historyRecorder.settle();
  return applyUnrecorded(edit);
}

/** Applies a change that the recorder takes as its new baseline. */
function applyUnrecorded(edit: Parameters<typeof commit>[0], session: Parameters<typeof commit>[1] = {}) {
  const before = editorStore.getState();
  historyRecorder.skipNext();
  const after = commit(edit, session);
  // Lists that did not change wake no recorder: the flag must not stay for the next edit.
  if (after.clips === before.clips && after.assets === before.assets) historyRecorder.unskip();
  return after;
}

/** Records one undo step back to `entry` (as `pushHistory` does). */
export function recordStep(entry: HistoryEntry<Asset>): void {
  setSession((s) => pushOnto(s.undoStack, entry));
}

/** Restores a snapshot; the recorder takes the change as its new baseline. */
function restore(lists: Snapshot, stacks: { undoStack: Snapshot[]; redoStack: Snapshot[] }) {
  applyUnrecorded(
    () => ({ clips: lists.clips, assets: lists.assets, ...(lists.tracks ? { tracks: lists.tracks } : {}) }),
    stacks,
  );
}

/** Renames files on disk for an undo or redo; answers whether all were renamed (else it has said why). */
export type FileMover = (renames: FileRename[]) => Promise<boolean>;
let fileMover: FileMover = async () => false;
let moving = false;

/** The media library registers how undo and redo rename files on disk. */
export function setFileMover(mover: FileMover): void {
  fileMover = mover;
}

/**
 * One undo or redo step: the files its step renamed are renamed back (or
 * again) first; when that fails, the lists and stacks stay as they are.
 */
async function step(pick: (s: EditorState) => ReturnType<typeof redoStep<Asset>> | ReturnType<typeof undoStep<Asset>>, toast: string) {
  if (moving) return;
  const r = pick(editorStore.getState());
  if (r.kind === 'empty') return;
  if (r.kind === 'noValidState') {
    historyRecorder.skipNext();
    console.warn(NO_VALID_STATE_WARNING);
    return;
  }
  let { restore: lists, stacks } = r;
  if (r.renames.length > 0) {
    moving = true;
    try {
      if (!(await fileMover(r.renames))) return;
    } finally {
      moving = false;
    }
    // The stacks as they are now (an edit may have come while the files moved).
    const now = pick(editorStore.getState());
    if (now.kind === 'restore') ({ restore: lists, stacks } = now);
  }
  restore(lists, stacks);
  showNotify(toast, 'success');
}

const stacksOf = (s: EditorState) => ({ undoStack: s.undoStack, redoStack: s.redoStack });

export function undo(): Promise<void> {
  return step((s) => undoStep(stacksOf(s), currentLists(s)), UNDO_TOAST);
}

export function redo(): Promise<void> {
  return step((s) => redoStep(stacksOf(s), currentLists(s)), REDO_TOAST);
}

let historyInstalled = false;

/**
 * Connects the recorder to the store (once for the page's life): every
 * change of the clip or asset list goes to it, and every loaded document
 * becomes its baseline.
 */
function installHistory(): void {
  if (historyInstalled) return;
  historyInstalled = true;
  onDocumentLoaded((doc) => historyRecorder.reset({ clips: doc.clips, assets: doc.assets, tracks: doc.tracks }));
  editorStore.subscribe((s, prev) => {
    if (s.clips !== prev.clips || s.assets !== prev.assets) historyRecorder.change(currentLists(s));
  });
}

// ---- registry ---------------------------------------------------------------------------

let registered = false;

/** Registers the timeline's actions and installs the history recorder (once). */
export function installTimelineActions(): void {
  installHistory();
  if (registered) return;
  registered = true;
  const table = {
    seek: { run: (a: { time: number }) => seek(a.time) },
    nudgeTime: { run: (a: { delta: number }) => seek(playbackClock.now() + a.delta) },
    jumpToEdge: { run: (a: { direction: -1 | 1 }) => jumpToEdge(a.direction) },
    changeZoom: { run: (a: { step: number }) => stepZoom(a.step) },
    setZoom: { run: (a: { zoom: number }) => setSession({ timelineZoom: changeZoom(a.zoom, 0) }) },
    toggleSnap: { run: (a: { toastPrefix: string }) => toggleSnap(a.toastPrefix) },
    addTrack: { run: () => addTrack() },
    toggleClipSelection: { run: (a: { clipId: string; additive: boolean }) => toggleClipSelection(a.clipId, a.additive) },
    undo: { run: () => void undo() },
    redo: { run: () => void redo() },
  };
  // One by one: a name another module took already must not cost the others.
  for (const [name, action] of Object.entries(table)) {
    try {
      registerActions({ [name]: action });
    } catch (err) {
      console.error(err);
    }
  }
}

