// The timeline's drag starts and drops: each handler reads the drag and the
// pointer and dispatches the pure edit of model/dropEdits.ts that makes the
// change; a new track's media is probed first. Every change of the lists is
// made on the document current at that moment (after a probe too).

import { invoke } from '../bridge/commands';
import { dispatch, registerActions } from '../editor/actions';
import type { EditArgs } from '../editor/actions';
import { editorStore } from '../editor/store';
import { showNotify } from '../editor/toast';
import { DRAG_KEYS } from '../model/constants';
import { clipDragEntries, dropName, dropStart, planTimelineDrop, rangeOf, readDrag, selectionForDrag, snapTime } from '../model/drops';
import type { DragInfo, DropPayload } from '../model/drops';
import { dropEffect, endClipDrag, laneDrop, newTrackClip, startClipDrag } from '../model/dropEdits';
import type { NewTrackItem } from '../model/dropEdits';
import { isBelowLanes, timeAtX } from '../model/geometry';
import type { TimelineView } from '../model/geometry';
import { isImageName, timelineRows } from '../model/helpers';
import type { AssetKind, Clip } from '../model/types';
import { mediaPath } from '../model/projectPaths';

declare module '../editor/actions' {
  interface EditorActionArgs {
    startClipDrag: EditArgs<typeof startClipDrag>;
    endClipDrag: undefined;
    laneDrop: EditArgs<typeof laneDrop>;
    newTrackClip: EditArgs<typeof newTrackClip>;
    dropEffect: EditArgs<typeof dropEffect>;
  }
}

function reader(e: DragEvent) {
  return (key: string) => e.dataTransfer?.getData(key) ?? '';
}

/**
 * Where a pointer lies over the timeline: seconds on the lanes' time axis
 * (the ruler's mapping: header column and scroll taken into account) and y
 * in the container's box, with the view they were read in.
 */
function pointerOnTimeline(
  e: { clientX: number; clientY: number },
  container: Pick<HTMLElement, 'getBoundingClientRect' | 'scrollLeft' | 'scrollTop'>,
): { time: number; y: number; view: TimelineView } {
  const box = container.getBoundingClientRect();
  const view = { scrollLeft: container.scrollLeft, scrollTop: container.scrollTop, zoom: editorStore.getState().timelineZoom };
  return { time: timeAtX(e.clientX - box.left, view), y: e.clientY - box.top, view };
}

// ---- drag starts -------------------------------------------------------------------

/** Drag start of a clip block: selects it unless selected, writes what the drops read. */
export function handleClipDragStart(e: DragEvent, clip: Clip, blockLeft: number): void {
  const s = editorStore.getState();
  const track = timelineRows(s.tracks).find((t) => t.id === clip.trackId);
  const entries = clipDragEntries({ clip, trackLocked: !!track?.lock, pointerX: e.clientX, blockLeft, zoom: s.timelineZoom });
  if (entries.length === 0) return;
  for (const [k, v] of entries) e.dataTransfer?.setData(k, v);
  dispatch('startClipDrag', { clipId: clip.id, selection: selectionForDrag(s.selectedClipIds, clip.id) });
}

/** End of any drag of a clip block: the dragged clip is forgotten, wherever it ended. */
export function handleClipDragEnd(): void {
  dispatch('endClipDrag');
}

// ---- new track ------------------------------------------------------------------------

/**
 * Makes a track and a clip on it. Media is probed for its length first (10 s
 * when the probe fails); a timeline clip being dragged moves there whole.
 * Also used by the media library's desktop drop.
 */
export async function addClipOnNewTrack(
  name: string,
  start: number,
  inPoint?: number,
  kind?: AssetKind | 'text' | null,
  payload?: DropPayload | null,
): Promise<void> {
  const s = editorStore.getState();
  const dragged = s.draggedClipId ? s.clips.find((c) => c.id === s.draggedClipId) : undefined;
  // A still image is not probed: its length is fixed.
  let length: number | null = kind === 'text' ? 10 : null;
  if (!dragged && kind !== 'text' && !isImageName(name) && s.currentProjectPath) {
    const projectPath = s.currentProjectPath;
    try {
      const r = await invoke('get_duration', { path: mediaPath(projectPath, name) });
      if (typeof r?.duration === 'number' && Number.isFinite(r.duration) && r.duration >= 0) length = r.duration;
    } catch {
      // a failed probe gives 10 s
    }
    // The project may have changed while the probe ran.
    if (editorStore.getState().currentProjectPath !== projectPath) return;
  }
  dispatch('newTrackClip', {
    name,
    start,
    inPoint,
    kind,
    font: payload?.type === 'text' ? payload.font : null,
    probedLength: length,
    range: rangeOf(payload ?? null),
    draggedId: dragged ? dragged.id : null,
  });
}

// ---- media whose length is not known yet -------------------------------------------------

