// The export wired to the program: the bridge, the monitor's scene, the
// editor store and the toasts. The page's one export flow lives here.
import { Scene } from 'three';
import { invoke } from '../bridge/commands';
import { save } from '../bridge/dialog';
import { setSession } from '../editor/store';
import { releaseGroup } from '../compositor/compositor';
import { loadDrawFrame } from '../compositor/drawFrame';
import { beginExportDrawing, endExportDrawing } from '../compositor/monitorDraw';
import { cameraRef, createProjectCamera, groupsRef, sceneRef } from '../compositor/previewScene';
import { storedSettingsFolder } from '../editor/settingsFolder';
import { showNotify } from '../editor/toast';
import { getInterpolatedValueWithFades } from '../model/keyframes';
import { AudioMixdown, defaultMixdownDeps } from './audioMixdown';
import { machineCores } from './encoderPool';
import type { EncoderWorker } from './encoderPool';
import { createExportFlow, readEditorState } from './exportFlow';
import { pipelineShape } from './framePipeline';
import type { PipelineShape } from './framePipeline';
import { sharedFrameSurface } from '../compositor/frameSurface';
import { startPngWorker } from './pngWorkerFactory';
import { VideoExporter } from './videoExporter';
import type { ExportStage, ExporterDeps } from './videoExporter';

/** Stage times of the latest export, in milliseconds (read by the benchmark). */
export const lastExportStages: Partial<Record<ExportStage, number[]>> = {};

function recordStage(stage: ExportStage, ms: number): void {
  (lastExportStages[stage] ??= []).push(ms);
}

/** Frames in flight and encoder workers of the exports, chosen from the machine's cores. */
export const exportPipeline: PipelineShape = pipelineShape(machineCores());

let liveWorkers = 0;

/** Encoder workers started and not yet ended (read by the tests). */
export const liveEncoderWorkers = () => liveWorkers;

function startCountedWorker(): EncoderWorker {
  const worker = startPngWorker();
  liveWorkers++;
  const terminate = worker.terminate.bind(worker);
  let ended = false;
  worker.terminate = () => {
    if (!ended) liveWorkers--;
    ended = true;
    terminate();
  };
  return worker;
}

const exporterDeps: ExporterDeps = {
  invoke,
  loadDrawFrame,
  surface: sharedFrameSurface,
  createCamera: createProjectCamera,
  createScene: () => new Scene(),
  releaseGroup,
  mixdown: (clips, total, folder, evaluate, shouldStop, beforeSend) =>
    AudioMixdown(clips, total, folder, evaluate, defaultMixdownDeps(invoke, shouldStop, beforeSend)),
  pipeline: () => ({ ...exportPipeline, startWorker: startCountedWorker }),
  record: recordStage,
};

export const exportFlow = createExportFlow({
  save,
  runExporter: (options) => {
    for (const k of Object.keys(lastExportStages)) delete lastExportStages[k as ExportStage];
    return VideoExporter(
      {
        ...options,
        sceneRef,
        cameraRef,
        groupsRef,
        getInterpolatedValueWithFades: getInterpolatedValueWithFades as never,
      },
      exporterDeps,
    );
  },
  holdScene: beginExportDrawing,
  releaseScene: endExportDrawing,
  invoke,
  notify: showNotify,
  settingsFolder: storedSettingsFolder,
  getState: readEditorState,
  setSession,
});

export const cancelExport = (): Promise<void> => exportFlow.cancelExport();
