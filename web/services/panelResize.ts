// Panel widths driven by pointer moves anywhere in the window, and the
// closing of the program monitor's clip-actions menu by any click.
import { clamp } from '../model/helpers';
import { editorStore, setSession } from '../editor/store';

const SIDEBAR_MIN = 180;
const SIDEBAR_MAX = 500;
const SOURCE_MONITOR_MIN = 200;
const SOURCE_MONITOR_MAX = 600;

/** Set by the library's edge handle while it is dragged. */
export const isResizingSidebar = { current: false };
/** Set by the source monitor's edge handle while it is dragged. */
export const isResizingSourceMonitor = { current: false };

/** The widths a pointer at `clientX` gives the panels being resized. */
export function resizedWidths(clientX: number, sidebarWidth: number) {
  const patch: { sidebarWidth?: number; sourceMonitorWidth?: number } = {};
  if (isResizingSidebar.current) patch.sidebarWidth = clamp(clientX, SIDEBAR_MIN, SIDEBAR_MAX);
  if (isResizingSourceMonitor.current) {
    patch.sourceMonitorWidth = clamp(clientX - sidebarWidth, SOURCE_MONITOR_MIN, SOURCE_MONITOR_MAX);
  }
  return patch;
}

/** Installs the window listeners; answers the function that removes them. */
export function bindPanelResizing(win: Window = window): () => void {
  const onMove = (e: MouseEvent) => {
    if (!isResizingSidebar.current && !isResizingSourceMonitor.current) return;
    setSession(resizedWidths(e.clientX, editorStore.getState().sidebarWidth));
  };
  const onUp = () => {
    isResizingSidebar.current = false;
    isResizingSourceMonitor.current = false;
    win.document.body.style.cursor = 'default';
  };
  const onClick = () => setSession({ previewMenu: null });
  win.addEventListener('mousemove', onMove);
  win.addEventListener('mouseup', onUp);
  win.addEventListener('click', onClick);
  return () => {
    win.removeEventListener('mousemove', onMove);
    win.removeEventListener('mouseup', onUp);
    win.removeEventListener('click', onClick);
  };
}