/**
 * For a media path: a promise that settles once the file is no longer being
 * copied in or probed (its card's spinner), or null when nothing runs.
 */
export type ProbeWait = (mediaPath: string) => Promise<void> | null;

let probeUnderWay: ProbeWait = () => null;

/** Tells the drops how to wait for a file being copied in or probed (the media library does). */
export function waitForProbesWith(wait: ProbeWait): void {
  probeUnderWay = wait;
}

/**
 * Runs `land` at once, or, when the drop brings a media file that is still
 * being copied in or probed, once that has ended: until then its length is
 * a stand-in, and a clip made from it could run past the file's end. Nothing
 * lands when another project is open by then.
 */
function whenLengthKnown(drag: DragInfo, land: () => void): void {
  const projectPath = editorStore.getState().currentProjectPath;
  const name = drag.isTimelineClip ? null : dropName(drag);
  const pending = name && projectPath ? probeUnderWay(mediaPath(projectPath, name)) : null;
  if (!pending) return land();
  void pending.then(() => {
    if (editorStore.getState().currentProjectPath === projectPath) land();
  });
}

// ---- drops -------------------------------------------------------------------------------

/**
 * A drop on a lane: a move of the selected clips, or a new item on this or a
 * new track. `container` is the timeline's scroll container.
 */
export function handleTrackDrop(e: DragEvent, trackId: number, container: HTMLElement): void {
  e.preventDefault();
  e.stopPropagation();
  const s = editorStore.getState();
  const track = timelineRows(s.tracks).find((t) => t.id === trackId);
  if (!track || track.lock) return;
  const drag = readDrag(reader(e));
  try {
    if (!drag) return;
    const raw = dropStart(pointerOnTimeline(e, container).time, drag);
    const draggedId = drag.isTimelineClip ? s.draggedClipId : null;
    whenLengthKnown(drag, () => {
      const now = editorStore.getState();
      dispatch('laneDrop', { drag, trackId, time: snapTime(now.clips, raw, draggedId, trackId, now.isSnapEnabled) });
    });
  } finally {
    dispatch('endClipDrag');
  }
}

/** A lane drop that asks for a new track. */
function toNewTrack(change: { result?: unknown }, time: number): void {
  const item = change.result as NewTrackItem | null | undefined;
  if (item) void addClipOnNewTrack(item.name, Math.max(0, time), item.inPoint, item.clipKind, item.payload);
}

/** A drop on the timeline that no lane or clip took: below the lanes it makes a new track. */
export function handleTimelineDrop(e: DragEvent, container: HTMLElement): void {
  e.preventDefault();
  e.stopPropagation();
  // Files from the desktop are the media library's native drop.
  if (e.dataTransfer?.types?.includes('Files')) return;
  const drag = readDrag(reader(e));
  if (!drag) return;
  const s = editorStore.getState();
  const { time, y, view } = pointerOnTimeline(e, container);
  const dragged = drag.isTimelineClip && s.draggedClipId ? s.clips.find((c) => c.id === s.draggedClipId) : undefined;
  const plan = planTimelineDrop({
    drag,
    clips: s.clips,
    belowLanes: isBelowLanes(y, view, timelineRows(s.tracks).length),
    dragged,
    notify: showNotify,
  });
  if (!plan) return;
  const start = Math.max(0, dropStart(time, drag));
  whenLengthKnown(drag, () => void addClipOnNewTrack(plan.name, start, plan.inPoint, plan.clipKind, plan.payload));
}

/** Whether a drag carries an effect or a transition (a clip block takes those itself). */
export function carriesEffect(e: DragEvent): boolean {
  const types = e.dataTransfer?.types ?? [];
  return types.includes(DRAG_KEYS.effect) || types.includes(DRAG_KEYS.transition);
}

/** An effect or transition dropped on a clip block. */
export function handleClipEffectDrop(e: DragEvent, clipId: string): void {
  e.preventDefault();
  e.stopPropagation();
  const effectText = e.dataTransfer?.getData(DRAG_KEYS.effect) ?? '';
  const transitionText = e.dataTransfer?.getData(DRAG_KEYS.transition) ?? '';
  if (!effectText && !transitionText) return;
  try {
    e.dataTransfer?.clearData();
  } catch {
    // the drop's data is read-only in some engines
  }
  dispatch('dropEffect', { clipId, effectText, transitionText });
}

let installed = false;

/** Registers the drag and drop edits (once per page). */
export function installDropActions(): void {
  if (installed) return;
  installed = true;
  registerActions({
    startClipDrag: { edit: startClipDrag },
    endClipDrag: { edit: endClipDrag },
    laneDrop: { edit: laneDrop, after: (change, a) => toNewTrack(change, a.time) },
    newTrackClip: { edit: newTrackClip },
    dropEffect: { edit: dropEffect },
  });
}
