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

/** Makes the renderer of the monitor's canvas. */
export type MakeRenderer = (canvas: HTMLCanvasElement) => WebGLRenderer;

const newMonitorRenderer: MakeRenderer = (canvas) => {
  const renderer = new WebGLRenderer({ canvas, alpha: true, antialias: true, powerPreference: 'high-performance' });
  renderer.outputColorSpace = SRGBColorSpace;
  return renderer;
};

// The monitor's canvas and its renderer, made when a monitor is first shown
// and kept for the page's life: each monitor shown takes the canvas in. The
// web engine keeps only a few WebGL contexts per page and frees a dropped
// one only some time later: one renderer for the page spares a new context
// (and its drawing buffers) per opened project.
let surface: { canvas: HTMLCanvasElement; renderer: WebGLRenderer } | null = null;

/**
 * Puts the monitor's canvas (made on first use) into `host`, sized W × H
 * and blank, with a new scene and camera. Answers the canvas.
 */
export function showMonitor(host: HTMLElement, W: number, H: number, make: MakeRenderer = newMonitorRenderer): HTMLCanvasElement {
  if (!surface) {
    const canvas = document.createElement('canvas');
    surface = { canvas, renderer: make(canvas) };
  }
  const { canvas, renderer } = surface;
  host.appendChild(canvas);
  renderer.setSize(W, H, false);
  rendererRef.current = renderer;
  emptyGroupCache();
  sceneRef.current = new Scene();
  cameraRef.current = createProjectCamera(W, H);
  console.log('🚀 Three.js Engine Inicializado com Sucesso');
  return canvas;
}

/**
 * Takes the monitor's canvas out of `host` (when it is there): the scene's
 * objects are released, the drawing buffers shrink to the smallest size
 * (which also blanks the picture) and nothing is drawn until it is shown
 * again.
 */
export function hideMonitor(host: HTMLElement): void {
  if (!surface || surface.canvas.parentNode !== host) return;
  rendererRef.current = null;
  emptyGroupCache();
  surface.renderer.setSize(1, 1, false);
  surface.canvas.remove();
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
