// Undo and redo: two stacks of whole-state snapshots, fed by the commands
// that record the state before they change it (`pushHistory`) and by a
// recorder that records the state before every burst of changes once the
// changes have paused for 500 ms. Snapshots hold the very lists of the
// document (records are never changed in place), so nothing is copied.

import type { Clip, Track, UndoSnapshot } from './types';

export const HISTORY_LIMIT = 100;
export const RECORDER_DELAY_MS = 500;
export const UNDO_TOAST = 'Undo';
export const REDO_TOAST = 'Redo';
export const NO_VALID_STATE_WARNING = 'Nenhum estado válido encontrado no histórico.';

export interface HistoryStacks<A> {
  undoStack: UndoSnapshot<A>[];
  redoStack: UndoSnapshot<A>[];
}

/** The stacks with `snapshot` recorded: the oldest entries past 100 dropped, redo emptied. */
export function pushHistory<A>(undoStack: readonly UndoSnapshot<A>[], snapshot: UndoSnapshot<A>): HistoryStacks<A> {
  const next = [...undoStack, snapshot];
  return { undoStack: next.length > HISTORY_LIMIT ? next.slice(next.length - HISTORY_LIMIT) : next, redoStack: [] };
}

/** A snapshot of the current lists, with or without the track list. */
export function snapshotOf<A>(doc: { clips: Clip[]; assets: A[]; tracks?: Track[] }, withTracks = true): UndoSnapshot<A> {
  return withTracks ? { clips: doc.clips, assets: doc.assets, tracks: doc.tracks } : { clips: doc.clips, assets: doc.assets };
}

export type UndoResult<A> =
  | { kind: 'empty' }
  | { kind: 'noValidState' }
  | { kind: 'restore'; stacks: HistoryStacks<A>; restore: Required<UndoSnapshot<A>> };

/**
 * One undo: the newest snapshot that has a track list is restored (newer ones
 * without one are passed over and dropped with it); the current lists go onto
 * the redo stack.
 */
export function undoStep<A>(stacks: HistoryStacks<A>, current: Required<UndoSnapshot<A>>): UndoResult<A> {
  const { undoStack, redoStack } = stacks;
  if (undoStack.length === 0) return { kind: 'empty' };
  let i = undoStack.length - 1;
  while (i >= 0 && !undoStack[i].tracks) i--;
  if (i < 0) return { kind: 'noValidState' };
  return {
    kind: 'restore',
    stacks: { undoStack: undoStack.slice(0, i), redoStack: [...redoStack, current] },
    restore: undoStack[i] as Required<UndoSnapshot<A>>,
  };
}

export type RedoResult<A> =
  | { kind: 'empty' }
  | { kind: 'restore'; stacks: HistoryStacks<A>; restore: UndoSnapshot<A> };

/** One redo: the newest redo snapshot is restored; the current lists go onto the undo stack (not trimmed). */
export function redoStep<A>(stacks: HistoryStacks<A>, current: Required<UndoSnapshot<A>>): RedoResult<A> {
  const { undoStack, redoStack } = stacks;
  if (redoStack.length === 0) return { kind: 'empty' };
  return {
    kind: 'restore',
    stacks: { undoStack: [...undoStack, current], redoStack: redoStack.slice(0, -1) },
    restore: redoStack[redoStack.length - 1],
  };
}

// ---- the automatic recorder -------------------------------------------------------

/** What the recorder remembers: the state it last took as recorded, and the skip flag. */
export interface RecorderMemory<A> {
  text: string;
  snapshot: Required<UndoSnapshot<A>>;
  skip: boolean;
}

export type RecorderDecision = 'skip' | 'same' | 'schedule';

/**
 * What a change of the lists does (`text` is the JSON text of the new
 * lists): an undo or redo's own change is taken as the new baseline ("skip",
 * and the flag is consumed whether or not anything differs); a change back to
 * the recorded text records nothing ("same"); any other starts the timer.
 */
export function recorderDecision<A>(memory: RecorderMemory<A>, text: string): RecorderDecision {
  if (memory.skip) return 'skip';
  if (text === memory.text) return 'same';
  return 'schedule';
}

export function documentText(doc: { clips: unknown; assets: unknown; tracks: unknown }): string {
  return JSON.stringify({ clips: doc.clips, assets: doc.assets, tracks: doc.tracks });
}

export interface RecorderDeps<A> {
  /** Records a snapshot (as `pushHistory` does). */
  record: (snapshot: Required<UndoSnapshot<A>>) => void;
  setTimer: (fn: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

/**
 * The automatic recorder. `change` is called with the current lists whenever
 * the clip or asset list changes; after 500 ms without a further change the
 * state before the burst is recorded. `reset` takes a loaded document as the
 * baseline (project opened, history version restored) and forgets any
 * pending step; `skipNext` is set by undo and redo.
 */
export class HistoryRecorder<A> {
  private memory: RecorderMemory<A>;
  private timer: unknown = null;

  constructor(
    private readonly deps: RecorderDeps<A>,
    initial: Required<UndoSnapshot<A>> = { clips: [], assets: [], tracks: [] },
  ) {
    this.memory = { text: documentText(initial), snapshot: initial, skip: false };
  }

  get skipping(): boolean {
    return this.memory.skip;
  }

  get pending(): boolean {
    return this.timer !== null;
  }

  reset(doc: Required<UndoSnapshot<A>>): void {
    this.cancel();
    this.memory = { text: documentText(doc), snapshot: snapshotOf(doc) as Required<UndoSnapshot<A>>, skip: false };
  }

  skipNext(): void {
    this.memory = { ...this.memory, skip: true };
  }

  /** Clears the skip flag (an undo or redo that left the lists as they were). */
  unskip(): void {
    this.memory = { ...this.memory, skip: false };
  }

  change(doc: Required<UndoSnapshot<A>>): void {
    // Every change restarts the wait.
    this.cancel();
    const text = documentText(doc);
    const snapshot = snapshotOf(doc) as Required<UndoSnapshot<A>>;
    switch (recorderDecision(this.memory, text)) {
      case 'skip':
        this.memory = { text, snapshot, skip: false };
        return;
      case 'same':
        return;
      case 'schedule':
        this.timer = this.deps.setTimer(() => {
          this.timer = null;
          this.deps.record(this.memory.snapshot);
          this.memory = { text, snapshot, skip: false };
        }, RECORDER_DELAY_MS);
    }
  }

  cancel(): void {
    if (this.timer !== null) {
      this.deps.clearTimer(this.timer);
      this.timer = null;
    }
  }
}
