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
const RECORDER_DELAY_MS = 500;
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
  snapshot: Required<UndoSnapshot<A>>;
  skip: boolean;
}

type RecorderDecision = 'skip' | 'same' | 'schedule';

/**
 * What a change of the lists to `doc` does: an undo or redo's own change is
 * taken as the new baseline ("skip", and the flag is consumed whether or not
 * anything differs); a change back to what the recorded state holds records
 * nothing ("same"); any other starts the timer.
 */
function recorderDecision<A>(memory: RecorderMemory<A>, doc: UndoSnapshot<A>): RecorderDecision {
  if (memory.skip) return 'skip';
  if (sameEdits(doc, memory.snapshot)) return 'same';
  return 'schedule';
}

/** Whether JSON leaves a value out (in a record) or writes it as null (in a list). */
function leftOut(v: unknown): boolean {
  return v === undefined || typeof v === 'function' || typeof v === 'symbol';
}

/** A value that is not an object as JSON writes it: non-finite numbers as null, what it leaves out as nothing. */
function leaf(v: unknown): unknown {
  if (leftOut(v)) return undefined;
  return typeof v === 'number' && !Number.isFinite(v) ? null : v;
}

const inList = (v: unknown): unknown => (leftOut(v) ? null : v);

/** A record's keys that JSON writes, in order. */
function writtenKeys(r: Record<string, unknown>): string[] {
  return Object.keys(r).filter((k) => !leftOut(r[k]));
}

/**
 * Whether two values have the same JSON text, without building it: records
 * are compared key by key in their order, and a record or list is equal to
 * itself at once, so lists that share their records cost one look per entry.
 */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  const objA = typeof a === 'object' && a !== null;
  const objB = typeof b === 'object' && b !== null;
  if (!objA || !objB) return !objA && !objB && leaf(a) === leaf(b);
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i] && !sameJson(inList(a[i]), inList(b[i]))) return false;
    return true;
  }
  const ra = a as Record<string, unknown>;
  const rb = b as Record<string, unknown>;
  const keys = writtenKeys(ra);
  const other = writtenKeys(rb);
  return keys.length === other.length && keys.every((k, i) => k === other[i] && sameJson(ra[k], rb[k]));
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

function editedAssets(assets: unknown): unknown {
  if (!Array.isArray(assets)) return assets;
  const keyed = assets.map((a) => ({ key: assetOrderKey(a), edited: editedAsset(a) }));
  keyed.sort((x, y) => (x.key < y.key ? -1 : x.key > y.key ? 1 : 0));
  return keyed.map((k) => k.edited);
}

/**
 * Whether two states hold the same edits: the same clips, tracks and media
 * entries as JSON writes them, leaving out the values the program fills in
 * by itself.
 */
export function sameEdits(a: UndoSnapshot<unknown>, b: UndoSnapshot<unknown>): boolean {
  return (
    sameJson(a.clips, b.clips) &&
    sameJson(a.tracks, b.tracks) &&
    (a.assets === b.assets || sameJson(editedAssets(a.assets), editedAssets(b.assets)))
  );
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
    this.memory = { snapshot: initial, skip: false };
  }

  get skipping(): boolean {
    return this.memory.skip;
  }

  get pending(): boolean {
    return this.timer !== null;
  }

  reset(doc: Required<UndoSnapshot<A>>): void {
    this.cancel();
    this.memory = { snapshot: snapshotOf(doc) as Required<UndoSnapshot<A>>, skip: false };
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
    const snapshot = snapshotOf(doc) as Required<UndoSnapshot<A>>;
    switch (recorderDecision(this.memory, snapshot)) {
      case 'skip':
        this.memory = { snapshot, skip: false };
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
          this.memory = { snapshot, skip: false };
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
