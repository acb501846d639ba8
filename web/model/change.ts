// What an editing action answers: the change it makes, as data. The editor's
// `dispatch` applies it in one update and records it in the undo history as
// the change says; the edits themselves are pure functions of the state and
// their arguments.
import type { Clip, ToastType } from './project';
import type { SaveContent } from './projectDocument';
import type { ClipMenuState, LaneTooltipState } from './types';

/** What an edit reads: the document and the session values edits look at. */
export interface EditState extends SaveContent {
  selectedClipIds: string[];
  selectedAssets: string[];
  timelineZoom: number;
  isSnapEnabled: boolean;
  draggedClipId: string | null;
  clipMenu: ClipMenuState | null;
  laneTooltip: LaneTooltipState | null;
}

/** The session values an edit may set along with its document change. */
type EditSession = Partial<
  Pick<EditState, 'selectedClipIds' | 'selectedAssets' | 'timelineZoom' | 'isSnapEnabled' | 'draggedClipId' | 'clipMenu' | 'laneTooltip'>
>;

/**
 * How a change enters the undo history:
 * - `step`: the state before it is recorded at once, with the track list;
 * - `stepWithoutTracks`: the same without the track list (an undo passes over it);
 * - `baseline`: no step; the recorder takes the new state as its baseline;
 * - `recorder` (the default): the recorder records the burst once it pauses.
 */
type UndoEntry = 'step' | 'stepWithoutTracks' | 'baseline' | 'recorder';

/** A console line that goes with a change. */
export type LogLine = ['warn' | 'error', ...unknown[]];

export interface Change<R = unknown> {
  /** The document fields it changes. */
  doc?: Partial<SaveContent>;
  /** Session values set in the same update. */
  session?: EditSession;
  undo?: UndoEntry;
  /** The message shown once the change is made. */
  toast?: { message: string; type: ToastType };
  logs?: LogLine[];
  /** What the action's follow-up (back-end calls and the like) needs. */
  result?: R;
}

/** The change of a clip list: nothing when the list is the one held. */
export function clipsChange(before: readonly Clip[], clips: Clip[], extra: Change = {}): Change {
  return clips === before ? extra : { ...extra, doc: { ...extra.doc, clips } };
}

/** The clip list with one clip replaced through `fn`; the same list when `fn` changes nothing. */
export function updateClip(clips: Clip[], id: string, fn: (c: Clip) => Clip): Clip[] {
  let changed = false;
  const next = clips.map((c) => {
    if (c.id !== id) return c;
    const u = fn(c);
    if (u !== c) changed = true;
    return u;
  });
  return changed ? next : clips;
}
