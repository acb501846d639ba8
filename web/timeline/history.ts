// Undo and redo: two stacks of whole-state snapshots, fed by the commands
// that record the state before they change it (`pushHistory`) and by a
// recorder that records the state before every burst of changes once the
// changes have paused for 500 ms. Snapshots hold the very lists of the
// document (records are never changed in place), so nothing is copied.

import { isRecord } from './helpers';
import type { Clip, Track, UndoSnapshot } from './types';

/** A media file renamed on disk. */
export interface FileRename {
  oldPath: string;
  newPath: string;
}

/**
 * An entry of either stack: a snapshot, with the files renamed on disk by
 * the step between this state and the one after it (on the redo stack: the
 * one before it).
 */
export type HistoryEntry<A> = UndoSnapshot<A> & { renames?: FileRename[] };

export const HISTORY_LIMIT = 100;
export const RECORDER_DELAY_MS = 500;
export const UNDO_TOAST = 'Undo';
export const REDO_TOAST = 'Redo';
export const NO_VALID_STATE_WARNING = 'Nenhum estado válido encontrado no histórico.';

export interface HistoryStacks<A> {
  undoStack: HistoryEntry<A>[];
  redoStack: HistoryEntry<A>[];
}

/** The stacks with `snapshot` recorded: the oldest entries past 100 dropped, redo emptied. */
export function pushHistory<A>(undoStack: readonly HistoryEntry<A>[], snapshot: HistoryEntry<A>): HistoryStacks<A> {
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
  | { kind: 'restore'; stacks: HistoryStacks<A>; restore: Required<UndoSnapshot<A>>; renames: FileRename[] };

/** The current lists as an entry of the other stack, carrying the step's file renames. */
function withRenames<A>(lists: HistoryEntry<A>, renames: FileRename[] | undefined): HistoryEntry<A> {
  if (lists.renames === undefined && !renames?.length) return lists;
  const { renames: _, ...rest } = lists;
  return renames && renames.length > 0 ? { ...rest, renames } : rest;
}

/**
 * One undo: the newest snapshot that has a track list is restored (newer ones
 * without one are passed over and dropped with it); the current lists go onto
 * the redo stack. `renames` are the disk renames that take the files back
 * (the step's own, reversed, newest first); the redo entry keeps the step's.
 */
export function undoStep<A>(stacks: HistoryStacks<A>, current: UndoSnapshot<A>): UndoResult<A> {
  const { undoStack, redoStack } = stacks;
  if (undoStack.length === 0) return { kind: 'empty' };
  let i = undoStack.length - 1;
  while (i >= 0 && !undoStack[i].tracks) i--;
  if (i < 0) return { kind: 'noValidState' };
  const entry = undoStack[i];
  const renames = entry.renames ?? [];
  return {
    kind: 'restore',
    stacks: { undoStack: undoStack.slice(0, i), redoStack: [...redoStack, withRenames(current, renames)] },
    restore: withRenames(entry, undefined) as Required<UndoSnapshot<A>>,
    renames: renames.map((r) => ({ oldPath: r.newPath, newPath: r.oldPath })).reverse(),
  };
}

export type RedoResult<A> =
  | { kind: 'empty' }
  | { kind: 'restore'; stacks: HistoryStacks<A>; restore: UndoSnapshot<A>; renames: FileRename[] };

/**
 * One redo: the newest redo snapshot is restored; the current lists go onto
 * the undo stack (not trimmed). `renames` are the step's disk renames, done
 * again in their order.
 */
export function redoStep<A>(stacks: HistoryStacks<A>, current: UndoSnapshot<A>): RedoResult<A> {
  const { undoStack, redoStack } = stacks;
  if (redoStack.length === 0) return { kind: 'empty' };
  const entry = redoStack[redoStack.length - 1];
  const renames = entry.renames ?? [];
  return {
    kind: 'restore',
    stacks: { undoStack: [...undoStack, withRenames(current, renames)], redoStack: redoStack.slice(0, -1) },
    restore: withRenames(entry, undefined),
    renames,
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

/**
 * What the user made of a media entry: its name, path and kind. Its length,
 * picture size and thumbnail are filled in by the program's probes, and the
 * list's order is the folder's: neither is an edit.
 */
function editedAsset(a: unknown): unknown {
  return isRecord(a) ? { name: a.name, path: a.path, type: a.type } : a;
}

function assetOrderKey(a: unknown): string {
  return isRecord(a) ? String(a.path) : JSON.stringify(a);
}

/** The JSON text of what the user edited in these lists: values the program fills in by itself are left out. */
export function documentText(doc: { clips: unknown; assets: unknown; tracks: unknown }): string {
  const assets = Array.isArray(doc.assets)
    ? doc.assets.map(editedAsset).sort((a, b) => (assetOrderKey(a) < assetOrderKey(b) ? -1 : assetOrderKey(a) > assetOrderKey(b) ? 1 : 0))
    : doc.assets;
  return JSON.stringify({ clips: doc.clips, assets, tracks: doc.tracks });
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
  private pendingFire: (() => void) | null = null;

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
        // Only filled-in values changed: the baseline takes them, unrecorded.
        this.memory = { ...this.memory, snapshot };
        return;
      case 'schedule': {
        const fire = () => {
          this.timer = null;
          this.pendingFire = null;
          this.deps.record(this.memory.snapshot);
          this.memory = { text, snapshot, skip: false };
        };
        this.pendingFire = fire;
        this.timer = this.deps.setTimer(fire, RECORDER_DELAY_MS);
      }
    }
  }

  /** Records a pending step at once (a step of its own follows). */
  settle(): void {
    const fire = this.pendingFire;
    if (this.timer === null || !fire) return;
    this.cancel();
    fire();
  }

  cancel(): void {
    if (this.timer !== null) {
      this.deps.clearTimer(this.timer);
      this.timer = null;
    }
  }
}
