// The pure edits of drags and drops on the timeline: a clip drag's start and
// end, a drop on a lane (a move of the selected clips or a new item), a new
// clip on a new track, an effect or transition dropped on a clip.
import type { Change, EditState, LogLine } from './change';
import { planClipEffectDrop, planGroupMove, planLaneItem, planNewTrackClip, rangeOf } from './drops';
import type { DragInfo, DropPayload, RangePayload } from './drops';
import { newId, randomClipColor, timelineRows } from './helpers';
import type { AssetKind, ClipType, Notify } from './types';

type S = Readonly<EditState>;

/** The toast a planner asked for (the last one shows). */
function toastCollector(): { notify: Notify; change: () => Pick<Change, 'toast'> } {
  let toast: Change['toast'];
  return {
    notify: (message, type) => {
      toast = { message, type };
    },
    change: () => (toast ? { toast } : {}),
  };
}

/** A clip block's drag begins: the clip is selected unless `selection` is null, and remembered as dragged. */
export function startClipDrag(_s: S, a: { clipId: string; selection: string[] | null }): Change {
  return { session: { ...(a.selection ? { selectedClipIds: a.selection } : {}), draggedClipId: a.clipId } };
}

/** Any drag of a clip block ends: the dragged clip is forgotten. */
export function endClipDrag(s: S): Change {
  return s.draggedClipId !== null ? { session: { draggedClipId: null } } : {};
}

/** What a lane drop leaves to the new-track drop (which may probe the media first). */
export interface NewTrackItem {
  name: string;
  inPoint: number;
  clipKind: ClipType | 'text';
  payload: DropPayload | null;
}

/**
 * A drop on lane `trackId` at `time` (snapped, before the grab offset is
 * clamped): the selected clips move with the dragged one, or a media tile,
 * range or text lands there when it fits, else the result asks for a new
 * track. The state before the drop is an undo step of its own (with tracks).
 */
export function laneDrop(s: S, a: { drag: DragInfo; trackId: number; time: number }): Change<NewTrackItem | null> {
  const { drag, trackId, time } = a;
  const track = timelineRows(s.tracks).find((t) => t.id === trackId);
  if (!track || track.lock || (!drag.isTimelineClip && !drag.assetName && !drag.payload)) return {};
  if (drag.isTimelineClip) {
    const moved = planGroupMove({
      clips: s.clips,
      tracks: s.tracks,
      selectedIds: s.selectedClipIds,
      draggedId: s.draggedClipId,
      targetTrackId: trackId,
      time,
      anchor: drag.anchor,
      randomColor: () => randomClipColor(),
    });
    return { doc: moved ?? undefined, undo: 'step' };
  }
  const toasts = toastCollector();
  const name = drag.assetName ?? rangeOf(drag.payload)?.name ?? '';
  const asset = s.assets.find((x) => x.name === name);
  const plan = planLaneItem({
    drag,
    clips: s.clips,
    track,
    time: Math.max(0, time),
    asset: asset ? { duration: asset.duration, dimensions: asset.dimensions ?? null } : undefined,
    newId,
    randomColor: () => randomClipColor(),
    notify: toasts.notify,
  });
  const change: Change<NewTrackItem | null> = { ...toasts.change(), undo: 'step' };
  if (plan.kind === 'append') return { ...change, doc: { clips: [...s.clips, plan.clip] } };
  if (plan.kind === 'newTrack') {
    return { ...change, result: { name: plan.name, inPoint: plan.inPoint, clipKind: plan.clipKind, payload: plan.payload } };
  }
  return change;
}

/**
 * A new track with a clip of `name` at `start` on it; the clip `draggedId`
 * (a timeline clip being dragged) moves there whole instead.
 * `probedLength` is the media's length (null: unknown).
 */
export function newTrackClip(
  s: S,
  a: {
    name: string;
    start: number;
    inPoint?: number;
    kind?: AssetKind | 'text' | null;
    font: string | null;
    probedLength: number | null;
    range: RangePayload | null;
    draggedId: string | null;
  },
): Change {
  const toasts = toastCollector();
  const plan = planNewTrackClip({
    clips: s.clips,
    tracks: s.tracks,
    name: a.name,
    start: a.start,
    inPoint: a.inPoint,
    kind: a.kind,
    font: a.font,
    probedLength: a.probedLength,
    range: a.range,
    dragged: a.draggedId ? s.clips.find((c) => c.id === a.draggedId) : undefined,
    dimensions: s.assets.find((x) => x.name === a.name)?.dimensions ?? null,
    newId,
    randomColor: () => randomClipColor(),
    notify: toasts.notify,
  });
  return { ...toasts.change(), doc: plan ?? undefined, session: a.draggedId ? { draggedClipId: null } : undefined };
}

/** An effect and/or transition dropped on clip `clipId` (see planClipEffectDrop). */
export function dropEffect(s: S, a: { clipId: string; effectText: string; transitionText: string }): Change {
  const clip = s.clips.find((c) => c.id === a.clipId);
  if (!clip) return {};
  const r = planClipEffectDrop({ clip, clips: s.clips, effectText: a.effectText, transitionText: a.transitionText, newId });
  const next = r.clip;
  return {
    ...(r.logs.length > 0 ? { logs: r.logs.map(([message, err]): LogLine => ['error', message, err]) } : {}),
    ...(r.toast ? { toast: { message: r.toast, type: 'error' as const } } : {}),
    ...(next ? { doc: { clips: s.clips.map((c) => (c.id === a.clipId ? next : c)) } } : {}),
  };
}
