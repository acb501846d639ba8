// The clip editing commands bound to the editor store, the pointer, the
// clipboard and the back end: trim and fade drags, keyframe lane edits,
// splits, copy and paste, deletion, track commands, the clip menu and audio
// separation. The rules live in editCommands.ts and keyframeLane.ts; this
// module measures, commits and reports.

import { invoke } from '../bridge/commands';
import { registerActions } from '../editor/actions';
import { commit, editorStore, setSession } from '../editor/store';
import { loadAssets } from './library';
import { playbackClock } from '../playback/clock';
import { showNotify } from '../editor/toast';
import { pushHistory as pushOnto, snapshotOf } from '../model/history';
import {
  ASSET_DELETED_PREFIX,
  ASSET_DELETED_SUFFIX,
  ASSET_DELETE_FAILED,
  ASSET_DELETE_FAILED_LOG,
  AUDIO_EXTRACTED,
  AUDIO_EXTRACT_FAILED,
  AUDIO_EXTRACT_FAILED_LOG,
  AUDIO_RESTORED,
  CLIPBOARD_EMPTY,
  COPIED_SUFFIX,
  NO_TRACK_BELOW_WARNING,
  PASTED_PREFIX,
  PASTED_SUFFIX,
  SPLIT_DONE,
  SPLIT_SELECT_PREFIX,
  clipsToCopy,
  deletePlan,
  fadeDragValue,
  fadeField,
  getTrimLimits,
  mediaFilePath,
  moveTrackToTop as planMoveToTop,
  moveTrackUp as planMoveUp,
  pastePlan,
  separateAudioPlan,
  separatedAudioName,
  splitAll,
  splitOne,
  splitTarget,
  toggleTrackFlag as flipTrackFlag,
  trimClip,
  trimDragOffset,
} from '../model/editCommands';
import {
  addKeyframeAt as planAddKey,
  clearLaneKeys,
  deleteKeyframe as planDeleteKey,
  dragKeyframe,
  laneFraction,
  laneHoverText,
  laneTime,
  setKeyframeView as planKeyframeView,
} from '../model/keyframeLane';
import { removeEffectFromClip as planRemoveEffect } from '../model/inspector';
import type { Clip, KeyframeProperty } from '../model/types';

declare module '../editor/actions' {
  interface EditorActionArgs {
    splitAtPlayhead: undefined;
    splitAndSelect: { side: 'left' | 'right' };
    copyClips: undefined;
    pasteClips: undefined;
    deleteSelection: undefined;
    moveTrackToTop: { trackId: number };
    moveTrackUp: { trackId: number };
    toggleTrackFlag: { flag: 0 | 1; trackId: number };
    startTrimDrag: { event: MouseEvent; clipId: string; edge: 'left' | 'right' };
    startFadeDrag: { event: MouseEvent; clipId: string; side: 'in' | 'out'; assetType: string | undefined };
    addKeyframeAt: { event: MouseEvent; clip: Clip };
    handleLaneHover: { event: MouseEvent; clip: Clip };
    hideLaneTooltip: undefined;
    openClipMenu: { event: MouseEvent; assetType: string | null | undefined; clip: Clip };
    toggleSeparateAudio: { clip: Clip };
  }
}

const state = () => editorStore.getState();

/**
 * Records the current lists before a change (with the track list unless the
 * change is a split), dropping the oldest past 100 and emptying redo.
 */
function pushHistory(withTracks: boolean): void {
  setSession((s) => pushOnto(s.undoStack, snapshotOf(s, withTracks)));
}

/** The time cursor (0 when not a number). */
function cursor(): number {
  const t = playbackClock.now();
  return Number.isFinite(t) ? t : 0;
}

/** The clip list with one clip replaced through `fn`; the same list when `fn` changes nothing. */
function updateClip(clips: Clip[], id: string, fn: (c: Clip) => Clip): Clip[] {
  let changed = false;
  const next = clips.map((c) => {
    if (c.id !== id) return c;
    const u = fn(c);
    if (u !== c) changed = true;
    return u;
  });
  return changed ? next : clips;
}

function commitClips(fn: (clips: Clip[]) => Clip[]): void {
  commit((doc) => {
    const clips = fn(doc.clips);
    return clips === doc.clips ? {} : { clips };
  });
}

/**
 * Follows the pointer in the document until the button is released:
 * `move` gets every pointer move, `done` runs at the release.
 */
function followPointer(move: (e: MouseEvent) => void, done?: () => void): void {
  const onMove = (e: MouseEvent) => move(e);
  const onUp = () => {
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', onUp);
    done?.();
  };
  document.addEventListener('mousemove', onMove);
  document.addEventListener('mouseup', onUp);
}

