import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HISTORY_LIMIT, HistoryRecorder, pushHistory, redoStep, sameEdits, sameJson, undoStep } from './history';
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

describe('file renames in the history', () => {
  const rename = { oldPath: '/p/videos/voice.wav', newPath: '/p/videos/voice2.wav' };
  const before = { ...doc('a'), renames: [rename] };

  it('undo renames the step\'s files back and redo renames them again', () => {
    const u = undoStep({ undoStack: [before], redoStack: [] }, doc('b'));
    if (u.kind !== 'restore') throw new Error(u.kind);
    expect(u.renames).toEqual([{ oldPath: '/p/videos/voice2.wav', newPath: '/p/videos/voice.wav' }]);
    expect(u.restore).not.toHaveProperty('renames');
    const r = redoStep(u.stacks, u.restore);
    if (r.kind !== 'restore') throw new Error(r.kind);
    expect(r.renames).toEqual([rename]);
    expect(r.stacks.undoStack).toEqual([before]);
  });

  it('several renames of one step are taken back newest first', () => {
    const second = { oldPath: '/p/videos/voice2.wav', newPath: '/p/videos/voice3.wav' };
    const u = undoStep({ undoStack: [{ ...doc('a'), renames: [rename, second] }], redoStack: [] }, doc('b'));
    expect(u.kind === 'restore' && u.renames.map((r) => r.newPath)).toEqual(['/p/videos/voice2.wav', '/p/videos/voice.wav']);
  });

  it('a step without renames renames nothing', () => {
    const u = undoStep({ undoStack: [doc('a')], redoStack: [] }, doc('b'));
    expect(u.kind === 'restore' && u.renames).toEqual([]);
  });
});

describe('values the program fills in', () => {
  // Real timers again even after a test that faked them failed half-way.
  afterEach(() => vi.useRealTimers());

  type A = { name: string; path: string; type: string; duration: number; thumbnailUrl: string; dimensions?: { x: number; y: number } };
  const entry = (name: string, probed: boolean): A => ({
    name, path: '/p/videos/' + name, type: 'video',
    ...(probed ? { duration: 3, thumbnailUrl: 'asset://t.png', dimensions: { x: 320, y: 240 } } : { duration: 10, thumbnailUrl: '' }),
  });
  const lists = (...assets: A[]) => ({ clips: [], assets, tracks: [] });

  it.each([
    ['probe values', lists(entry('a.mp4', false)), lists(entry('a.mp4', true))],
    ['the folder\'s order', lists(entry('a.mp4', false), entry('b.mp4', true)), lists(entry('b.mp4', false), entry('a.mp4', true))],
  ])('%s are no edit', (_, a, b) => {
    expect(sameEdits(a, b)).toBe(true);
  });

  it.each([
    ['a renamed entry', lists(entry('b.mp4', true))],
    ['a removed entry', lists()],
  ])('%s is an edit', (_, b) => {
    expect(sameEdits(lists(entry('a.mp4', true)), b)).toBe(false);
  });

  it('probe answers make no undo step; a later edit goes back to the probed state', () => {
    vi.useFakeTimers();
    const stacks: Required<UndoSnapshot<A>>[] = [];
    const recorder = new HistoryRecorder<A>({
      record: (snap) => stacks.push(snap),
      setTimer: (fn, ms) => setTimeout(fn, ms),
      clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    }, lists(entry('a.mp4', false)));
    recorder.change(lists(entry('a.mp4', true)));
    vi.advanceTimersByTime(1000);
    expect(stacks).toEqual([]);
    recorder.change(lists());
    vi.advanceTimersByTime(500);
    expect(stacks).toEqual([lists(entry('a.mp4', true))]);
    vi.useRealTimers();
  });

  it('settle records a pending step at once', () => {
    const recorded: unknown[] = [];
    let fire: (() => void) | null = null;
    const recorder = new HistoryRecorder<string>({ record: (s) => recorded.push(s), setTimer: (fn) => (fire = fn), clearTimer: () => { fire = null; } });
    recorder.change(doc('a'));
    recorder.settle();
    expect(recorded).toEqual([doc()]);
    expect(fire).toBeNull();
    recorder.settle();
    expect(recorded).toHaveLength(1);
  });
});

describe('comparing states as their JSON text', () => {
  const c = clip('a');
  // Pairs of values, and whether JSON writes them as the same text.
  it.each([
    ['equal records built apart', clip('a'), clip('a')],
    ['records with keys in another order', { x: 1, y: 2 }, { y: 2, x: 1 }],
    ['a key set to undefined and one not set', { x: 1, y: undefined }, { x: 1 }],
    ['a key set to null and one not set', { x: 1, y: null }, { x: 1 }],
    ['undefined and null in a list', [undefined], [null]],
    ['NaN, Infinity and null', [NaN, Infinity, { v: -Infinity }], [null, null, { v: null }]],
    ['0 and -0', [0], [-0]],
    ['a number and its text', [1], ['1']],
    ['a list and a record with its entries', [1], { 0: 1 }],
    ['lists of other lengths', [c], [c, c]],
    ['a changed field deep inside', [{ k: [{ t: 1 }] }], [{ k: [{ t: 2 }] }]],
    ['true and 1', [true], [1]],
  ])('%s', (_, a, b) => {
    expect(sameJson(a, b)).toBe(JSON.stringify(a) === JSON.stringify(b));
  });

  it('lists sharing their records are compared without looking into them', () => {
    const clips = Array.from({ length: 1000 }, (_, i) => clip(`c${i}`, i));
    const stringify = vi.spyOn(JSON, 'stringify');
    const keys = vi.spyOn(Object, 'keys');
    expect(sameEdits({ clips, assets: [], tracks: [track] }, { clips: [...clips], assets: [], tracks: [track] })).toBe(true);
    const moved = clips.map((x, i) => (i === 999 ? { ...x, start: 1 } : x));
    expect(sameEdits({ clips, assets: [], tracks: [track] }, { clips: moved, assets: [], tracks: [track] })).toBe(false);
    expect(stringify).not.toHaveBeenCalled();
    expect(keys.mock.calls.length).toBeLessThanOrEqual(2);
    stringify.mockRestore();
    keys.mockRestore();
  });
});
