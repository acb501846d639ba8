import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HISTORY_LIMIT, HistoryRecorder, pushHistory, redoStep, undoStep } from './history';
import type { HistoryStacks } from './history';
import type { Clip, Track, UndoSnapshot } from './types';

type Doc = Required<UndoSnapshot<string>>;

function clip(id: string, start = 0): Clip {
  return { id, name: 'a.mp4', type: 'video', start, duration: 5, originalduration: 5, maxduration: 10, beginmoment: 0, color: 'bg-blue-600', trackId: 0 };
}
const track: Track = { id: 0, type: 'video' };
const doc = (...ids: string[]): Doc => ({ clips: ids.map((id) => clip(id)), assets: [], tracks: ids.length ? [track] : [] });

describe('pushHistory', () => {
  it('appends, empties redo and keeps the newest 100', () => {
    let stacks: HistoryStacks<string> = { undoStack: [], redoStack: [doc('r')] };
    for (let i = 0; i < 150; i++) stacks = pushHistory(stacks.undoStack, doc(`c${i}`));
    expect(stacks.redoStack).toEqual([]);
    expect(stacks.undoStack).toHaveLength(HISTORY_LIMIT);
    expect(stacks.undoStack[0].clips[0].id).toBe('c50');
    expect(stacks.undoStack[99].clips[0].id).toBe('c149');
  });
});

describe('undo and redo steps', () => {
  const now = doc('now');
  it.each([
    ['an empty undo stack', { undoStack: [], redoStack: [] }, 'empty'],
    ['only snapshots without tracks', { undoStack: [{ clips: [], assets: [] }], redoStack: [] }, 'noValidState'],
  ])('%s gives %s', (_, stacks, kind) => {
    expect(undoStep(stacks as HistoryStacks<string>, now).kind).toBe(kind);
  });

  it('passes over newer snapshots without a track list and drops them', () => {
    const a = doc('a');
    const split = { clips: [clip('s')], assets: [] };
    const r = undoStep({ undoStack: [doc('old'), a, split], redoStack: [] }, now);
    expect(r.kind).toBe('restore');
    if (r.kind !== 'restore') return;
    expect(r.restore).toBe(a);
    expect(r.stacks.undoStack.map((s) => s.clips[0].id)).toEqual(['old']);
    expect(r.stacks.redoStack).toEqual([now]);
  });

  it('redo restores the newest redo entry and puts the current lists on undo, untrimmed', () => {
    const full = Array.from({ length: HISTORY_LIMIT }, (_, i) => doc(`u${i}`));
    const r = redoStep({ undoStack: full, redoStack: [doc('r1'), doc('r2')] }, now);
    expect(r.kind).toBe('restore');
    if (r.kind !== 'restore') return;
    expect(r.restore.clips[0].id).toBe('r2');
    expect(r.stacks.redoStack.map((s) => s.clips[0].id)).toEqual(['r1']);
    expect(r.stacks.undoStack).toHaveLength(HISTORY_LIMIT + 1);
    expect(redoStep({ undoStack: [], redoStack: [] }, now).kind).toBe('empty');
  });
});

describe('the automatic recorder', () => {
  let stacks: HistoryStacks<string>;
  let recorder: HistoryRecorder<string>;
  let current: Doc;

  // A small editor: changes go through `set`, which tells the recorder.
  const set = (d: Doc) => {
    current = d;
    recorder.change(d);
  };
  const undo = () => {
    const r = undoStep(stacks, current);
    if (r.kind === 'empty') return;
    recorder.skipNext();
    if (r.kind !== 'restore') return;
    stacks = r.stacks;
    set(r.restore);
  };
  const redo = () => {
    const r = redoStep(stacks, current);
    if (r.kind === 'empty') return;
    recorder.skipNext();
    stacks = r.stacks;
    set(r.restore as Doc);
  };
  const ids = () => current.clips.map((c) => c.id);

  beforeEach(() => {
    vi.useFakeTimers();
    stacks = { undoStack: [], redoStack: [] };
    current = doc();
    recorder = new HistoryRecorder<string>({
      record: (s) => {
        stacks = pushHistory(stacks.undoStack, s);
      },
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    });
  });
  afterEach(() => vi.useRealTimers());

  it('changes less than 500 ms apart make one step back to the state before the first', () => {
    set(doc('a'));
    vi.advanceTimersByTime(300);
    set(doc('a', 'b'));
    vi.advanceTimersByTime(499);
    expect(stacks.undoStack).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(stacks.undoStack).toHaveLength(1);
    undo();
    expect(ids()).toEqual([]);
  });

  it('changes 500 ms apart make one step each', () => {
    set(doc('a'));
    vi.advanceTimersByTime(500);
    set(doc('a', 'b'));
    vi.advanceTimersByTime(500);
    expect(stacks.undoStack).toHaveLength(2);
    undo();
    expect(ids()).toEqual(['a']);
    undo();
    expect(ids()).toEqual([]);
    redo();
    expect(ids()).toEqual(['a']);
    vi.advanceTimersByTime(1000);
    expect(stacks.redoStack).toHaveLength(1); // undo and redo are not recorded
  });

  it('a change back to the recorded state records nothing', () => {
    set(doc('a'));
    set(doc());
    vi.advanceTimersByTime(1000);
    expect(stacks.undoStack).toHaveLength(0);
  });

  it('after a paste the first undo removes it and the second changes nothing visible', () => {
    set(doc('a'));
    vi.advanceTimersByTime(600);
    // paste: pushHistory with the state before, then the change
    stacks = pushHistory(stacks.undoStack, current);
    set(doc('a', 'p'));
    vi.advanceTimersByTime(600);
    undo();
    expect(ids()).toEqual(['a']);
    undo();
    expect(ids()).toEqual(['a']);
    undo();
    expect(ids()).toEqual([]);
  });

  it('an undo that changes nothing does not swallow the next edit', () => {
    set(doc('a'));
    vi.advanceTimersByTime(600);
    stacks = pushHistory(stacks.undoStack, current); // same state twice on the stack
    undo(); // restores an equal state: the skip flag is consumed by this change
    expect(recorder.skipping).toBe(false);
    set(doc('a', 'b'));
    vi.advanceTimersByTime(600);
    undo();
    expect(ids()).toEqual(['a']);
  });

  it('150 changes keep the newest 100 steps', () => {
    for (let i = 1; i <= 150; i++) {
      set(doc(...Array.from({ length: i }, (_, k) => `c${k}`)));
      vi.advanceTimersByTime(500);
    }
    expect(stacks.undoStack).toHaveLength(100);
    for (let i = 0; i < 120; i++) undo();
    expect(current.clips).toHaveLength(50);
  });

  it('a reset takes the loaded document as its baseline and drops a pending step', () => {
    set(doc('a'));
    recorder.reset(doc('loaded'));
    current = doc('loaded');
    vi.advanceTimersByTime(1000);
    expect(stacks.undoStack).toHaveLength(0);
    set(doc('loaded', 'x'));
    vi.advanceTimersByTime(500);
    undo();
    expect(ids()).toEqual(['loaded']);
  });
});
