// A window hook for the end-to-end tests and benchmarks, present only while
// the page is driven by automation: the playback and preview-sound state,
// the log of monitor draws, and a frame rendered off screen through the
// compositor (as an export renders it) with chosen pixels read back.
import { RGBAFormat, SRGBColorSpace, Scene, UnsignedByteType, WebGLRenderTarget, WebGLRenderer } from 'three';
import type { Group } from 'three';
import { getContext } from 'tone';
import { invoke } from '../bridge/core';
import { editorStore } from '../editor/store';
import { playbackClock } from '../playback/clock';
import { previewAudio } from '../playback/previewAudio';
import { getInterpolatedValueWithFades } from '../timeline/keyframes';
import type { Clip } from '../timeline/types';
import { releaseGroup } from './compositor';
import { drawFrame } from './drawFrame';
import { drawLog } from './monitorDraw';
import { createProjectCamera } from './previewScene';
import type { RenderContext } from './types';

export interface OffscreenFrameRequest {
  width: number;
  height: number;
  time: number;
  /** Visual clips, top layer first. */
  clips: Clip[];
  projectPath: string;
  /** Project pixels to read, [x, y] from the top-left corner. */
  points: [number, number][];
}

/** Renders one frame into a render target and answers the RGBA values at the points. */
async function renderOffscreen(req: OffscreenFrameRequest): Promise<number[][]> {
  const { width: W, height: H } = req;
  const canvas = document.createElement('canvas');
  const renderer = new WebGLRenderer({ canvas, antialias: false, alpha: false, preserveDrawingBuffer: true });
  renderer.setSize(W, H, false);
  renderer.outputColorSpace = SRGBColorSpace;
  const target = new WebGLRenderTarget(W, H, { format: RGBAFormat, type: UnsignedByteType, colorSpace: SRGBColorSpace });
  const scene = new Scene();
  const camera = createProjectCamera(W, H);
  const groups = new Map<string, Group>();
  try {
    const context: RenderContext = {
      time: req.time,
      projectConfig: { width: W, height: H },
      currentProjectPath: req.projectPath,
      sceneRef: { current: scene },
      rendererRef: { current: renderer },
      cameraRef: { current: camera },
      topClips: { current: req.clips },
      groupsRef: { current: groups },
      getInterpolatedValueWithFades: getInterpolatedValueWithFades as RenderContext['getInterpolatedValueWithFades'],
      invoke: (cmd, args) => invoke(cmd, args),
      settingsFolder: null,
      topAudios: [],
      isPlaying: false,
    };
    renderer.setRenderTarget(target);
    await drawFrame(context);
    renderer.render(scene, camera);
    const px = new Uint8Array(4);
    // The target's rows run bottom first.
    return req.points.map(([x, y]) => {
      renderer.readRenderTargetPixels(target, x, H - 1 - y, 1, 1, px);
      return Array.from(px);
    });
  } finally {
    renderer.setRenderTarget(null);
    for (const g of groups.values()) releaseGroup(g);
    target.dispose();
    renderer.dispose();
    renderer.forceContextLoss();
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