// ---- trims and fades ----------------------------------------------------------------------

function assetTypeOf(name: string): string | undefined {
  return state().assets.find((a) => a.name === name)?.type;
}

/**
 * Trims one edge with the pointer: every move makes the clip as it was at
 * the mousedown trimmed by the pointer's travel, within the limits of that
 * moment (1 px = 0.02 s at any zoom).
 */
export function startTrimDrag(event: MouseEvent, clipId: string, edge: 'left' | 'right'): void {
  event.preventDefault();
  event.stopPropagation();
  const s = state();
  const clip = s.clips.find((c) => c.id === clipId);
  if (!clip) return;
  const limits = getTrimLimits(s.clips, clip);
  const isImage = assetTypeOf(clip.name) === 'image';
  const x0 = event.clientX;
  followPointer((e) => {
    const trimmed = trimClip(clip, trimDragOffset(e.clientX - x0), edge, limits, isImage);
    commitClips((clips) =>
      updateClip(clips, clipId, (c) =>
        c.start === trimmed.start && c.duration === trimmed.duration && c.beginmoment === trimmed.beginmoment ? c : trimmed,
      ),
    );
  });
}

/** Drags a fade's length: to the right lengthens a fade-in, to the left a fade-out; 0 to half the clip. */
export function startFadeDrag(event: MouseEvent, clipId: string, side: 'in' | 'out', assetType: string | null | undefined): void {
  event.preventDefault();
  event.stopPropagation();
  const s = state();
  const clip = s.clips.find((c) => c.id === clipId);
  if (!clip) return;
  const field = fadeField(side, assetType);
  const startValue = clip[field] ?? 0;
  const zoom = s.timelineZoom;
  const x0 = event.clientX;
  followPointer((e) => {
    const d = (e.clientX - x0) / zoom;
    commitClips((clips) =>
      updateClip(clips, clipId, (c) => {
        const v = fadeDragValue(startValue, d, side, c.duration);
        return c[field] === v ? c : { ...c, [field]: v };
      }),
    );
  });
}

// ---- keyframe lanes ------------------------------------------------------------------------

