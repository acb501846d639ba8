// The clip editing actions: the pure edits of model/clipEdits.ts registered
// by name, with what they need from outside the store (the time cursor, the
// clipboard, the pointer, the back end): trim, fade and keyframe drags,
// splits, copy and paste, deletion, track commands, the clip menu and audio
// separation.

import { invoke } from '../bridge/commands';
import { dispatch, registerActions } from '../editor/actions';
import type { EditArgs } from '../editor/actions';
import { editorStore } from '../editor/store';
import { loadAssets } from './library';
import { playbackClock } from '../playback/clock';
import { showNotify } from '../editor/toast';
import {
  ASSET_DELETED_PREFIX,
  ASSET_DELETED_SUFFIX,
  ASSET_DELETE_FAILED,
  ASSET_DELETE_FAILED_LOG,
  AUDIO_EXTRACT_FAILED,
  AUDIO_EXTRACT_FAILED_LOG,
  COPIED_SUFFIX,
  clipsToCopy,
  fadeField,
  getTrimLimits,
  mediaFilePath,
  separatedAudioName,
} from '../model/editCommands';
import {
  addKeyframe,
  clearKeyframes,
  closeClipMenu,
  deleteKeyframe,
  deleteSelection,
  fadeDrag,
  hideLaneTooltip,
  moveKeyframe,
  moveTrackToTop,
  moveTrackUp,
  openClipMenu,
  pasteClips,
  recoverAudio,
  removeClip,
  removeEffect,
  separateAudio,
  setKeyframe,
  setKeyframeView,
  showLaneTooltip,
  splitAndSelect,
  splitAtPlayhead,
  toggleTrackFlag,
  trimDrag,
  updateClips,
} from '../model/clipEdits';
import { laneFraction, laneTime } from '../model/keyframeLane';
import type { Clip, KeyframeProperty } from '../model/types';

declare module '../editor/actions' {
  interface EditorActionArgs {
    splitAtPlayhead: undefined;
    splitAndSelect: { side: 'left' | 'right' };
    copyClips: undefined;
    pasteClips: undefined;
    deleteSelection: undefined;
    removeClip: EditArgs<typeof removeClip>;
    removeEffect: EditArgs<typeof removeEffect>;
    moveTrackToTop: EditArgs<typeof moveTrackToTop>;
    moveTrackUp: EditArgs<typeof moveTrackUp>;
    toggleTrackFlag: EditArgs<typeof toggleTrackFlag>;
    startTrimDrag: { event: MouseEvent; clipId: string; edge: 'left' | 'right' };
    trimDrag: EditArgs<typeof trimDrag>;
    startFadeDrag: { event: MouseEvent; clipId: string; side: 'in' | 'out'; assetType: string | undefined };
    fadeDrag: EditArgs<typeof fadeDrag>;
    addKeyframeAt: { event: MouseEvent; clipId: string };
    addKeyframe: EditArgs<typeof addKeyframe>;
    moveKeyframe: EditArgs<typeof moveKeyframe>;
    deleteKeyframe: EditArgs<typeof deleteKeyframe>;
    clearKeyframes: EditArgs<typeof clearKeyframes>;
    setKeyframeView: EditArgs<typeof setKeyframeView>;
    handleLaneHover: { event: MouseEvent; clip: Clip };
    showLaneTooltip: EditArgs<typeof showLaneTooltip>;
    hideLaneTooltip: undefined;
    updateClips: EditArgs<typeof updateClips>;
    setKeyframe: EditArgs<typeof setKeyframe>;
    openClipMenu: EditArgs<typeof openClipMenu>;
    closeClipMenu: undefined;
    toggleSeparateAudio: { clip: Clip };
    recoverAudio: EditArgs<typeof recoverAudio>;
    separateAudio: EditArgs<typeof separateAudio>;
  }
}

const state = () => editorStore.getState();

/** The time cursor (0 when not a number). */
function cursor(): number {
  const t = playbackClock.now();
  return Number.isFinite(t) ? t : 0;
}

/**
 * Follows the pointer on `target` (the document unless given) until the
 * button is released: `move` gets every pointer move, `done` runs at the
 * release.
 */
export function followPointer(move: (e: MouseEvent) => void, done?: () => void, target: EventTarget = document): void {
  const onMove = (e: Event) => move(e as MouseEvent);
  const onUp = () => {
    target.removeEventListener('mousemove', onMove);
    target.removeEventListener('mouseup', onUp);
    done?.();
  };
  target.addEventListener('mousemove', onMove);
  target.addEventListener('mouseup', onUp);
}

// ---- trims and fades ----------------------------------------------------------------------

/**
 * Trims one edge with the pointer: every move makes the clip as it was at
 * the mousedown trimmed by the pointer's travel, within the limits of that
 * moment (1 px = 0.02 s at any zoom).
 */
