// Panel widths driven by pointer moves anywhere in the window and fitted to
// the window's width, and the closing of the program monitor's clip-actions
// menu by any click.
import { clamp } from '../model/helpers';
import { TRANSPORT_HEIGHT } from '../model/monitorGeometry';
import { editorStore, setSession } from '../editor/store';

const SIDEBAR_MIN = 180;
const SIDEBAR_MAX = 500;
const SOURCE_MONITOR_MIN = 200;
const SOURCE_MONITOR_MAX = 600;
/** Width of the clip inspector beside the monitors while it is shown, px. */
export const INSPECTOR_WIDTH = 300;
/** The least width the program monitor keeps while the panels beside it can give way, px. */
export const PROGRAM_MONITOR_MIN = 120;

/** Height of the editor's header bar, px. */
export const EDITOR_HEADER_HEIGHT = 48;
/** The least height the monitors keep between the header and the timeline: the transport row and 8 px above and below it. */
const MONITOR_ROW_MIN_HEIGHT = TRANSPORT_HEIGHT + 2 * 8;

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

export interface PanelWidths {
  sidebarWidth: number;
  sourceMonitorWidth: number;
}

/**
 * The widths the library and the source monitor are drawn with in a window
 * `windowWidth` wide, the inspector (0 when hidden) taking its width: as set,
 * unless the program monitor would get less than PROGRAM_MONITOR_MIN; then
 * the source monitor, and after it the library, give way down to their
 * minimums. Below that the program monitor keeps its minimum.
 */
export function fittedPanelWidths(windowWidth: number, set: PanelWidths, inspectorWidth: number): PanelWidths {
  let missing = set.sidebarWidth + set.sourceMonitorWidth + inspectorWidth + PROGRAM_MONITOR_MIN - windowWidth;
  const giveWay = (width: number, min: number) => {
    const given = clamp(missing, 0, Math.max(0, width - min));
    missing -= given;
    return width - given;
  };
  const sourceMonitorWidth = giveWay(set.sourceMonitorWidth, SOURCE_MONITOR_MIN);
  const sidebarWidth = giveWay(set.sidebarWidth, SIDEBAR_MIN);
  return { sidebarWidth, sourceMonitorWidth };
}

/**
 * The height the timeline is drawn with in a window `windowHeight` high: as
 * set, unless the monitors above it would get less than their least height
 * (a height set in a taller window, which then shrank). The set height is
 * kept, and comes back when the window grows again.
 */
export function shownTimelineHeight(setHeight: number, windowHeight: number): number {
  return Math.max(0, Math.min(setHeight, windowHeight - EDITOR_HEADER_HEIGHT - MONITOR_ROW_MIN_HEIGHT));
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
