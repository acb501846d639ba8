// The program monitor's scene, camera, renderer and group cache, held for
// the page's life and shared with the export renderer, which draws the same
// scene with a renderer of its own.
import { PerspectiveCamera, Scene, SRGBColorSpace, WebGLRenderer } from 'three';
import type { Group } from 'three';
import type { Clip } from '../model/types';
import { releaseGroup } from './compositor';
import type { DrawFrame } from './drawFrame';
import { CAMERA_FAR, CAMERA_FOV, CAMERA_NEAR, cameraPlacement } from '../model/pictureLayout';
import type { Holder } from './types';

export const sceneRef: Holder<Scene | null> = { current: null };
export const cameraRef: Holder<PerspectiveCamera | null> = { current: null };
export const rendererRef: Holder<WebGLRenderer | null> = { current: null };
export const groupsRef: Holder<Map<string, Group>> = { current: new Map() };
/** The visual clips under the playhead, top layer first. */
export const topClipsRef: Holder<Clip[]> = { current: [] };
/** The drawing routine once loaded; the monitor draws nothing before. */
export const drawFrameRef: Holder<DrawFrame | null> = { current: null };

/** Puts a camera where it sees a W × H frame edge to edge. */
function placeCamera(camera: PerspectiveCamera, W: number, H: number): void {
  const p = cameraPlacement(W, H);
  camera.aspect = p.aspect;
  camera.updateProjectionMatrix();
  camera.position.set(p.position.x, p.position.y, p.position.z);
  camera.lookAt(p.target.x, p.target.y, p.target.z);
  camera.updateMatrixWorld();
}

/** A new project-pixel camera for a W × H frame. */
export function createProjectCamera(W: number, H: number): PerspectiveCamera {
  const camera = new PerspectiveCamera(CAMERA_FOV, W / H, CAMERA_NEAR, CAMERA_FAR);
  placeCamera(camera, W, H);
  return camera;
}

function emptyGroupCache(): void {
  for (const group of groupsRef.current.values()) {
    group.removeFromParent();
    releaseGroup(group);
  }
  groupsRef.current.clear();
}

/** Creates the monitor's renderer on its canvas, with a new scene and camera. */
export function setupMonitorRenderer(canvas: HTMLCanvasElement, W: number, H: number): void {
  if (pendingRelease !== null) {
    clearTimeout(pendingRelease);
    pendingRelease = null;
  }
  const existing = rendererRef.current;
  if (existing) {
    if (existing.domElement === canvas) return;
    releaseNow();
  }
  // Without multisampling, as the export surface draws: the layers are quads, and
  // the monitor shows the very pixels an export writes.
  const renderer = new WebGLRenderer({ canvas, alpha: true, antialias: false, powerPreference: 'high-performance' });
  renderer.setSize(W, H, false);
  renderer.outputColorSpace = SRGBColorSpace;
  rendererRef.current = renderer;
  emptyGroupCache();
  sceneRef.current = new Scene();
  cameraRef.current = createProjectCamera(W, H);
  console.log('🚀 Three.js Engine Inicializado com Sucesso');
}

/** Follows a change of the project size. */
export function resizeMonitor(W: number, H: number): void {
  const renderer = rendererRef.current;
  const camera = cameraRef.current;
  if (!renderer || !camera) return;
  renderer.setSize(W, H, false);
  placeCamera(camera, W, H);
  console.log('🔧 Three.js redimensionado para ' + W + '×' + H);
}

let pendingRelease: ReturnType<typeof setTimeout> | null = null;

function releaseNow(): void {
  const renderer = rendererRef.current;
  if (!renderer) return;
  rendererRef.current = null;
  emptyGroupCache();
  // The drawing buffers go with the smallest size at once; a lost context's
  // buffers would otherwise stay until the canvas is collected.
  renderer.setSize(1, 1, false);
  renderer.dispose();
  renderer.forceContextLoss();
}

/**
 * Releases the monitor's renderer when its canvas goes. The context is given
 * back to the engine (a page may hold only a few), and the scene's objects
 * are released with it. The release waits for the current task to end, so a
 * canvas that is unmounted and mounted again at once keeps its renderer.
 */
export function releaseMonitorRenderer(): void {
  if (!rendererRef.current || pendingRelease !== null) return;
  pendingRelease = setTimeout(() => {
    pendingRelease = null;
    releaseNow();
  }, 0);
}
