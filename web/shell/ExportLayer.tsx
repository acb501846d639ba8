// Always mounted: follows the back end's export progress for the page's life
// and shows the progress overlay while an export renders.
import { useEffect } from 'react';
import { listen } from '../bridge/event';
import { useEditor } from '../editor/store';
import { installExportActions } from '../export/actions';
import { isRendering } from '../model/exportRules';
import { bindExportProgress } from '../export/exportFlow';
import { cancelExport } from '../export/exportWiring';
import { installExportTestHook } from '../export/testHook';
import { RenderOverlay } from './RenderOverlay';

export function ExportLayer() {
  const rendering = useEditor(isRendering);
  const progress = useEditor((s) => s.exportProgress);

  useEffect(() => {
    installExportActions();
    installExportTestHook();
    return bindExportProgress(listen);
  }, []);

  // No fade-out: the overlay goes at once when the export ends or is aborted.
  return rendering ? <RenderOverlay progress={progress} onAbort={() => void cancelExport()} /> : null;
}
