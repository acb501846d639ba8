// How a dispatched change enters the undo history: the steps it records of
// its own, what the recorder adds once the edits pause, and a change taken
// as the recorder's new baseline.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { dispatch, registerActions } from './actions';
import { installHistory, undo } from './history';
import { editorStore, initialEditorState, loadDocument } from './store';
import type { Change } from '../model/change';
import { makeClip } from '../model/testClips';

declare module './actions' {
  interface EditorActionArgs {
    testChange: Change;
  }
}

installHistory();
registerActions({ testChange: { edit: (_s, change) => change } });

const a = makeClip({ id: 'a' });
const b = makeClip({ id: 'b', start: 20 });
const tracks = [{ id: 0, type: 'video' as const }];
const s = () => editorStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  editorStore.setState(initialEditorState());
  loadDocument({ clips: [a], tracks }, { isProjectLoaded: true, showProjectManager: false });
});
afterEach(() => {
  try {
    vi.runOnlyPendingTimers();
  } finally {
    vi.useRealTimers();
  }
});

const before = { clips: [a], assets: [], tracks };
const beforeNoTracks = { clips: [a], assets: [] };

describe('undo entries of a dispatched change', () => {
  it.each([
    // entry, the stack right after the change, the stack once the recorder's 500 ms have passed
    ['step', [before], [before, before]],
    ['stepWithoutTracks', [beforeNoTracks], [beforeNoTracks, before]],
    ['recorder', [], [before]],
    ['baseline', [], []],
  ] as const)('%s', (entry, now, later) => {
    dispatch('testChange', { doc: { clips: [a, b] }, undo: entry });
    expect(s().clips.map((c) => c.id)).toEqual(['a', 'b']);
    expect(s().undoStack).toEqual(now);
    expect(s().redoStack).toEqual([]);
    vi.advanceTimersByTime(499);
    expect(s().undoStack).toEqual(now);
    vi.advanceTimersByTime(1);
    expect(s().undoStack).toEqual(later);
  });

  it('a step of its own can be undone at once; its toast and the selection go with the change', async () => {
    dispatch('testChange', {
      doc: { clips: [a, b] },
      session: { selectedClipIds: ['b'] },
      undo: 'step',
      toast: { message: 'done', type: 'success' },
    });
    expect(s().selectedClipIds).toEqual(['b']);
    expect(s().toast).toEqual({ message: 'done', type: 'success' });
    await undo();
    expect(s().clips.map((c) => c.id)).toEqual(['a']);
    expect(s().toast).toEqual({ message: 'Undo', type: 'success' });
  });

  it('a step of its own made while earlier edits wait for the recorder comes after them in the history', async () => {
    const c = makeClip({ id: 'c', start: 40 });
    dispatch('testChange', { doc: { clips: [a, b] }, undo: 'recorder' });
    vi.advanceTimersByTime(200);
    dispatch('testChange', { doc: { clips: [a, b, c] }, undo: 'step' });
    vi.advanceTimersByTime(500);
    const ids = () => s().clips.map((x) => x.id);
    // Back first to before the step, then to before the earlier edits.
    await undo();
    expect(ids()).toEqual(['a', 'b']);
    await undo();
    expect(ids()).toEqual(['a', 'b']); // the recorder's copy of the same state
    await undo();
    expect(ids()).toEqual(['a']);
  });

  it('writes the console lines of a change', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    dispatch('testChange', { logs: [['warn', 'careful', 1]] });
    expect(warn).toHaveBeenCalledWith('careful', 1);
    warn.mockRestore();
  });
});
