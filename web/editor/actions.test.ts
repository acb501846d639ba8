import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { actionCall, dispatch, hasAction, registerActions } from './actions';
import { editorStore, initialEditorState } from './store';
import type { Clip } from '../model/project';

declare module './actions' {
  interface EditorActionArgs {
    testMove: { id: string; start: number };
    testLog: string;
    testOnce: undefined;
    testOther: undefined;
    testWhenPlaying: undefined;
    testMissing: undefined;
  }
}

const clip = (id: string, trackId: number, start: number): Clip => ({
  id,
  name: 'a.mp4',
  type: 'video',
  start,
  duration: 2,
  originalduration: 2,
  maxduration: 10,
  beginmoment: 0,
  color: 'bg-blue-600',
  trackId,
});

let unregister: (() => void)[] = [];
beforeEach(() => {
  editorStore.setState(initialEditorState(), true);
});
afterEach(() => {
  for (const u of unregister) u();
  unregister = [];
});

describe('editor actions', () => {
  it('applies an edit action through commit, with the invariants', () => {
    const ran: string[] = [];
    unregister.push(
      registerActions({
        testMove: {
          edit: (state, { id, start }) => ({ doc: { clips: state.clips.map((c) => (c.id === id ? { ...c, start } : c)) } }),
        },
        testLog: { run: (args) => ran.push(String(args)) },
      }),
    );
    editorStore.setState({ showProjectManager: false, clips: [clip('a', 0, 0), clip('b', 0, 4)], tracks: [{ id: 0, type: 'video' }] });
    // Moving b onto a's start: the de-duplication drops the greater id.
    dispatch('testMove', { id: 'b', start: 0 });
    expect(editorStore.getState().clips.map((c) => c.id)).toEqual(['a']);
    dispatch('testLog', 'x');
    expect(ran).toEqual(['x']);
  });

  it('refuses a second registration of a name and forgets only its own actions', () => {
    const first = { run: () => 1 };
    const off = registerActions({ testOnce: first });
    expect(() => registerActions({ testOnce: { run: () => 2 }, testOther: { run: () => 3 } })).toThrow(
      'Editor action already registered: testOnce',
    );
    expect(hasAction('testOther')).toBe(false);
    expect(dispatch('testOnce')).toBe(1);
    off();
    expect(hasAction('testOnce')).toBe(false);
  });

  it('does nothing for an unknown or disabled action', () => {
    let runs = 0;
    unregister.push(
      registerActions({
        testWhenPlaying: { run: () => runs++, enabled: (s) => s.isPlaying },
      }),
    );
    expect(dispatch('testMissing')).toBeUndefined();
    dispatch('testWhenPlaying');
    editorStore.setState({ isPlaying: true });
    dispatch('testWhenPlaying');
    expect(runs).toBe(1);
  });
});

describe('action names and arguments are checked', () => {
  it('refuses to compile an unknown name or wrong arguments', () => {
    // Never called: the compiler's checks are what this states.
    const unchecked = () => {
      // @ts-expect-error an unknown action
      dispatch('noSuchAction');
      // @ts-expect-error arguments of another shape
      dispatch('testMove', { id: 'a' });
      // @ts-expect-error an action that takes arguments, called without
      actionCall('testMove');
      // @ts-expect-error an unknown action in a key binding's table row
      actionCall('noSuchAction');
      // @ts-expect-error an unknown action in a registration
      registerActions({ noSuchAction: { run: () => 1 } });
    };
    expect(typeof unchecked).toBe('function');
    expect(actionCall('testMove', { id: 'a', start: 1 })).toEqual({ name: 'testMove', args: { id: 'a', start: 1 } });
  });
});
