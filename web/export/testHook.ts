// A window hook for the end-to-end tests and benchmarks, present only while
// the page is driven by automation: the stage times of the latest export.
import { exportFlow, lastExportStages } from './exportWiring';

declare global {
  interface Window {
    __reelmintExport?: {
      stages: () => typeof lastExportStages;
      running: () => boolean;
    };
  }
}

export function installExportTestHook(): void {
  if (typeof window === 'undefined' || !navigator.webdriver || window.__reelmintExport) return;
  window.__reelmintExport = {
    stages: () => JSON.parse(JSON.stringify(lastExportStages)),
    running: () => exportFlow.isRunning(),
  };
}
