import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forwardingInvoke } from '../bridge/commands';
import type { SaveDialogOptions } from '../bridge/dialog';
import { initialEditorState } from '../editor/store';
import type { EditorState, SessionPatch } from '../editor/store';
import type { Clip } from '../model/types';
import { STILL_STOPPING, bindExportProgress, createExportFlow, rateNotice } from './exportFlow';
import type { ExportFlowDeps, RunOptions } from './exportFlow';
import type { ExportOutcome } from './videoExporter';

const clip = (over: Partial<Clip>): Clip => ({
  id: 'c', name: 'a.mp4', type: 'video', start: 0, duration: 1, originalduration: 1, maxduration: 1,
  beginmoment: 0, color: 'bg-indigo-500', trackId: 1, ...over,
});

/** Lets the flow's pending steps run: the stand-ins answer at once, so one turn of the event loop settles them. */
const settled = () => new Promise((r) => setTimeout(r, 0));

/** A promise with its resolve function, to hold a step open. */
function gate<T = void>() {
  let open!: (v: T) => void;
  const promise = new Promise<T>((r) => (open = r));
  return { promise, open };
}

function setup(over: Partial<ExportFlowDeps> = {}, state: Partial<EditorState> = {}) {
  let s: EditorState = {
    ...initialEditorState(),
    currentProjectPath: '/data/films/Trip 2024',
    clips: [clip({ id: 'v', trackId: 2 }), clip({ id: 't', trackId: 1, type: 'text', name: 'Hi' })],
    tracks: [{ id: 1, type: 'text' }, { id: 2, type: 'video' }],
    ...state,
  };
  const statuses: string[] = [];
  const toasts: [string, string][] = [];
  const dialogs: SaveDialogOptions[] = [];
  const runs: RunOptions[] = [];
  const invoked: string[] = [];
  const order: string[] = [];
  const deps: ExportFlowDeps = {
    save: async (o) => {
      dialogs.push(o);
      return '/out/film.mp4';
    },
    runExporter: async (o) => {
      runs.push(o);
      order.push('run');
      return 'done';
    },
    holdScene: async () => void order.push('hold'),
    releaseScene: () => void order.push('release'),
    invoke: forwardingInvoke(async (cmd) => {
      invoked.push(cmd);
      return null;
    }),
    notify: (m, type) => void toasts.push([m, type]),
    settingsFolder: () => '/cfg',
    getState: () => s,
    setSession: (patch: SessionPatch) => {
      const p = typeof patch === 'function' ? patch(s) : patch;
      s = { ...s, ...p };
      if (p.exportStatus) statuses.push(p.exportStatus);
    },
    ...over,
  };
  return { flow: createExportFlow(deps), state: () => s, statuses, toasts, dialogs, runs, invoked, order };
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('handleExport', () => {
  it('asks for the file, runs the exporter with the editor state and ends in success', async () => {
    const t = setup({}, { exportProgress: 55, projectConfig: { ...initialEditorState().projectConfig, fps: 24 } });
    await t.flow.handleExport();
    expect(t.dialogs).toEqual([
      { title: 'Export Final Video', filters: [{ name: 'Video', extensions: ['mp4'] }], defaultPath: '_data_films_trip_2024.mp4' },
    ]);
    expect(t.runs[0]).toMatchObject({
      targetPath: '/out/film.mp4', fps: 24, currentProjectPath: '/data/films/Trip 2024', settingsFolder: '/cfg',
    });
    // Top layer first, with the export fields filled in.
    expect(t.runs[0].clips.map((c) => [c.id, c.path])).toEqual([
      ['t', '/data/films/Trip 2024/videos/Hi'],
      ['v', '/data/films/Trip 2024/videos/a.mp4'],
    ]);
    expect(t.statuses).toEqual(['rendering', 'success']);
    expect(t.order).toEqual(['hold', 'run', 'release']);
    expect(t.toasts).toEqual([]);
  });

  it('refuses, before a file is chosen or a frame made, an export that would use files that could not be read', async () => {
    const bad = (name: string) => ({ name, path: '/x/' + name, type: 'video', duration: 10, thumbnailUrl: '', unreadable: true as const });
    const t = setup({}, {
      clips: [clip({ id: 'a', name: 'cut.mp4' }), clip({ id: 'b', name: 'ok.mp4' }), clip({ id: 'c', name: 'empty.mp4', start: 1 })],
      assets: [bad('cut.mp4'), bad('empty.mp4'), { name: 'ok.mp4', path: '/x/ok.mp4', type: 'video', duration: 1, thumbnailUrl: 't' }],
    });
    await t.flow.handleExport();
    expect(t.toasts).toEqual([['Cannot export: these files could not be read as media: cut.mp4, empty.mp4', 'error']]);
    expect(t.dialogs).toEqual([]);
    expect(t.runs).toEqual([]);
    expect(t.statuses).toEqual(['rendering', 'idle']);
  });

  it.each([
    [0, 30, null],
    [30, 30, null],
    [23.976, 24, 'Exported at 24 fps (project rate 23.976 fps)'],
  ])('a project at %s fps exports at %s', async (projectRate, fps, notice) => {
    const t = setup({}, { projectConfig: { ...initialEditorState().projectConfig, fps: projectRate } });
    await t.flow.handleExport();
    expect(t.runs[0].fps).toBe(fps);
    expect(t.toasts).toEqual(notice ? [[notice, 'success']] : []);
  });

  it.each<[string, Partial<EditorState>, () => Promise<string | null>]>([
    ['no project is open', { currentProjectPath: null }, async () => '/x.mp4'],
    ['the dialog is cancelled', {}, async () => null],
  ])('ends idle when %s', async (_what, state, save) => {
    const t = setup({ save }, state);
    await t.flow.handleExport();
    expect(t.statuses).toEqual(['rendering', 'idle']);
    expect(t.runs).toEqual([]);
  });

  it('a failed export ends idle (not success) with an error toast', async () => {
    const t = setup({
      runExporter: async (o) => {
        o.onError('FFmpeg (mux final) erro: boom');
        return 'failed';
      },
    });
    await t.flow.handleExport();
    expect(t.statuses).toEqual(['rendering', 'idle']);
    expect(t.toasts).toEqual([['FFmpeg (mux final) erro: boom', 'error']]);
    expect(console.error).toHaveBeenCalledWith('Export Error:', 'FFmpeg (mux final) erro: boom');
  });

  it("toasts one line of a failure holding ffmpeg's whole output; the console keeps all of it", async () => {
    const text = 'FFmpeg (mux final) erro: ffmpeg version 5.1\n  built with gcc 12\n/ro/film.mp4: Permission denied\n';
    const t = setup({
      runExporter: async (o) => {
        o.onError(text);
        return 'failed';
      },
    });
    await t.flow.handleExport();
    expect(t.toasts).toEqual([['FFmpeg (mux final) erro: /ro/film.mp4: Permission denied', 'error']]);
    expect(console.error).toHaveBeenCalledWith('Export Error:', text);
  });

  it('an exception ends idle with an error toast', async () => {
    const t = setup({ save: async () => Promise.reject('dialog broke') });
    await t.flow.handleExport();
    expect(t.statuses).toEqual(['rendering', 'idle']);
    expect(t.toasts).toEqual([['dialog broke', 'error']]);
    expect(t.flow.isRunning()).toBe(false);
  });

  it('progress reaching 100 ends the export as a success', async () => {
    const t = setup({
      runExporter: async (o) => {
        o.onProgress(70);
        o.onProgress(100);
        return 'done';
      },
    });
    await t.flow.handleExport();
    expect(t.state().exportProgress).toBe(100);
    expect(t.statuses).toEqual(['rendering', 'success', 'success']);
  });

  it('starts no second export while one runs', async () => {
    const running = gate<ExportOutcome>();
    const t = setup({ runExporter: async (o) => (t.runs.push(o), running.promise) });
    const first = t.flow.handleExport();
    await settled();
    expect(t.runs).toHaveLength(1);
    await t.flow.handleExport();
    await t.flow.handleExport();
    expect(t.dialogs).toHaveLength(1);
    expect(t.toasts).toEqual([]);
    running.open('done');
    await first;
    await t.flow.handleExport();
    expect(t.runs).toHaveLength(2);
  });
});

describe('cancelExport', () => {
  it('stops the running export: the overlay closes at once and nothing more is sent', async () => {
    const running = gate<ExportOutcome>();
    let stop: (() => boolean) | undefined;
    let signal: AbortSignal | undefined;
    const t = setup({
      runExporter: async (o) => {
        stop = o.shouldStop;
        signal = o.signal;
        o.onProgress(30);
        return running.promise;
      },
    });
    const done = t.flow.handleExport();
    await settled();
    expect(stop).toBeDefined();
    expect(stop!()).toBe(false);
    expect(signal!.aborted).toBe(false);
    await t.flow.cancelExport();
    expect(t.invoked).toEqual(['cancel_export']);
    expect(stop!()).toBe(true);
    expect(signal!.aborted).toBe(true);
    expect(t.state()).toMatchObject({ exportStatus: 'idle', exportProgress: 0 });
    expect(console.log).toHaveBeenCalledWith('Export cancelled by user');
    // While the stopped run ends its last step a new export does not start; the user is told.
    await t.flow.handleExport();
    expect(t.toasts).toEqual([[STILL_STOPPING, 'error']]);
    running.open('stopped');
    await done;
    expect(t.statuses).toEqual(['rendering', 'idle']);
    await t.flow.handleExport();
    expect(t.dialogs).toHaveLength(2);
  });

  it('closes the overlay and stops the export before the back end answers, and when it refuses', async () => {
    const answer = gate<unknown>();
    let stop: (() => boolean) | undefined;
    const running = gate<ExportOutcome>();
    const t = setup({
      invoke: forwardingInvoke((cmd) => {
        t.invoked.push(cmd);
        return cmd === 'cancel_export' ? answer.promise.then(() => Promise.reject('Failed to kill process: nope')) : Promise.resolve(null);
      }),
      runExporter: async (o) => {
        stop = o.shouldStop;
        o.onProgress(40);
        return running.promise;
      },
    });
    const done = t.flow.handleExport();
    await settled();
    expect(stop).toBeDefined();
    const cancelled = t.flow.cancelExport();
    // Before the back end has answered.
    expect(t.state()).toMatchObject({ exportStatus: 'idle', exportProgress: 0 });
    expect(stop!()).toBe(true);
    expect(t.invoked).toEqual(['cancel_export']);
    answer.open(null);
    await cancelled;
    expect(console.error).toHaveBeenCalledWith('Failed to cancel export:', 'Failed to kill process: nope');
    expect(t.state()).toMatchObject({ exportStatus: 'idle', exportProgress: 0 });
    running.open('stopped');
    await done;
    expect(t.toasts).toEqual([]);
  });

  it('a stop during the save dialog runs nothing', async () => {
    const dialog = gate<string | null>();
    const t = setup({ save: () => dialog.promise });
    const done = t.flow.handleExport();
    await t.flow.cancelExport();
    dialog.open('/out/film.mp4');
    await done;
    expect(t.runs).toEqual([]);
    expect(t.statuses).toEqual(['rendering', 'idle']);
  });
});

describe('progress events', () => {
  it('rate notice only for a changed rate', () => {
    expect(rateNotice(24, 24)).toBeNull();
    expect(rateNotice(23.976, 24)).toBe('Exported at 24 fps (project rate 23.976 fps)');
  });

  it('follows "export-progress" until unbound, also when unbound before the subscription is in place', async () => {
    const handlers: ((e: { payload: number }) => void)[] = [];
    const unlistened: number[] = [];
    const listen = async (event: string, h: (e: { payload: number }) => void) => {
      expect(event).toBe('export-progress');
      handlers.push(h);
      const n = handlers.length;
      return () => void unlistened.push(n);
    };
    const patches: unknown[] = [];
    const set = ((p: unknown) => void patches.push(p)) as never;
    const early = bindExportProgress(listen as never, set);
    early();
    await Promise.resolve();
    await Promise.resolve();
    expect(unlistened).toEqual([1]);
    const off = bindExportProgress(listen as never, set);
    await Promise.resolve();
    handlers[1]({ payload: 100 });
    expect(console.log).toHaveBeenCalledWith('Progresso recebido:', 100);
    expect(patches).toEqual([{ exportProgress: 100, exportStatus: 'success' }]);
    off();
    expect(unlistened).toEqual([1, 2]);
  });
});
