import { beforeEach, describe, expect, it, vi } from 'vitest';
import { editorStore, initialEditorState, onDocumentLoaded, setSession } from '../editor/store';
import type { Clip } from '../model/types';
import { DEFAULT_PROJECT_CONFIG } from '../model/projectDocument';
import { createProjectFlows } from './projectFlows';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const clip = (id: string, trackId = 0): Clip => ({
  id,
  name: 'a.mp4',
  type: 'video',
  start: 0,
  duration: 2,
  originalduration: 2,
  maxduration: 10,
  beginmoment: 0,
  color: 'bg-blue-600',
  trackId,
});

// Flows over a scripted back end: `answers[cmd]` gives each call's answer.
function setup(answers: Record<string, (args: Record<string, unknown>) => Promise<unknown>> = {}) {
  const calls: [string, Record<string, unknown>][] = [];
  const toasts: [string, string][] = [];
  const remembered: (string | null)[] = [];
  const autosaver = { flush: vi.fn(async () => {}), release: vi.fn(), hold: vi.fn() };
  // Work waiting for the next frame; `paint()` draws it.
  const waiting: (() => void)[] = [];
  const paint = () => waiting.splice(0).forEach((fn) => fn());
  const flows = createProjectFlows({
    invoke: (async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push([cmd, args]);
      const answer = answers[cmd];
      return answer ? answer(args) : null;
    }) as never,
    autosaver,
    showNotify: (message, type) => toasts.push([message, type]),
    alert: () => {},
    log: () => {},
    warn: () => {},
    error: () => {},
    location: { search: '', clearMark: () => {} },
    storage: null,
    rememberOpenProject: (path) => remembered.push(path),
    afterPaint: (fn) => waiting.push(fn),
  });
  const called = (cmd: string) => calls.filter(([c]) => c === cmd);
  return { flows, calls, called, toasts, autosaver, remembered, paint };
}

beforeEach(() => editorStore.setState({ ...initialEditorState(), rootPath: '/ws' }, true));

describe('creating and deleting projects', () => {
  it('ignores "Create Project" clicks while the call runs', async () => {
    const pending = deferred<string>();
    const { flows, called, toasts } = setup({ create_project_setup: () => pending.promise, list_projects: async () => [] });
    flows.startNewProject();
    flows.setNewProjectName('Trip');
    const first = flows.createProject();
    await flows.createProject();
    expect(called('create_project_setup')).toHaveLength(1);
    pending.resolve('/ws/Trip');
    await first;
    expect(toasts).toEqual([['Project Created!', 'success']]);
    // Once it has answered, the next click calls again.
    void flows.createProject();
    expect(called('create_project_setup')).toHaveLength(2);
  });

  it('ignores "Delete" clicks while the call runs, and clicks again after a failure', async () => {
    const pending = deferred<null>();
    const { flows, called, toasts } = setup({ delete_project: () => pending.promise, list_projects: async () => [] });
    setSession({ projectToDelete: { name: 'Trip', path: '/ws/Trip' } });
    const first = flows.deleteProject();
    await flows.deleteProject();
    expect(called('delete_project')).toHaveLength(1);
    pending.reject('busy');
    await first;
    expect(toasts).toEqual([['Error deleting project', 'error']]);
    void flows.deleteProject();
    expect(called('delete_project')).toHaveLength(2);
  });

  it.each([
    ['left as it opened', null, 'My Awesome Project'],
    ['typed', 'Trip', 'Trip'],
  ])('gives the folder and the stored settings the same name when the name is %s', async (_n, typed, expected) => {
    const { flows, called } = setup({ create_project_setup: async () => '/ws/x', list_projects: async () => [] });
    flows.startNewProject();
    if (typed) flows.setNewProjectName(typed);
    flows.setNewProjectConfig({ fps: 30 });
    await flows.createProject();
    const [[, args]] = called('create_project_setup');
    expect(args).toEqual({
      rootPath: '/ws',
      projectName: expected,
      config: { ...DEFAULT_PROJECT_CONFIG, fps: 30, name: expected },
    });
  });
});

