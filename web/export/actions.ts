// The export's named action, dispatched by the header's "Export video"
// button and by Ctrl+Enter.
import { registerActions } from '../editor/actions';
import { exportFlow } from './exportWiring';

declare module '../editor/actions' {
  interface EditorActionArgs {
    handleExport: undefined;
  }
}

let installed = false;

/** Registers the export action (once per page). */
export function installExportActions(): void {
  if (installed) return;
  installed = true;
  registerActions({
    // While an export runs this does nothing (see handleExport).
    handleExport: { run: () => exportFlow.handleExport() },
  });
}
