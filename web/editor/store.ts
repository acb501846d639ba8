// The editor store: every value of the interface's state in one place.
//
// Two kinds of values live here:
// - the document (`projectName`, `assets`, `clips`, `tracks`): saved and
//   undoable, changed only through `commit`, which restores the timeline's
//   invariants and keeps the very same objects when an edit changes nothing;
// - the session (selections, zoom, panels, monitors, dialogs): neither saved
//   nor undone, changed through `setSession`.
// Momentary pointer state (a marquee being drawn, a dragged clip's ghost)
// stays in the component that owns the gesture.
//
// Components read with `useEditor(selector)`, so a change re-renders only
// what reads the changed value; the clock, the compositor and the exporter
// read `editorStore.getState()` without hooks.
import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';
import { TIMELINE_HEIGHT_DEFAULT, TIMELINE_ZOOM_DEFAULT } from '../timeline/constants';
import { firstSelectedClip } from '../timeline/helpers';
import { applySpeedRetiming } from '../timeline/keyframes';
import { dedupeClips, reconcileTracks } from '../timeline/timelineState';
import type { ClipMenuState, LaneTooltipState, Point, ThumbPair, UndoSnapshot } from '../timeline/types';
import { DEFAULT_PROJECT_CONFIG, DEFAULT_PROJECT_NAME } from '../shell/projectDocument';
import type { Asset, Clip, Project, ProjectSettings, Toast, Track } from '../shell/types';

/** The saved, undoable part of the state: what a project snapshot holds. */
export interface EditorDocument {
  projectName: string;
  assets: Asset[];
  clips: Clip[];
  tracks: Track[];
}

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
  isMarqueeActive: boolean;
  marqueeStart: Point;
  marqueeEnd: Point;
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

export function initialDocument(): EditorDocument {
  return { projectName: DEFAULT_PROJECT_NAME, assets: [], clips: [], tracks: [] };
}

export function initialSession(): SessionState {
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
    isMarqueeActive: false,
    marqueeStart: { x: 0, y: 0 },
    marqueeEnd: { x: 0, y: 0 },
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

/** The document slice of a state (the same lists, a new record). */
export function documentOf(s: EditorDocument): EditorDocument {
  return { projectName: s.projectName, assets: s.assets, clips: s.clips, tracks: s.tracks };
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

/**
 * The document with the timeline's invariants restored: clips de-duplicated,
 * the selected clip re-timed, tracks matched to the clips (empty ones gone,
 * missing ones made). Unchanged parts keep their identity.
 */
export function withInvariants(doc: EditorDocument, selectedClipIds: readonly string[]): EditorDocument {
  const clips = retimeSelection(dedupeClips(doc.clips), selectedClipIds);
  const tracks = reconcileTracks(doc.tracks, clips);
  if (clips === doc.clips && tracks === doc.tracks) return doc;
  return { ...doc, clips, tracks };
}

export type DocumentEdit = (doc: EditorDocument) => Partial<EditorDocument> | EditorDocument;

/**
 * The one way the document changes: `edit` gets the current document and
 * answers the fields it changes. The invariants are applied; when nothing
 * changed, the store is left as it is (no listener runs). Returns the
 * document now held.
 */
export function commit(edit: DocumentEdit): EditorDocument {
  const state = editorStore.getState();
  const before = documentOf(state);
  const patch = edit(before);
  const merged: EditorDocument = { ...before, ...patch };
  const after = withInvariants(merged, state.selectedClipIds);
  if (
    after.projectName === before.projectName &&
    after.assets === before.assets &&
    after.clips === before.clips &&
    after.tracks === before.tracks
  ) {
    return before;
  }
  editorStore.setState(after);
  return after;
}

export type SessionPatch = Partial<SessionState> | ((s: EditorState) => Partial<SessionState>);

/**
 * Changes session values. A change of the clip selection re-applies the
 * document's invariants (the newly selected clip is re-timed), which leaves
 * the document as it is when the clip already fits its speed keys.
 */
export function setSession(patch: SessionPatch): void {
  const state = editorStore.getState();
  const p = typeof patch === 'function' ? patch(state) : patch;
  const changed = (Object.keys(p) as (keyof SessionState)[]).some((k) => p[k] !== state[k]);
  if (!changed) return;
  if (p.selectedClipIds && p.selectedClipIds !== state.selectedClipIds) {
    const before = documentOf(state);
    const doc = withInvariants(before, p.selectedClipIds);
    editorStore.setState(doc === before ? p : { ...p, ...doc });
    return;
  }
  editorStore.setState(p);
}
