// A window hook for the end-to-end tests and benchmarks, present only while
// the page is driven by automation: the stage times of the latest export,
// the pipeline's shape (which the tests may change) and the encoder workers
// alive.
import { exportFlow, exportPipeline, lastExportStages, liveEncoderWorkers } from './exportWiring';
import type { PipelineShape } from './framePipeline';

declare global {
  interface Window {
    __reelmintExport?: {
      stages: () => typeof lastExportStages;
      running: () => boolean;
      pipeline: () => PipelineShape;
      setPipeline: (shape: Partial<PipelineShape>) => PipelineShape;
      workers: () => number;
    };
  }
}

export function installExportTestHook(): void {
  if (typeof window === 'undefined' || !navigator.webdriver || window.__reelmintExport) return;
  window.__reelmintExport = {
    stages: () => JSON.parse(JSON.stringify(lastExportStages)),
    running: () => exportFlow.isRunning(),
    pipeline: () => ({ ...exportPipeline }),
    setPipeline: (shape) => {
      Object.assign(exportPipeline, shape);
      return { ...exportPipeline };
    },
    workers: liveEncoderWorkers,
  };
}
