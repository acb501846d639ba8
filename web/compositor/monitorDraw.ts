// When and what the program monitor draws: the clips seen and heard at the
// playhead, a draw on every start and stop of playback, on every seek while
// paused and at most every 100 ms while the playhead or the clips change.
// At most one draw runs at a time; a draw asked for meanwhile is remembered
// and only the newest is made, so the picture never steps back and frame
// grabs never queue up. A change drawn already (by the seek that made it)
// is not drawn again.
// The timeline is painted first: a draw caused by an edit starts after the
// frame that shows the edit, and the pictures of such a draw are decoded and
// rendered only once the changes made so far are on screen. A seek while
// paused is drawn as soon as its pictures arrive: the picture is what was
// asked for. While an export runs the monitor does not draw.
import { editorStore, setSession } from '../editor/store';
import type { EditorState } from '../editor/store';
import { playbackClock } from '../playback/clock';
import { previewAudio } from '../playback/previewAudio';
import { audioIdsKey, computeTopAudios, computeTopClips } from '../model/topClips';
import { storedSettingsFolder } from '../editor/settingsFolder';
import type { Clip } from '../model/types';
import { loadDrawFrame } from './drawFrame';
import { fetchLayerFrames, newPictureCache } from './frameSources';
import { LatestOnly, PaintGate, nextPaint } from './latestOnly';
import { decodePicture } from './picture';
import { renderContext } from './renderContext';
import { bufferResizedRef, cameraRef, drawFrameRef, groupsRef, rendererRef, sceneRef, topClipsRef } from './previewScene';
import type { LayerFrame, RenderContext } from './types';

/** Shortest gap between two draws caused by a change of the time or the clips, ms. */
const DRAW_INTERVAL_MS = 100;

interface DrawRequest {
  time?: number;
  audios?: Clip[] | null;
  /** A seek while paused: its pictures do not wait for the timeline's frame. */
  seek?: boolean;
}

/** One finished monitor draw: the instant drawn, the clock when it showed, when it began and ended. */
export interface DrawRecord {
  time: number;
  clockAt: number;
  startedAt: number;
  at: number;
}

const DRAW_LOG_SIZE = 600;
export const drawLog: DrawRecord[] = [];

let exportDrawing = false;

/** Changes of the timeline wait here until they are painted; the monitor's heavy work comes after. */
const paintGate = new PaintGate();

/** Longest wait of a draw's pictures for the timeline's frame, ms. */
const PAINT_WAIT_MS = 100;

/**
 * The last pictures the monitor showed: a draw of the same instant after an
 * edit reuses them instead of grabbing and decoding them again. Emptied when
 * the monitor stops.
 */
const monitorPictures = newPictureCache();

/** Whether the draw running now lets the timeline's frame go first (every draw but a seek's). */
let paintFirst = true;

/**
 * The monitor's layer pictures: asked for at once, decoded and handed to the
 * compositor (which uploads them in the render that follows) once the
 * timeline's latest changes are on screen, or after 100 ms without a frame;
 * a seek's as soon as they arrive.
 */
async function fetchAfterPaint(time: number, context: RenderContext): Promise<LayerFrame[]> {
  if (!paintFirst) return fetchLayerFrames(time, context, decodePicture, monitorPictures);
  const decode = async (url: string) => {
    await paintGate.passed(3, PAINT_WAIT_MS);
    return decodePicture(url);
  };
  const frames = await fetchLayerFrames(time, context, decode, monitorPictures);
  await paintGate.passed(3, PAINT_WAIT_MS);
  return frames;
}

// What the last draw showed: a draw of the same state is not made again.
let drawnKey: readonly unknown[] | null = null;

function sameKey(a: readonly unknown[] | null, b: readonly unknown[]): boolean {
  return a !== null && a.length === b.length && a.every((v, i) => v === b[i]);
}

/** The context of a monitor draw at `time` with the audible clips `audios`. */
function monitorContext(s: EditorState, time: number, audios: Clip[] | null): RenderContext {
  return renderContext({
    time,
    projectConfig: s.projectConfig,
    currentProjectPath: s.currentProjectPath,
    sceneRef,
    rendererRef,
    cameraRef,
    topClips: topClipsRef,
    groupsRef,
    settingsFolder: storedSettingsFolder(),
    topAudios: audios,
    isPlaying: s.isPlaying,
  });
}

const runner = new LatestOnly<DrawRequest>(async (req) => {
  const draw = drawFrameRef.current;
  if (exportDrawing || !draw) return;
  const s = editorStore.getState();
  const time = req.time ?? s.currentTime;
  const audios = req.audios !== undefined ? req.audios : (s.topAudios as Clip[] | null);
  const key = [time, audios, s.clips, s.tracks, s.isPlaying, s.projectConfig, s.currentProjectPath];
  if (sameKey(drawnKey, key)) return;
  drawnKey = key;
  paintFirst = req.seek !== true;
  const startedAt = performance.now();
  await draw(monitorContext(s, time, audios));
  drawLog.push({ time, clockAt: playbackClock.now(), startedAt, at: performance.now() });
  if (drawLog.length > DRAW_LOG_SIZE) drawLog.splice(0, drawLog.length - DRAW_LOG_SIZE);
});

function requestDraw(req: DrawRequest): Promise<void> {
  if (exportDrawing || !drawFrameRef.current) return Promise.resolve();
  return runner.request(req);
}

