// Arithmetic of the program monitor: pointer to project pixels, the layer
// under a right-click, the transform drag and the transform outline.
import { clamp } from './helpers';
import type { Clip } from './types';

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

/** The monitor panel's spacing and its transport row, pixels. */
const MONITOR_PADDING = 32;
const TRANSPORT_GAP = 24;
/** The three buttons side by side (back, play, forward), without the space between them. */
export const TRANSPORT_BUTTONS_WIDTH = 24 + 56 + 24;
const TRANSPORT_SPACING = 32;
const TRANSPORT_WIDTH = TRANSPORT_BUTTONS_WIDTH + 2 * TRANSPORT_SPACING;
export const TRANSPORT_HEIGHT = 56;
const FRAME_MAX_WIDTH = 896;

export interface MonitorFit {
  /** Padding of the panel, horizontal and vertical. */
  padX: number;
  padY: number;
  /** Space between the frame box and the transport row. */
  gap: number;
  /** Space between two transport buttons: less in a panel too narrow for the full row. */
  spacing: number;
  /** The frame box, in the project's proportions. */
  box: { width: number; height: number };
}

/**
 * How the program monitor fills a panel: the transport row always fits (the
 * padding gives way first, then the space between the buttons, so that all
 * three stay whole in a panel as narrow as the buttons themselves), and the
 * frame box keeps the project's aspect ratio inside the space left above
 * it. A portrait project is as high as that space allows; any other as
 * wide, up to 896 pixels.
 */
export function monitorFit(panel: { width: number; height: number }, W: number, H: number): MonitorFit {
  const padX = clamp((panel.width - TRANSPORT_WIDTH) / 2, 0, MONITOR_PADDING);
  const padY = clamp((panel.height - TRANSPORT_HEIGHT) / 2, 0, MONITOR_PADDING);
  const spacing = clamp((panel.width - TRANSPORT_BUTTONS_WIDTH) / 2, 0, TRANSPORT_SPACING);
  const roomW = Math.max(0, panel.width - 2 * padX);
  const roomH = Math.max(0, panel.height - 2 * padY - TRANSPORT_HEIGHT - TRANSPORT_GAP);
  const width = H > W ? Math.min(roomW, (roomH * W) / H) : Math.min(roomW, FRAME_MAX_WIDTH, (roomH * W) / H);
  if (width <= 0) return { padX, padY, gap: 0, spacing, box: { width: 0, height: 0 } };
  return { padX, padY, gap: TRANSPORT_GAP, spacing, box: { width, height: (width * H) / W } };
}