describe('fresh starts', () => {
  const dirty = {
    selectedClipIds: ['a'],
    selectedAssets: ['a.mp4'],
    sourceAsset: { name: 'a.mp4', path: '/p/a.mp4', type: 'video', duration: 1, thumbnailUrl: '' },
    timelineThumbs: { k: { start: 's', end: 'e' } },
    undoStack: [{ clips: [clip('old')], assets: [], tracks: [] }],
    redoStack: [{ clips: [], assets: [], tracks: [] }],
  };
  const resetValues = {
    selectedClipIds: [],
    selectedAssets: [],
    sourceAsset: null,
    timelineThumbs: {},
    undoStack: [],
    redoStack: [],
  };

  it('opening a project after another drops the first one\'s selections and undo steps and is the new baseline', async () => {
    const doc = { projectName: 'B', assets: [], clips: [clip('b1')], tracks: [{ id: 0, type: 'video' }] };
    const { flows } = setup({
      load_project_config: async () => ({ ...DEFAULT_PROJECT_CONFIG, name: 'B' }),
      load_latest_project: async () => JSON.stringify(doc),
      list_assets: async () => [],
    });
    editorStore.setState({ ...dirty, clips: [clip('a')], isProjectLoaded: true, showProjectManager: false });
    const baselines: string[][] = [];
    const off = onDocumentLoaded((d) => baselines.push(d.clips.map((c) => c.id)));
    await flows.openProject('/ws/B');
    off();
    const s = editorStore.getState();
    expect(s).toMatchObject({ ...resetValues, projectName: 'B', isProjectLoaded: true, showProjectManager: false });
    expect(s.clips.map((c) => c.id)).toEqual(['b1']);
    // The empty start of the open, then the document read.
    expect(baselines).toEqual([[], ['b1']]);
  });

  it('"BACK" resets the selections and stacks and keeps the document', () => {
    const { flows, autosaver } = setup();
    editorStore.setState({ ...dirty, clips: [clip('a')], isProjectLoaded: true, showProjectManager: false });
    flows.handleBack();
    expect(autosaver.flush).toHaveBeenCalled();
    expect(editorStore.getState()).toMatchObject({ ...resetValues, showProjectManager: true, isProjectLoaded: false });
    expect(editorStore.getState().clips.map((c) => c.id)).toEqual(['a']);
  });

  it('restoring a history version resets them too and shows the restored lists', () => {
    const { flows, toasts } = setup();
    editorStore.setState({ ...dirty, clips: [clip('a')], isProjectLoaded: true, showProjectManager: false });
    const restored = { clips: [clip('r', 3)], assets: [], tracks: [] };
    expect(flows.onLoadHistoryVersion(JSON.stringify(restored))).toBe(true);
    const s = editorStore.getState();
    expect(s).toMatchObject(resetValues);
    expect(s.clips.map((c) => c.id)).toEqual(['r']);
    expect(s.tracks).toEqual([{ id: 3, type: 'video' }]);
    expect(toasts).toEqual([['Timeline successfully rolled back in history!', 'success']]);
  });
});

describe('a damaged document', () => {
  const sound = clip('a');
  const damaged = {
    // Repaired: a text clip without a name; left out: a clip without a
    // time, an entry that is no record and the second clip of id "a".
    clips: [sound, { ...clip('t', 1), type: 'text', name: null }, {}, 7, { ...clip('a'), start: 5 }],
    assets: [],
    tracks: [{ id: 0, type: 'video' }],
  };

  it.each([
    ['opened from the manager', (f: ReturnType<typeof setup>['flows']) => f.openProject('/ws/B')],
    ['restored from the history', (f: ReturnType<typeof setup>['flows']) => f.onLoadHistoryVersion(JSON.stringify(damaged))],
  ])('%s shows what it could use and says how many records were repaired or left out', async (_n, load) => {
    const { flows, toasts } = setup({
      load_project_config: async () => ({ ...DEFAULT_PROJECT_CONFIG, name: 'B' }),
      load_latest_project: async () => JSON.stringify(damaged),
      list_assets: async () => [],
    });
    await load(flows);
    const s = editorStore.getState();
    expect(s.showProjectManager).toBe(false);
    // On equal ids the later clip replaces the earlier and moves to the end.
    expect(s.clips.map((c) => [c.id, c.name, c.start])).toEqual([['t', 'Text', 0], ['a', 'a.mp4', 5]]);
    expect(toasts.at(-1)).toEqual(['Damaged items in the project file: 1 repaired, 3 left out', 'error']);
  });

  it('a sound document opens without that toast', async () => {
    const { flows, toasts } = setup({
      load_project_config: async () => ({ ...DEFAULT_PROJECT_CONFIG, name: 'B' }),
      load_latest_project: async () => JSON.stringify({ clips: [sound], assets: [], tracks: [] }),
      list_assets: async () => [],
    });
    await flows.openProject('/ws/B');
    expect(toasts).toEqual([]);
  });
});

describe('the open project kept for a recovery', () => {
  it('is the project the editor shows, and none once the editor is left', async () => {
    const { flows, remembered } = setup({
      load_project_config: async () => ({ ...DEFAULT_PROJECT_CONFIG, name: 'B' }),
      load_latest_project: async () => JSON.stringify({ clips: [clip('a')], assets: [], tracks: [] }),
      list_assets: async () => [],
    });
    const off = flows.bindReactions();
    await flows.openProject('/ws/B');
    flows.handleBack();
    off();
    expect(remembered).toEqual(['/ws/B', null]);
  });
});

describe('entering the editor', () => {
  it('asks for the media list only once the editor has been drawn', async () => {
    const { flows, called, paint } = setup({
      load_project_config: async () => ({ ...DEFAULT_PROJECT_CONFIG, name: 'B' }),
      load_latest_project: async () => JSON.stringify({ clips: [clip('a')], assets: [], tracks: [] }),
      list_assets: async () => ['b.mp4'],
    });
    const off = flows.bindReactions();
    await flows.openProject('/ws/B');
    expect(editorStore.getState().showProjectManager).toBe(false);
    expect(called('list_assets')).toEqual([]);
    paint();
    // the stand-ins answer at once: one turn of the event loop settles what the paint started
    await new Promise((r) => setTimeout(r, 0));
    expect(editorStore.getState().assets.map((a) => a.path)).toEqual(['/ws/B/videos/b.mp4']);
    off();
    expect(called('list_assets')).toEqual([['list_assets', { projectPath: '/ws/B' }]]);
  });
});
