// Starting, stopping and following an export: the save dialog, the run of
// the exporter with the editor's state, the abort button and the progress
// events of the back end. One export runs at a time.
import type { Invoke } from '../bridge/commands';
import { errorText } from '../bridge/errorText';
import type { SaveDialogOptions } from '../bridge/dialog';
import type { ShellEvent, Unlisten } from '../bridge/event';
import { editorStore, setSession } from '../editor/store';
import type { EditorState } from '../editor/store';
import type { ToastType } from '../model/project';
import {
  defaultExportName,
  exportFps,
  exportPatch,
  isRendering,
  prepareClipsForExport,
  projectFps,
  toastLine,
} from '../model/exportRules';
import type { ExportStep } from '../model/exportRules';
import { unreadableClipFiles, unreadableExportError } from '../model/assets';
import type { ExportOptions, ExportOutcome } from './videoExporter';

const EXPORT_DIALOG_TITLE = 'Export Final Video';
const EXPORT_PROGRESS_EVENT = 'export-progress';

/** The options a run gets from the editor, before the exporter adds its own. */
export type RunOptions = Omit<ExportOptions, 'sceneRef' | 'cameraRef' | 'groupsRef' | 'getInterpolatedValueWithFades'>;

export interface ExportFlowDeps {
  save: (options: SaveDialogOptions) => Promise<string | null>;
  /** Runs the exporter with the monitor's scene holders and keyframe evaluation added. */
  runExporter: (options: RunOptions) => Promise<ExportOutcome>;
  /** Takes the shared scene from the monitor (pauses playback); resolves when a monitor draw has ended. */
  holdScene: () => Promise<void>;
  /** Gives the scene back to the monitor. */
  releaseScene: () => void;
  invoke: Invoke;
  notify: (message: string, type: ToastType) => void;
  settingsFolder: () => string | null;
  getState: () => EditorState;
  setSession: typeof setSession;
}

/** The toast that tells which whole rate a fractional project rate was exported at. */
export function rateNotice(projectRate: number, renderRate: number): string | null {
  return projectRate === renderRate ? null : `Exported at ${renderRate} fps (project rate ${projectRate} fps)`;
}

export const STILL_STOPPING = 'The previous export is still stopping. Try again in a moment.';

class ExportRun {
  stopped = false;
  /** Aborted with `stopped`: wakes an exporter that waits on frames in flight. */
  readonly abort = new AbortController();
  stop(): void {
    this.stopped = true;
    this.abort.abort();
  }
}

export function createExportFlow(deps: ExportFlowDeps) {
  let run: ExportRun | null = null;

  const step = (s: ExportStep) => deps.setSession(exportPatch(s));
  const fail = (message: string) => {
    console.error('Export Error:', message);
    step('end');
    deps.notify(toastLine(message), 'error');
  };

  async function exportWith(current: ExportRun): Promise<void> {
    const state = deps.getState();
    const folder = state.currentProjectPath;
    if (!folder) {
      step('end');
      return;
    }
    // Files that could not be read as media would draw or sound nothing:
    // the export is refused before a file is chosen or a frame is made.
    const unreadable = unreadableClipFiles(state.clips, state.assets);
    if (unreadable.length > 0) {
      fail(unreadableExportError(unreadable));
      return;
    }
    const targetPath = await deps.save({
      title: EXPORT_DIALOG_TITLE,
      filters: [{ name: 'Video', extensions: ['mp4'] }],
      defaultPath: defaultExportName(folder),
    });
    if (!targetPath) {
      step('end');
      return;
    }
    if (current.stopped) return;
    const projectRate = projectFps(state.projectConfig.fps);
    const fps = exportFps(projectRate);
    await deps.holdScene();
    const latest = deps.getState();
    let failed = false;
    const outcome = await deps.runExporter({
      targetPath,
      fps,
      projectConfig: latest.projectConfig,
      currentProjectPath: folder,
      clips: prepareClipsForExport(latest.clips, latest.tracks, folder),
      settingsFolder: deps.settingsFolder() ?? undefined,
      onProgress: (p) => {
        if (!current.stopped) step(p);
      },
      onError: (message) => {
        failed = true;
        if (current.stopped) console.error('Export Error:', message);
        else fail(message);
      },
      shouldStop: () => current.stopped,
      signal: current.abort.signal,
    });
    if (outcome !== 'done' || failed || current.stopped) return;
    step('success');
    const notice = rateNotice(projectRate, fps);
    if (notice) deps.notify(notice, 'success');
  }

  /**
   * Starts an export: the overlay shows at once, the user picks the file and
   * the timeline is rendered, mixed and assembled. Does nothing while an
   * export runs.
   */
  async function handleExport(): Promise<void> {
    if (run) {
      // An aborted export may still be finishing its last step out of sight.
      if (!isRendering(deps.getState())) deps.notify(STILL_STOPPING, 'error');
      return;
    }
    const current = new ExportRun();
    run = current;
    step('start');
    try {
      await exportWith(current);
    } catch (err) {
      if (!current.stopped) fail(errorText(err));
    } finally {
      run = null;
      deps.releaseScene();
    }
  }

  /**
   * The overlay's "Abort Mission": stops this page's export and closes the
   * overlay at once; the back end's exporter is then told to stop, and the
   * stopped export ends its last step behind the closed overlay.
   */
  async function cancelExport(): Promise<void> {
    run?.stop();
    step('abort');
    console.log('Export cancelled by user');
    try {
      await deps.invoke('cancel_export');
    } catch (err) {
      console.error('Failed to cancel export:', err);
    }
  }

  return {
    handleExport,
    cancelExport,
    /** Whether an export runs (or an aborted one has not ended yet). */
    isRunning: () => run !== null,
  };
}

type Listen = (event: string, handler: (e: ShellEvent<number>) => void) => Promise<Unlisten>;

/**
 * Follows the back end's "export-progress" events until the answered
 * function is called (also when that happens before the subscription is
 * in place).
 */
export function bindExportProgress(listen: Listen, set: typeof setSession = setSession): () => void {
  let off: Unlisten | null = null;
  let unbound = false;
  listen(EXPORT_PROGRESS_EVENT, (e) => {
    console.log('Progresso recebido:', e.payload);
    set(exportPatch(e.payload));
  }).then(
    (un) => {
      if (unbound) un();
      else off = un;
    },
    (err) => console.error('Failed to listen for export progress:', err),
  );
  return () => {
    unbound = true;
    off?.();
    off = null;
  };
}

export const readEditorState = () => editorStore.getState();
