// The editor store: every value of the interface's state in one place.
//
// Two kinds of values live here:
// - the document (`projectName`, `assets`, `clips`, `tracks`): saved and
//   undoable, changed only through `commit`, which restores the timeline's
//   invariants and keeps the very same objects when an edit changes nothing;
// - the session (selections, zoom, panels, monitors, dialogs): neither saved
//   nor undone, changed through `setSession`.
// Momentary pointer state (a marquee being drawn, a dragged clip's ghost)
// stays in the component that owns the gesture: the marquee's flag and
// corners are not kept here.
//
// Components read with `useEditor(selector)`, so a change re-renders only
// what reads the changed value; the clock, the compositor and the exporter
// read `editorStore.getState()` without hooks.
import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { TIMELINE_HEIGHT_DEFAULT, TIMELINE_ZOOM_DEFAULT } from '../model/constants';
import { firstSelectedClip, isRecord } from '../model/helpers';
import { applySpeedRetiming } from '../model/keyframes';
import { dedupeClips, reconcileTracks, selectedSpeedKeysSignature } from '../model/timelineState';
import type { ClipMenuState, LaneTooltipState, ThumbPair, UndoSnapshot } from '../model/types';
import { DEFAULT_PROJECT_CONFIG, DEFAULT_PROJECT_NAME, documentSlice } from '../model/projectDocument';
import type { SaveContent } from '../model/projectDocument';
import type { Asset, Clip, Project, ProjectSettings, Toast } from '../model/project';

/** The saved, undoable part of the state: what a project snapshot holds. */
export type EditorDocument = SaveContent;

/** Everything else: the session of the interface. */
export interface SessionState {
  // shell
  rootPath: string | null;
  showProjectManager: boolean;
  isProjectLoaded: boolean;
  sidebarWidth: number;
  currentProjectPath: string | null;
  projectConfig: ProjectSettings;
  projects: Project[];
  isNewProjectOpen: boolean;
  projectToDelete: Project | null;
  isSettingsOpen: boolean;
  hasNewNotifications: boolean;
  toast: Toast | null;
  // The lasting warning while auto-saves fail, null while they work.
  saveWarning: string | null;
  isDownloadOpen: boolean;
  downloadUrl: string;
  isDownloading: boolean;
  // timeline
  currentTime: number;
  timelineZoom: number;
  timelineHeight: number;
  timelineThumbs: Record<string, ThumbPair>;
  selectedClipIds: string[];
  draggedClipId: string | null;
  clipMenu: ClipMenuState | null;
  isSnapEnabled: boolean;
  undoStack: UndoSnapshot<Asset>[];
  redoStack: UndoSnapshot<Asset>[];
  laneTooltip: LaneTooltipState | null;
  // playback, export, monitors
  isPlaying: boolean;
  topAudios: unknown;
  exportStatus: string;
  exportProgress: number;
  sourceAsset: Asset | null;
  inPoint: number;
  outPoint: number;
  currentTime2: number;
  isSourcePlaying: boolean;
  isSourceMonitorHovered: boolean;
  sourceMonitorWidth: number;
  previewMenu: unknown;
  previewMode: string;
  // media library
  searchQuery: string;
  selectedAssets: string[];
  availableFonts: string[];
}

export type EditorState = EditorDocument & SessionState;

function initialDocument(): EditorDocument {
  return { projectName: DEFAULT_PROJECT_NAME, assets: [], clips: [], tracks: [] };
}

function initialSession(): SessionState {
  return {
    rootPath: null,
    showProjectManager: true,
    isProjectLoaded: false,
    sidebarWidth: 256,
    currentProjectPath: null,
    projectConfig: { ...DEFAULT_PROJECT_CONFIG },
    projects: [],
    isNewProjectOpen: false,
    projectToDelete: null,
    isSettingsOpen: false,
    hasNewNotifications: false,
    toast: null,
    saveWarning: null,
    isDownloadOpen: false,
    downloadUrl: '',
    isDownloading: false,
    currentTime: 0,
    timelineZoom: TIMELINE_ZOOM_DEFAULT,
    timelineHeight: TIMELINE_HEIGHT_DEFAULT,
    timelineThumbs: {},
    selectedClipIds: [],
    draggedClipId: null,
    clipMenu: null,
    isSnapEnabled: false,
    undoStack: [],
    redoStack: [],
    laneTooltip: null,
    isPlaying: false,
    topAudios: null,
    exportStatus: 'idle',
    exportProgress: 0,
    sourceAsset: null,
    inPoint: 0,
    outPoint: 0,
    currentTime2: 0,
    isSourcePlaying: false,
    isSourceMonitorHovered: false,
    sourceMonitorWidth: 320,
    previewMenu: null,
    previewMode: 'none',
    searchQuery: '',
    selectedAssets: [],
    availableFonts: [],
  };
}