/** Asks for a draw even when the state is the one shown. */
function redraw(req: DrawRequest): Promise<void> {
  drawnKey = null;
  return requestDraw(req);
}

/**
 * Draws the monitor at `time` (else at `currentTime`) with the given audible
 * clips (else `topAudios`), even when that is what it shows. Resolves when
 * that draw, or a newer one that took its place, has ended. Does nothing
 * before the drawing routine is loaded or while an export runs.
 */
export function renderPreview(time?: number, audios?: Clip[] | null): Promise<void> {
  return redraw({ time, audios });
}

/** Recomputes the visual clips under `t`, top layer first. */
export function updateTopClips(t: number): void {
  const s = editorStore.getState();
  topClipsRef.current = computeTopClips(s.clips, s.tracks, t);
}

/** Brings the visual and the audible clips to the playhead. */
function updateLists(): void {
  updateTopClips(editorStore.getState().currentTime);
  updateTopAudios();
}

/** Same clips, same order (the very same records). */
function sameClips(a: readonly Clip[] | null, b: readonly Clip[] | null): boolean {
  return a === b || (b !== null && sameKey(a, b));
}

/** Recomputes the audible clips at `currentTime`; keeps the stored list when nothing in it changed. */
export function updateTopAudios(): void {
  const s = editorStore.getState();
  const current = s.topAudios as Clip[] | null;
  const next = computeTopAudios(s.clips, s.tracks, s.currentTime);
  if (sameClips(current, next)) return;
  if (next && audioIdsKey(next) !== audioIdsKey(current)) console.log('winner is ', next);
  setSession({ topAudios: next });
}

/**
 * Draws the scene as last composed again, into a drawing buffer that took a
 * new size (which emptied it): its pictures are in the scene already. Not
 * while an export holds the scene.
 */
function drawAgain(): void {
  const renderer = rendererRef.current;
  const scene = sceneRef.current;
  const camera = cameraRef.current;
  if (exportDrawing || !renderer || !scene || !camera) return;
  renderer.render(scene, camera);
}

// ---- export ---------------------------------------------------------------------

/** Whether an export holds the scene. */
export function isExportDrawing(): boolean {
  return exportDrawing;
}

/**
 * An export takes the shared scene: playback pauses, the monitor stops
 * drawing, and this resolves once a monitor draw still running has ended.
 * The export holds the scene from its first frame until it has stopped
 * drawing (`endExportDrawing`), whatever the overlay shows meanwhile.
 */
export async function beginExportDrawing(): Promise<void> {
  exportDrawing = true;
  playbackClock.pause();
  runner.dropPending();
  await runner.idle();
}

/** The export gives the scene back; the monitor draws the playhead again. */
export function endExportDrawing(): void {
  if (!exportDrawing) return;
  exportDrawing = false;
  void renderPreview();
}

// ---- the rules, wired to the store and the clock --------------------------------

/**
 * Starts the monitor's drawing rules; answers the function that stops them.
 * Loads the drawing routine first (the first draw follows).
 */
export function startMonitorDrawing(): () => void {
  let lastRuleDraw = 0;
  let trailing: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  bufferResizedRef.current = drawAgain;

  // The time or the clips changed: recompute the lists and draw, at most
  // every 100 ms, after the frame that shows the change (nothing of it runs
  // before that frame); a change inside that window is drawn at its end.
  const onContentChange = () => {
    const now = performance.now();
    const wait = lastRuleDraw + DRAW_INTERVAL_MS - now;
    if (wait <= 0) {
      lastRuleDraw = now;
      void paintGate.passed().then(() => {
        if (stopped) return;
        updateLists();
        void requestDraw({});
      });
    } else if (trailing === null) {
      trailing = setTimeout(() => {
        trailing = null;
        if (!stopped) onContentChange();
      }, wait);
    }
  };

  const unsubscribeStore = editorStore.subscribe((s, prev) => {
    if (s.isPlaying !== prev.isPlaying) {
      // Pausing silences at once, without waiting for a draw still running.
      if (!s.isPlaying) previewAudio.silence();
      updateLists();
      void renderPreview();
    }
    const edited = s.clips !== prev.clips || s.tracks !== prev.tracks;
    const moved = s.currentTime !== prev.currentTime;
    // The timeline shows an edit, or a playhead moved by hand, in its next frame.
    if (edited || (moved && !s.isPlaying)) paintGate.changed();
    if (edited || moved) onContentChange();
  });

  // A seek while paused draws that instant at once, without waiting for the
  // timeline's frame.
  const unsubscribeClock = playbackClock.subscribe((time, cause) => {
    if (cause !== 'seek' || playbackClock.isPlaying()) return;
    updateLists();
    void redraw({ time, seek: true });
  });

  // The editor is shown first: the drawing routine (and the sound objects
  // it sets up) is loaded after the first frame.
  void nextPaint()
    .then(() => loadDrawFrame({ fetchFrames: fetchAfterPaint }))
    .then((draw) => {
      if (stopped) return;
      drawFrameRef.current = draw;
      updateLists();
      void renderPreview();
      onContentChange();
    });

  return () => {
    stopped = true;
    bufferResizedRef.current = null;
    if (trailing !== null) clearTimeout(trailing);
    unsubscribeStore();
    unsubscribeClock();
    // Nothing of the project closed stays: its pictures, its players and
    // decoded sounds, the state last drawn.
    monitorPictures.clear();
    previewAudio.reset();
    drawnKey = null;
    topClipsRef.current = [];
  };
}
