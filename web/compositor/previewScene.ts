// The program monitor's scene, camera, renderer and group cache, held for
// the page's life and shared with the export renderer, which draws the same
// scene with a renderer of its own. The monitor draws the project's frame
// into a drawing buffer of the size it is shown at (device pixels, never
// above the project's size); an export draws it at the project's size.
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
/** Called after the monitor's drawing buffer took a new size (which empties it). */
export const bufferResizedRef: Holder<(() => void) | null> = { current: null };

interface Size {
  width: number;
  height: number;
}

/**
 * The monitor's drawing buffer for a W × H project shown `shown` CSS pixels
 * large at `pixelRatio` device pixels per CSS pixel: the project's frame
 * scaled to cover the shown box in device pixels, never larger than the
 * project's own size. A monitor not shown keeps the project's size.
 */
export function monitorBufferSize(shown: Size, pixelRatio: number, W: number, H: number): Size {
  const scale = Math.min(1, Math.max((shown.width * pixelRatio) / W, (shown.height * pixelRatio) / H));
  if (!(scale > 0)) return { width: W, height: H };
  return { width: Math.max(1, Math.round(W * scale)), height: Math.max(1, Math.round(H * scale)) };
}

/** The project's size the monitor draws (its camera's frame). */
const project: Size = { width: 1, height: 1 };
let watcher: ResizeObserver | null = null;

/** Brings the drawing buffer to the size the canvas is shown at; tells `bufferResizedRef` when it changed. */
function fitBuffer(): void {
  const renderer = rendererRef.current;
  if (!renderer) return;
  const canvas = renderer.domElement;
  const ratio = typeof devicePixelRatio === 'number' && devicePixelRatio > 0 ? devicePixelRatio : 1;
  const shown = { width: canvas.clientWidth, height: canvas.clientHeight };
  const size = monitorBufferSize(shown, ratio, project.width, project.height);
  if (canvas.width === size.width && canvas.height === size.height) return;
  renderer.setSize(size.width, size.height, false);
  bufferResizedRef.current?.();
}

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
  renderer.outputColorSpace = SRGBColorSpace;
  rendererRef.current = renderer;
  emptyGroupCache();
  sceneRef.current = new Scene();
  cameraRef.current = createProjectCamera(W, H);
  Object.assign(project, { width: W, height: H });
  fitBuffer();
  if (typeof ResizeObserver === 'function') {
    watcher = new ResizeObserver(fitBuffer);
    watcher.observe(canvas);
  }
  console.log('🚀 Three.js Engine Inicializado com Sucesso');
}

/** Follows a change of the project size. */
export function resizeMonitor(W: number, H: number): void {
  const renderer = rendererRef.current;
  const camera = cameraRef.current;
  if (!renderer || !camera) return;
  Object.assign(project, { width: W, height: H });
  placeCamera(camera, W, H);
  fitBuffer();
  console.log('🔧 Three.js redimensionado para ' + W + '×' + H);
}

let pendingRelease: ReturnType<typeof setTimeout> | null = null;

function releaseNow(): void {
  const renderer = rendererRef.current;
  if (!renderer) return;
  rendererRef.current = null;
  watcher?.disconnect();
  watcher = null;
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