export function initialEditorState(): EditorState {
  return { ...initialDocument(), ...initialSession() };
}

export const editorStore = createStore<EditorState>()(() => initialEditorState());

/** Reads a value of the store in a component; re-renders when it changes (by reference). */
export function useEditor<T>(selector: (s: EditorState) => T): T {
  return useStore(editorStore, selector);
}

/**
 * The selected clip re-timed to its speed keys while exactly one clip is
 * selected. A re-timing that gives the clip it already has keeps the list.
 */
export function retimeSelection(clips: Clip[], selectedClipIds: readonly string[]): Clip[] {
  if (selectedClipIds.length !== 1) return clips;
  const clip = firstSelectedClip(clips, selectedClipIds);
  if (!clip) return clips;
  const next = applySpeedRetiming(clips, clip);
  if (next === clips) return clips;
  const i = clips.indexOf(clip);
  return JSON.stringify(next[i]) === JSON.stringify(clip) ? clips : next;
}

/** Clip lists known to hold no duplicate: checked, or made by the de-duplication. */
const dedupedLists = new WeakSet<readonly Clip[]>();

/** The most new entries an edit may bring for the check to look at them alone. */
const FEW_ENTRIES = 16;

/** Equality as a `Set` sees it (NaN is NaN, -0 is 0). */
function sameKey(a: unknown, b: unknown): boolean {
  return a === b || (a !== a && b !== b);
}

/** Whether the entry at `at` is no record, or shares an id, or a track and a start, with another entry. */
function clashes(clips: readonly Clip[], at: number): boolean {
  const c = clips[at];
  if (!isRecord(c)) return true;
  return clips.some(
    (d, i) =>
      i !== at && isRecord(d) && (sameKey(d.id, c.id) || (sameKey(d.trackId, c.trackId) && sameKey(d.start, c.start))),
  );
}

/**
 * The places in `next` of the entries `prev` does not hold, when `next` is
 * `prev` with a few entries replaced in place, some removed, or a few added
 * at the end (the usual edits); null for any other change.
 */
function newEntryPlaces(prev: readonly Clip[], next: readonly Clip[]): number[] | null {
  const places: number[] = [];
  if (next.length < prev.length) {
    // removals only: `next` is `prev` with entries left out
    let i = 0;
    for (const c of next) {
      while (i < prev.length && prev[i] !== c) i++;
      if (i++ >= prev.length) return null;
    }
    return places;
  }
  for (let i = 0; i < next.length; i++) {
    if (i < prev.length && next[i] === prev[i]) continue;
    if (places.push(i) > FEW_ENTRIES || (i < prev.length && next.length > prev.length)) return null;
  }
  return places;
}

/** The whole list's check: linear, with sets of the ids and of each track's starts. */
function anyDuplicate(clips: readonly Clip[]): boolean {
  const ids = new Set<unknown>();
  const startsByTrack = new Map<unknown, Set<unknown>>();
  for (const c of clips) {
    if (!isRecord(c)) return true;
    if (ids.has(c.id)) return true;
    ids.add(c.id);
    let starts = startsByTrack.get(c.trackId);
    if (!starts) startsByTrack.set(c.trackId, (starts = new Set()));
    if (starts.has(c.start)) return true;
    starts.add(c.start);
  }
  return false;
}

/**
 * Whether the de-duplication could remove anything: an entry that is not a
 * record, or two clips sharing an id, or a track and a start. It answers
 * true whenever the full pass might drop a clip, so that pass runs only
 * then. When `before` (the list this one was edited from) is known to hold
 * no duplicate and the edit replaced, removed or appended a few entries,
 * only the new entries are looked at; otherwise the whole list is.
 */
export function mayHaveDuplicates(clips: readonly Clip[], before?: readonly Clip[]): boolean {
  const places = before && dedupedLists.has(before) ? newEntryPlaces(before, clips) : null;
  const found = places ? places.some((i) => clashes(clips, i)) : anyDuplicate(clips);
  if (!found) dedupedLists.add(clips);
  return found;
}

/** The list without duplicates, remembered as such. */
function deduped(clips: Clip[]): Clip[] {
  const out = dedupeClips(clips);
  dedupedLists.add(out);
  return out;
}

/** What the invariants look at besides the document itself. */
export interface InvariantContext {
  clips: Clip[];
  selectedClipIds: readonly string[];
  showProjectManager: boolean;
}

/**
 * The document `doc` (which follows a state whose clips, selection and
 * screen were `prev`) with the timeline's invariants restored for `next`:
 * - a changed clip list is de-duplicated;
 * - when the speed keys of the first selected clip differ from before (its
 *   keys changed, or another clip is selected) and exactly one clip is
 *   selected, that clip is re-timed;
 * - while the editor shows, a changed clip list (or entering the editor)
 *   removes the tracks that hold no clip and makes the missing ones; a
 *   change of the tracks alone keeps them as they are.
 * Unchanged parts keep their identity; nothing changed gives `doc` itself.
 */
