// A window hook for the end-to-end tests and benchmarks, present only while
// the page is driven by automation: the playback and preview-sound state,
// the log of monitor draws, and a frame rendered off screen through the
// compositor on the export's own surface, with chosen pixels read back.
import { Scene } from 'three';
import type { Group } from 'three';
import { sharedFrameSurface } from './frameSurface';
import { getContext } from 'tone';
import { editorStore } from '../editor/store';
import { playbackClock } from '../playback/clock';
import { previewAudio } from '../playback/previewAudio';
import type { Clip } from '../model/types';
import { releaseGroup } from './compositor';
import { drawFrame } from './drawFrame';
import { drawLog } from './monitorDraw';
import { createProjectCamera } from './previewScene';
import { renderContext } from './renderContext';

interface OffscreenFrameRequest {
  width: number;
  height: number;
  time: number;
  /** Visual clips, top layer first. */
  clips: Clip[];
  projectPath: string;
  /** Project pixels to read, [x, y] from the top-left corner. */
  points: [number, number][];
}

/** Renders one frame as an export renders it and answers the RGBA values at the points. */
async function renderOffscreen(req: OffscreenFrameRequest): Promise<number[][]> {
  const { width: W, height: H } = req;
  const surface = sharedFrameSurface();
  const scene = new Scene();
  const camera = createProjectCamera(W, H);
  const groups = new Map<string, Group>();
  try {
    surface.begin(W, H);
    const context = renderContext({
      time: req.time,
      projectConfig: { width: W, height: H },
      currentProjectPath: req.projectPath,
      sceneRef: { current: scene },
      rendererRef: { current: surface.renderer },
      cameraRef: { current: camera },
      topClips: { current: req.clips },
      groupsRef: { current: groups },
    });
    surface.target();
    await drawFrame(context);
    surface.render(scene, camera);
    const px = surface.read();
    // The rows run bottom first.
    return req.points.map(([x, y]) => {
      const at = ((H - 1 - y) * W + x) * 4;
      return Array.from(px.subarray(at, at + 4));
    });
  } finally {
    surface.end();
    for (const g of groups.values()) releaseGroup(g);
  }
}

function state() {
  const s = editorStore.getState();
  return {
    isPlaying: s.isPlaying,
    clock: playbackClock.now(),
    currentTime: s.currentTime,
    audioContext: getContext().state,
    audioTime: getContext().currentTime,
    players: Array.from(previewAudio.players.entries()).map(([id, v]) => ({
      id,
      loaded: v.loaded,
      started: v.started,
      rate: v.rate,
      start: previewAudio.starts.get(id) ?? null,
    })),
    draws: drawLog.length,
    lastDraw: drawLog[drawLog.length - 1] ?? null,
  };
}

declare global {
  interface Window {
    __reelmintPreview?: {
      state: typeof state;
      drawLog: typeof drawLog;
      renderOffscreen: typeof renderOffscreen;
      seek: (time: number) => void;
    };
  }
}

export function installPreviewTestHook(): void {
  if (typeof window === 'undefined' || !navigator.webdriver || window.__reelmintPreview) return;
  window.__reelmintPreview = { state, drawLog, renderOffscreen, seek: (time) => playbackClock.seek(time) };
}