export function startTrimDrag(event: MouseEvent, clipId: string, edge: 'left' | 'right'): void {
  event.preventDefault();
  event.stopPropagation();
  const s = state();
  const origin = s.clips.find((c) => c.id === clipId);
  if (!origin) return;
  const limits = getTrimLimits(s.clips, origin);
  const isImage = s.assets.find((a) => a.name === origin.name)?.type === 'image';
  const x0 = event.clientX;
  followPointer((e) => dispatch('trimDrag', { origin, edge, dx: e.clientX - x0, limits, isImage }));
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
  followPointer((e) => dispatch('fadeDrag', { clipId, field, side, startValue, seconds: (e.clientX - x0) / zoom }));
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

/** Where the pointer lies on a clip's lane: clip time and height fraction; null without a lane. */
function lanePoint(event: MouseEvent, clipId: string): { t: number; f: number } | null {
  const box = laneBox(clipId);
  if (!box) return null;
  return { t: laneTime(event.clientX, box.left, state().timelineZoom), f: laneFraction(event.clientY, box.top, box.height) };
}

/** Adds a key of the open lane where the pointer is (volume, opacity, speed and zoom lanes). */
function addKeyframeAt(event: MouseEvent, clipId: string): void {
  const p = lanePoint(event, clipId);
  if (p) dispatch('addKeyframe', { clipId, ...p });
}

/** Shows what the height under the pointer stands for on the clip's open lane. */
function handleLaneHover(event: MouseEvent, clip: Clip): void {
  const property = clip.activeKeyframeView;
  if (!property) return;
  const p = lanePoint(event, clip.id);
  if (p) dispatch('showLaneTooltip', { x: event.clientX, y: event.clientY, property, f: p.f });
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
      const p = lanePoint(e, clipId);
      if (p) dispatch('moveKeyframe', { clipId, keyId, property, ...p });
    },
    () => {
      lastKeyDragEnd = performance.now();
    },
  );
}

/** Empties the property's keys after the user confirms, and closes the lane. */
export function clearLane(clipId: string, property: KeyframeProperty, question: string): void {
  if (window.confirm(question)) dispatch('clearKeyframes', { clipId, property });
}

// ---- copy --------------------------------------------------------------------------------------

/** The copied clips, kept for the page's lifetime. */
export const clipboardRef: { current: Clip[] } = { current: [] };

export function copyClips(): void {
  const s = state();
  if (s.selectedClipIds.length === 0) return;
  clipboardRef.current = clipsToCopy(s.clips, s.selectedClipIds);
  showNotify(`${clipboardRef.current.length}${COPIED_SUFFIX}`, 'success');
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

// ---- audio separation --------------------------------------------------------------------------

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
    dispatch('recoverAudio', { clipId: clip.id });
    return;
  }
  const projectPath = state().currentProjectPath;
  const audioName = separatedAudioName(clip.name);
  const source = projectPath ? mediaFilePath(projectPath, 'extracted_audios', audioName) : null;
  const destination = projectPath ? mediaFilePath(projectPath, 'videos', audioName) : null;
  if (!projectPath || source === null || destination === null) {
    audioExtractFailed(projectPath ? `Invalid file name: ${audioName}` : 'No project open');
    return;
  }
  try {
    const listed = await invoke('list_assets', { projectPath });
    if (listed.includes(audioName) || state().assets.some((a) => a.name === audioName)) {
      audioExtractFailed(`${audioName} already exists in the media folder`);
      return;
    }
    await invoke('copy_file', { source, destination });
  } catch (err) {
    audioExtractFailed(err);
    return;
  }
  dispatch('separateAudio', { clip, audioName });
  void loadAssets();
}

// ---- registry ----------------------------------------------------------------------------------------

let installed = false;

/** Registers the clip editing actions (once per page). */
export function installEditActions(): void {
  if (installed) return;
  installed = true;
  registerActions({
    splitAtPlayhead: { edit: (s) => splitAtPlayhead(s, { time: cursor() }) },
    splitAndSelect: { edit: (s, a) => splitAndSelect(s, { side: a.side, time: cursor() }) },
    copyClips: { run: () => copyClips() },
    pasteClips: { edit: (s) => pasteClips(s, { clipboard: clipboardRef.current, time: cursor() }) },
    deleteSelection: {
      edit: deleteSelection,
      after: (change, _args, before) => {
        for (const name of (change.result as string[] | undefined) ?? []) deleteAssetFile(before.currentProjectPath, name);
      },
    },
    removeClip: { edit: removeClip },
    removeEffect: { edit: removeEffect },
    moveTrackToTop: { edit: moveTrackToTop },
    moveTrackUp: { edit: moveTrackUp },
    toggleTrackFlag: { edit: toggleTrackFlag },
    startTrimDrag: { run: (a) => startTrimDrag(a.event, a.clipId, a.edge) },
    trimDrag: { edit: trimDrag },
    startFadeDrag: { run: (a) => startFadeDrag(a.event, a.clipId, a.side, a.assetType) },
    fadeDrag: { edit: fadeDrag },
    addKeyframeAt: { run: (a) => addKeyframeAt(a.event, a.clipId) },
    addKeyframe: { edit: addKeyframe },
    moveKeyframe: { edit: moveKeyframe },
    deleteKeyframe: { edit: deleteKeyframe },
    clearKeyframes: { edit: clearKeyframes },
    setKeyframeView: { edit: setKeyframeView },
    handleLaneHover: { run: (a) => handleLaneHover(a.event, a.clip) },
    showLaneTooltip: { edit: showLaneTooltip },
    hideLaneTooltip: { edit: hideLaneTooltip },
    updateClips: { edit: updateClips },
    setKeyframe: { edit: setKeyframe },
    openClipMenu: { edit: openClipMenu },
    closeClipMenu: { edit: closeClipMenu },
    toggleSeparateAudio: { run: (a) => toggleSeparateAudio(a.clip) },
    recoverAudio: { edit: recoverAudio },
    separateAudio: { edit: separateAudio },
  });
}