export function restoreInvariants(
  doc: EditorDocument,
  prev: InvariantContext,
  next: Omit<InvariantContext, 'clips'>,
): EditorDocument {
  let clips = doc.clips === prev.clips || !mayHaveDuplicates(doc.clips, prev.clips) ? doc.clips : deduped(doc.clips);
  let signature = selectedSpeedKeysSignature(prev.clips, prev.selectedClipIds);
  // Re-timing moves the speed keys, which may ask for one more re-timing;
  // it settles at once, so a few rounds are plenty.
  for (let round = 0; round < 4; round++) {
    const now = selectedSpeedKeysSignature(clips, next.selectedClipIds);
    if (now === signature) break;
    signature = now;
    clips = retimeSelection(clips, next.selectedClipIds);
  }
  const enteringEditor = prev.showProjectManager && !next.showProjectManager;
  const tracks =
    !next.showProjectManager && (clips !== prev.clips || enteringEditor)
      ? reconcileTracks(doc.tracks, clips)
      : doc.tracks;
  if (clips === doc.clips && tracks === doc.tracks) return doc;
  return { ...doc, clips, tracks };
}

function sameDocument(a: EditorDocument, b: EditorDocument): boolean {
  return a.projectName === b.projectName && a.assets === b.assets && a.clips === b.clips && a.tracks === b.tracks;
}

export type DocumentEdit = (doc: EditorDocument) => Partial<EditorDocument> | EditorDocument;

/**
 * The one way the document changes: `edit` gets the current document and
 * answers the fields it changes. `session` values that go with the edit (a
 * new selection, say) are set in the same update. The invariants are
 * applied; when nothing changed, the store is left as it is (no listener
 * runs). Returns the document now held.
 */
export function commit(edit: DocumentEdit, session: Partial<SessionState> = {}): EditorDocument {
  const state = editorStore.getState();
  const before = documentSlice(state);
  const merged: EditorDocument = { ...before, ...edit(before) };
  const after = restoreInvariants(merged, state, { ...state, ...session });
  const sessionChanged = (Object.keys(session) as (keyof SessionState)[]).some((k) => session[k] !== state[k]);
  if (sameDocument(after, before)) {
    if (sessionChanged) editorStore.setState(session);
    return before;
  }
  editorStore.setState(sessionChanged ? { ...session, ...after } : after);
  return after;
}

export type SessionPatch = Partial<SessionState> | ((s: EditorState) => Partial<SessionState>);

/**
 * Changes session values. A new clip selection or entering the editor
 * re-applies the document's invariants in the same update (a newly selected
 * clip is re-timed, tracks are matched to the clips); the document stays as
 * it is when they change nothing.
 */
export function setSession(patch: SessionPatch): void {
  const state = editorStore.getState();
  const p = typeof patch === 'function' ? patch(state) : patch;
  const changed = (Object.keys(p) as (keyof SessionState)[]).some((k) => p[k] !== state[k]);
  if (!changed) return;
  const before = documentSlice(state);
  const doc = restoreInvariants(before, state, { ...state, ...p });
  editorStore.setState(doc === before ? p : { ...p, ...doc });
}

/** Session values that belong to one opened document and go with it. */
function documentSessionReset(): Pick<
  SessionState,
  'selectedClipIds' | 'selectedAssets' | 'sourceAsset' | 'timelineThumbs' | 'undoStack' | 'redoStack'
> {
  return { selectedClipIds: [], selectedAssets: [], sourceAsset: null, timelineThumbs: {}, undoStack: [], redoStack: [] };
}

export type DocumentLoadedListener = (doc: EditorDocument) => void;
const loadedListeners = new Set<DocumentLoadedListener>();

/**
 * Tells `listener` of every document taken as a fresh start (a project
 * opened, the editor left, a history version restored), before the store
 * holds it: the undo recorder takes it as its baseline, so the load itself
 * is never an undo step. Answers the unsubscribe function.
 */
export function onDocumentLoaded(listener: DocumentLoadedListener): () => void {
  loadedListeners.add(listener);
  return () => {
    loadedListeners.delete(listener);
  };
}

/**
 * Starts afresh on a document: `doc` (fields not given keep their values)
 * and `session` are set in one update, with the selections, the source
 * monitor's asset, the thumbnails and both undo stacks reset and the
 * invariants applied. Used by project open, "BACK" and history restore.
 */
export function loadDocument(doc: Partial<EditorDocument> = {}, session: Partial<SessionState> = {}): EditorDocument {
  const state = editorStore.getState();
  const reset = { ...session, ...documentSessionReset() };
  const after = restoreInvariants({ ...documentSlice(state), ...doc }, state, { ...state, ...reset });
  for (const l of Array.from(loadedListeners)) l(after);
  editorStore.setState({ ...reset, ...after });
  return after;
}