function cssId(id: string): string {
  return typeof CSS !== 'undefined' && CSS.escape ? CSS.escape(id) : id.replace(/["\\]/g, '\\$&');
}

/** The box the lane of a clip covers: the open lane itself, else the clip's block. */
function laneBox(clipId: string): DOMRect | null {
  const id = cssId(clipId);
  const el =
    document.querySelector(`[data-testid="keyframe-lane"][data-clip-id="${id}"]`) ??
    document.querySelector(`[data-testid="clip-block"][data-clip-id="${id}"]`);
  return el ? el.getBoundingClientRect() : null;
}

/** Adds a key of the open lane where the pointer is (volume, opacity, speed and zoom lanes). */
export function addKeyframeAt(event: MouseEvent, clipId: string): void {
  const box = laneBox(clipId);
  if (!box) return;
  const t = laneTime(event.clientX, box.left, state().timelineZoom);
  const f = laneFraction(event.clientY, box.top, box.height);
  commitClips((clips) => planAddKey(clips, clipId, t, f));
}

/** Shows what the height under the pointer stands for on the clip's open lane. */
function handleLaneHover(event: MouseEvent, clip: Clip): void {
  const property = clip.activeKeyframeView;
  if (!property) return;
  const box = laneBox(clip.id);
  if (!box) return;
  const f = laneFraction(event.clientY, box.top, box.height);
  setSession({ laneTooltip: { x: event.clientX, y: event.clientY, value: laneHoverText(property, f), visible: true } });
}

function hideLaneTooltip(): void {
  const t = state().laneTooltip;
  if (t && t.visible) setSession({ laneTooltip: { ...t, visible: false } });
}

let lastKeyDragEnd = -Infinity;

/** Whether a key drag ended just now (the click that follows the release must add no key). */
export function keyDragJustEnded(): boolean {
  return performance.now() - lastKeyDragEnd < 250;
}

/** Drags a key of an editable lane: its time between its neighbours, its value by the height. */
export function startKeyframeDrag(event: MouseEvent, clipId: string, keyId: string, property: KeyframeProperty): void {
  event.preventDefault();
  event.stopPropagation();
  followPointer(
    (e) => {
      const box = laneBox(clipId);
      if (!box) return;
      const t = laneTime(e.clientX, box.left, state().timelineZoom);
      const f = laneFraction(e.clientY, box.top, box.height);
      commitClips((clips) => dragKeyframe(clips, clipId, keyId, property, t, f));
    },
    () => {
      lastKeyDragEnd = performance.now();
    },
  );
}

export function deleteKeyframe(clipId: string, keyId: string, property: KeyframeProperty): void {
  commitClips((clips) => planDeleteKey(clips, clipId, keyId, property));
}

/** Empties the property's keys after the user confirms, and closes the lane. */
export function clearLane(clipId: string, property: KeyframeProperty, question: string): void {
  if (!window.confirm(question)) return;
  commitClips((clips) => clearLaneKeys(clips, clipId, property));
}

export function setKeyframeView(clipId: string, property: KeyframeProperty | null): void {
  commitClips((clips) => planKeyframeView(clips, clipId, property));
}

// ---- splits, copy and paste ------------------------------------------------------------------

export function splitAtPlayhead(): void {
  const t = cursor();
  const s = state();
  const target = splitTarget(s.clips, s.selectedClipIds, t);
  if ('error' in target) {
    showNotify(target.error, 'error');
    return;
  }
  pushHistory(false);
  const out = splitOne(state().clips, target.clip, t);
  commit(() => ({ clips: out.clips }), { selectedClipIds: [out.rightId] });
  showNotify(SPLIT_DONE, 'success');
}

export function splitAndSelect(side: 'left' | 'right'): void {
  const t = cursor();
  pushHistory(false);
  const out = splitAll(state().clips, t, side);
  commit(() => ({ clips: out.clips }), { selectedClipIds: out.selectedClipIds, selectedAssets: [] });
  showNotify(SPLIT_SELECT_PREFIX + side, 'success');
}

/** The copied clips, kept for the page's lifetime. */
export const clipboardRef: { current: Clip[] } = { current: [] };

export function copyClips(): void {
  const s = state();
  if (s.selectedClipIds.length === 0) return;
  clipboardRef.current = clipsToCopy(s.clips, s.selectedClipIds);
  showNotify(`${clipboardRef.current.length}${COPIED_SUFFIX}`, 'success');
}

export function pasteClips(): void {
  const board = clipboardRef.current;
  if (board.length === 0) {
    showNotify(CLIPBOARD_EMPTY, 'error');
    return;
  }
  const P = cursor();
  pushHistory(true);
  const s = state();
  const out = pastePlan(board, s.clips, s.tracks, P);
  commit(() => ({ clips: out.clips, tracks: out.tracks }), { selectedClipIds: out.pastedIds });
  showNotify(`${PASTED_PREFIX}${out.pastedIds.length}${PASTED_SUFFIX}`, 'success');
}

// ---- deletion ------------------------------------------------------------------------------------

function deleteAssetFile(projectPath: string | null, name: string): void {
  const fail = (err: unknown) => {
    showNotify(ASSET_DELETE_FAILED, 'error');
    console.error(ASSET_DELETE_FAILED_LOG, err);
  };
  const path = projectPath ? mediaFilePath(projectPath, 'videos', name) : null;
  if (path === null) {
    fail(projectPath ? 'Invalid file name' : 'No project open');
    return;
  }
  invoke('delete_file', { path }).then(
    () => showNotify(ASSET_DELETED_PREFIX + name + ASSET_DELETED_SUFFIX, 'success'),
    fail,
  );
}

/**
 * Deletes the selected clips and the selected media (with their clips and
 * their files). A failed file deletion leaves the lists as they are now.
 */
export function deleteSelection(): void {
  const s = state();
  const plan = deletePlan(s.clips, s.assets, s.selectedClipIds, s.selectedAssets);
  if (!plan) return;
  pushHistory(true);
  commit(() => ({ clips: plan.clips, assets: plan.assets }), { selectedClipIds: [], selectedAssets: [] });
  for (const name of plan.files) deleteAssetFile(s.currentProjectPath, name);
}

// ---- tracks ------------------------------------------------------------------------------------

function moveTrackToTop(trackId: number): void {
  commit((doc) => planMoveToTop(doc.clips, doc.tracks, trackId));
}

export function moveTrackUp(trackId: number): void {
  const s = state();
  const plan = planMoveUp(s.clips, s.tracks, trackId);
  if (!plan) {
    console.warn(NO_TRACK_BELOW_WARNING);
    return;
  }
  commit(() => plan);
}

function toggleTrackFlag(flag: 0 | 1, trackId: number): void {
  commit((doc) => ({ tracks: flipTrackFlag(doc.tracks, flag, trackId) }));
}

// ---- clip menu and audio separation --------------------------------------------------------------

function openClipMenu(event: MouseEvent, assetType: string | null | undefined, clip: Clip): void {
  event.preventDefault();
  setSession({ clipMenu: { x: event.clientX, y: event.clientY, type: assetType, clip } });
}

export function closeClipMenu(): void {
  if (state().clipMenu !== null) setSession({ clipMenu: null });
}

export function removeClip(clipId: string): void {
  commitClips((clips) => {
    const next = clips.filter((c) => c.id !== clipId);
    return next.length === clips.length ? clips : next;
  });
}

export function removeEffectFromClip(clipId: string, effectId: string): void {
  commitClips((clips) => planRemoveEffect(clips, clipId, effectId));
}

function audioExtractFailed(err: unknown): void {
  showNotify(AUDIO_EXTRACT_FAILED, 'error');
  console.error(AUDIO_EXTRACT_FAILED_LOG, err);
}

/**
 * "Recover Audio" on a muted clip unmutes it. "Separate Audio" copies the
 * sound the library extracted for the video into the media folder and puts
 * it on a new audio track, muting the video clip. A file of that name
 * already in the media folder is never replaced: the separation is refused.
 */
export async function toggleSeparateAudio(menuClip: Clip): Promise<void> {
  const clip = state().clips.find((c) => c.id === menuClip.id);
  if (!clip) return;
  if (clip.mute) {
    commitClips((clips) => updateClip(clips, clip.id, (c) => ({ ...c, mute: false })));
    showNotify(AUDIO_RESTORED, 'success');
    return;
  }
  const projectPath = state().currentProjectPath;
  const name = separatedAudioName(clip.name);
  const source = projectPath ? mediaFilePath(projectPath, 'extracted_audios', name) : null;
  const destination = projectPath ? mediaFilePath(projectPath, 'videos', name) : null;
  if (!projectPath || source === null || destination === null) {
    audioExtractFailed(projectPath ? `Invalid file name: ${name}` : 'No project open');
    return;
  }
  try {
    const listed = await invoke('list_assets', { projectPath });
    if (listed.includes(name) || state().assets.some((a) => a.name === name)) {
      audioExtractFailed(`${name} already exists in the media folder`);
      return;
    }
    await invoke('copy_file', { source, destination });
  } catch (err) {
    audioExtractFailed(err);
    return;
  }
  commit((doc) => {
    const current = doc.clips.find((c) => c.id === clip.id) ?? clip;
    return separateAudioPlan(doc.clips, doc.tracks, current, name);
  });
  void loadAssets();
  showNotify(AUDIO_EXTRACTED, 'success');
}

// ---- registry ----------------------------------------------------------------------------------------

let installed = false;

/** Registers the clip editing actions (once per page). */
export function installEditActions(): void {
  if (installed) return;
  installed = true;
  registerActions({
    splitAtPlayhead: { run: () => splitAtPlayhead() },
    splitAndSelect: { run: (a: { side: 'left' | 'right' }) => splitAndSelect(a.side) },
    copyClips: { run: () => copyClips() },
    pasteClips: { run: () => pasteClips() },
    deleteSelection: { run: () => deleteSelection() },
    moveTrackToTop: { run: (a: { trackId: number }) => moveTrackToTop(a.trackId) },
    moveTrackUp: { run: (a: { trackId: number }) => moveTrackUp(a.trackId) },
    toggleTrackFlag: { run: (a: { flag: 0 | 1; trackId: number }) => toggleTrackFlag(a.flag, a.trackId) },
    startTrimDrag: { run: (a: { event: MouseEvent; clipId: string; edge: 'left' | 'right' }) => startTrimDrag(a.event, a.clipId, a.edge) },
    startFadeDrag: {
      run: (a: { event: MouseEvent; clipId: string; side: 'in' | 'out'; assetType: string | undefined }) =>
        startFadeDrag(a.event, a.clipId, a.side, a.assetType),
    },
    addKeyframeAt: { run: (a: { event: MouseEvent; clip: Clip }) => addKeyframeAt(a.event, a.clip.id) },
    handleLaneHover: { run: (a: { event: MouseEvent; clip: Clip }) => handleLaneHover(a.event, a.clip) },
    hideLaneTooltip: { run: () => hideLaneTooltip() },
    openClipMenu: {
      run: (a: { event: MouseEvent; assetType: string | null | undefined; clip: Clip }) => openClipMenu(a.event, a.assetType, a.clip),
    },
    toggleSeparateAudio: { run: (a: { clip: Clip }) => toggleSeparateAudio(a.clip) },
  });
}
