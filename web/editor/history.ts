// The undo history bound to the editor store: the recorder of bursts of
// changes, the steps an edit records of its own, undo and redo (with the
// file renames they take back or do again) and the restores. The rules are
// the pure ones of model/history.ts.
import { commit, editorStore, onDocumentLoaded, setSession } from './store';
import type { DocumentEdit, EditorState, SessionState } from './store';
import { showNotify } from './toast';
import type { Asset } from '../model/project';
import {
  HistoryRecorder,
  NO_VALID_STATE_WARNING,
  REDO_TOAST,
  UNDO_TOAST,
  pushHistory,
  redoStep,
  snapshotOf,
  undoStep,
} from '../model/history';
import type { FileRename, HistoryEntry, HistoryStacks } from '../model/history';
import type { UndoSnapshot } from '../model/types';

type Snapshot = UndoSnapshot<Asset>;

function currentLists(s: Pick<EditorState, 'clips' | 'assets' | 'tracks'>): Required<Snapshot> {
  return { clips: s.clips, assets: s.assets, tracks: s.tracks };
}

/**
 * The stacks with the state `s` recorded as one step (with the track list
 * unless `withTracks` is false): the oldest dropped past 100, redo emptied.
 */
export function stepStacks(s: EditorState, withTracks: boolean): HistoryStacks<Asset> {
  return pushHistory(s.undoStack, snapshotOf(s, withTracks) as Snapshot);
}

/** Records one undo step back to `entry`. */
export function recordStep(entry: HistoryEntry<Asset>): void {
  setSession((s) => pushHistory(s.undoStack, entry));
}

const recorder = new HistoryRecorder<Asset>({
  record: (snapshot) => recordStep(snapshot),
  setTimer: (fn, ms) => setTimeout(fn, ms),
  clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
});

/** Applies a change that the recorder takes as its new baseline. */
function applyUnrecorded(edit: DocumentEdit, session: Partial<SessionState> = {}) {
  const before = editorStore.getState();
  recorder.skipNext();
  const after = commit(edit, session);
  // Lists that did not change wake no recorder: the flag must not stay for the next edit.
  if (after.clips === before.clips && after.assets === before.assets) recorder.unskip();
  return after;
}

/** Records a pending burst of edits at once, so that a step recorded next comes after it. */
export function settleRecorder(): void {
  recorder.settle();
}

/**
 * Applies a document change that the recorder takes as its new baseline
 * instead of an undo step (a pending burst of edits is recorded first).
 */
export function commitUnrecorded(edit: DocumentEdit, session: Partial<SessionState> = {}) {
  recorder.settle();
  return applyUnrecorded(edit, session);
}

/** Restores a snapshot; the recorder takes the change as its new baseline. */
function restore(lists: Snapshot, stacks: HistoryStacks<Asset>) {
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

type StepResult = ReturnType<typeof redoStep<Asset>> | ReturnType<typeof undoStep<Asset>>;

/**
 * One undo or redo step: the files its step renamed are renamed back (or
 * again) first; when that fails, the lists and stacks stay as they are.
 */
async function step(pick: (s: EditorState) => StepResult, toast: string) {
  if (moving) return;
  const r = pick(editorStore.getState());
  if (r.kind === 'empty') return;
  if (r.kind === 'noValidState') {
    recorder.skipNext();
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

let installed = false;

/**
 * Connects the recorder to the store (once for the page's life): every
 * change of the clip or asset list goes to it, and every loaded document
 * becomes its baseline.
 */
export function installHistory(): void {
  if (installed) return;
  installed = true;
  onDocumentLoaded((doc) => recorder.reset(currentLists(doc)));
  editorStore.subscribe((s, prev) => {
    if (s.clips !== prev.clips || s.assets !== prev.assets) recorder.change(currentLists(s));
  });
}
