// Arithmetic of the program monitor: pointer to project pixels, the layer
// under a right-click, the transform drag and the transform outline.
import type { Clip } from '../timeline/types';

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

/** Project pixel under a pointer over the canvas shown at `rect` (W × H project). */
export function clientToProject(pointer: Point, rect: Rect, W: number, H: number): Point {
  return {
    x: ((pointer.x - rect.left) * W) / rect.width,
    y: ((pointer.y - rect.top) * H) / rect.height,
  };
}

/** One candidate of the right-click: its centre offset and drawn size, project pixels. */
export interface HitCandidate {
  id: string;
  offset: Point;
  width: number;
  height: number;
}

/**
 * The first candidate (top layer first) whose drawn rectangle holds the
 * point. The rectangle is centred at the frame centre plus the offset.
 */
export function hitTest(point: Point, candidates: readonly HitCandidate[], W: number, H: number): string | null {
  for (const c of candidates) {
    const cx = W / 2 + c.offset.x;
    const cy = H / 2 + c.offset.y;
    if (Math.abs(point.x - cx) <= c.width / 2 && Math.abs(point.y - cy) <= c.height / 2) return c.id;
  }
  return null;
}

/** The position after a drag step: the pointer's movement added unscaled. */
export function draggedPosition(position: Point, last: Point, pointer: Point): Point {
  return { x: position.x + (pointer.x - last.x), y: position.y + (pointer.y - last.y) };
}

/** The transform outline in the frame box's own pixels. */
export function outlineRect(
  offset: Point,
  zoom: number,
  clip: Pick<Clip, 'dimensions'>,
  W: number,
  H: number,
): { x: number; y: number; width: number; height: number } {
  const z = zoom || 1;
  return {
    x: offset.x * z,
    y: offset.y * z,
    width: (clip.dimensions?.x || W) * z,
    height: (clip.dimensions?.y || H) * z,
  };
}

/** The frame box size for a panel: portrait fills the height; others the width up to 896 px. */
export function frameBoxSize(panel: { width: number; height: number }, W: number, H: number): { width: number; height: number } {
  if (H > W) return { width: (panel.height * W) / H, height: panel.height };
  const width = Math.min(panel.width, 896);
  return { width, height: (width * H) / W };
}
