// Where things lie in the timeline's scroll container: the one mapping
// between time and x, and between rows and y, used to draw the ruler, the
// lanes and the blocks, and to read every drop and the rubber band.
//
// Coordinates called "box" are pixels from the scroll container's top-left
// border corner (what a pointer position minus the container's client rect
// gives); the drawn content starts at the container's padding and moves with
// its scroll offsets.

/** Finds the timeline's scroll container from an element inside it. */
export const TIMELINE_SCROLL_SELECTOR = '[data-testid="timeline-scroll"]';
/** Inner margin of the scroll container, px. */
export const CONTAINER_PADDING = 8;
/** Width of a track header, px; the ruler's blank block is as wide. */
export const TRACK_HEADER_WIDTH = 192;
/** Gap between a track header (or the ruler's blank block) and its lane (or the ruler), px. */
export const HEADER_GAP = 8;
/** Where time 0 lies, px right of the content's left edge. */
export const LANES_LEFT = TRACK_HEADER_WIDTH + HEADER_GAP;
export const RULER_HEIGHT = 32;
/** Vertical gap between the ruler and the rows, and between rows, px. */
export const ROW_GAP = 6;
export const LANE_HEIGHT = 64;
/** Gap between a block and its lane's top and bottom, px. */
export const BLOCK_INSET = 6;
/** Top of the first lane, px below the content's top edge. */
const FIRST_LANE_TOP = RULER_HEIGHT + ROW_GAP;
const ROW_PITCH = LANE_HEIGHT + ROW_GAP;

/** How the scroll container is scrolled and zoomed (px per second). */
export interface TimelineView {
  scrollLeft: number;
  scrollTop: number;
  zoom: number;
}

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** Seconds under a box x (not clamped: left of the lanes it is negative). */
export function timeAtX(x: number, view: TimelineView): number {
  return (x + view.scrollLeft - CONTAINER_PADDING - LANES_LEFT) / view.zoom;
}

/** Box x of a time. */
export function xOfTime(t: number, view: TimelineView): number {
  return CONTAINER_PADDING + LANES_LEFT + t * view.zoom - view.scrollLeft;
}

/** Box y of the top of the lane of row `row` (0 = first row). */
export function laneTopY(row: number, view: TimelineView): number {
  return CONTAINER_PADDING + FIRST_LANE_TOP + row * ROW_PITCH - view.scrollTop;
}

/**
 * The row under a box y: −1 above the first lane (the ruler), `rowCount` or
 * more below the last one. Each row owns its lane and half of the gap on
 * either side, so every y belongs to exactly one place.
 */
export function rowAtY(y: number, view: TimelineView, rowCount: number): number {
  const fromFirst = y - laneTopY(0, view) + ROW_GAP / 2;
  if (fromFirst < 0) return -1;
  return Math.min(Math.floor(fromFirst / ROW_PITCH), rowCount);
}

/** Whether a box y lies below the last of `rowCount` lanes. */
export function isBelowLanes(y: number, view: TimelineView, rowCount: number): boolean {
  return rowAtY(y, view, rowCount) >= rowCount;
}

/** Box of a clip's block on row `row`, as it is drawn. */
export function blockBox(start: number, duration: number, row: number, view: TimelineView): Box {
  const left = xOfTime(start, view);
  const top = laneTopY(row, view) + BLOCK_INSET;
  return { left, right: left + duration * view.zoom, top, bottom: top + LANE_HEIGHT - 2 * BLOCK_INSET };
}

/** Where a clip's block is drawn: its start, its row and the zoom. */
export interface BlockPlace {
  start: number;
  row: number;
  zoom: number;
}

/**
 * How far a block drawn at `prev` lies from `next`, px (previous less new),
 * for a glide from there; null when there is nothing to glide: no previous
 * place, another zoom (a zoom places every block at once) or the same place.
 */
export function glideOffset(prev: BlockPlace | undefined, next: BlockPlace): { dx: number; dy: number } | null {
  if (!prev || prev.zoom !== next.zoom) return null;
  const content = { scrollLeft: 0, scrollTop: 0, zoom: next.zoom };
  const from = blockBox(prev.start, 0, prev.row, content);
  const to = blockBox(next.start, 0, next.row, content);
  const dx = from.left - to.left;
  const dy = from.top - to.top;
  return dx === 0 && dy === 0 ? null : { dx, dy };
}

/** Whether two boxes overlap (touching edges do not). */
export function boxesOverlap(a: Box, b: Box): boolean {
  return a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom;
}

/** What the container shows: its scroll offsets and the size of its box. */
export interface Viewport extends TimelineView {
  width: number;
  height: number;
}

/** The part of the timeline whose blocks are drawn: a time span and a range of rows. */
export interface DrawnWindow {
  fromTime: number;
  toTime: number;
  fromRow: number;
  toRow: number;
}

/** The drawn part of the content in box pixels (unscrolled): it does not move with the zoom. */
export interface DrawnBox {
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

/**
 * The part of the content to draw for a viewport: what it shows, widened by
 * a quarter of the box on either side and aligned to quarters, so that small
 * scrolls keep the same part and draw nothing anew.
 */
export function drawnBox(v: Omit<Viewport, 'zoom'>): DrawnBox {
  const xStep = Math.max(1, Math.ceil(v.width / 4));
  const yStep = Math.max(1, Math.ceil(v.height / 4));
  const x0 = Math.floor(v.scrollLeft / xStep) * xStep - xStep;
  const y0 = Math.floor(v.scrollTop / yStep) * yStep - yStep;
  return { x0, x1: x0 + 6 * xStep, y0, y1: y0 + 6 * yStep };
}

/** The part of the content a viewport shows, without margins. */
export function viewBox(v: Omit<Viewport, 'zoom'>): DrawnBox {
  return { x0: v.scrollLeft, x1: v.scrollLeft + v.width, y0: v.scrollTop, y1: v.scrollTop + v.height };
}

/** The times and rows a drawn box covers at a zoom. */
export function windowOfBox(b: DrawnBox, zoom: number): DrawnWindow {
  const view = { scrollLeft: 0, scrollTop: 0, zoom };
  return {
    fromTime: timeAtX(b.x0, view),
    toTime: timeAtX(b.x1, view),
    fromRow: Math.max(0, rowAtY(b.y0, view, Number.MAX_SAFE_INTEGER)),
    toRow: rowAtY(b.y1, view, Number.MAX_SAFE_INTEGER),
  };
}

/** Whether a clip of that span on that row lies in the drawn window. */
export function inDrawnWindow(w: DrawnWindow, start: number, duration: number, row: number): boolean {
  return row >= w.fromRow && row <= w.toRow && start <= w.toTime && start + duration >= w.fromTime;
}

/**
 * Width of the lanes and the ruler, px, for content that needs `needed` px,
 * when they are `shown` px wide now (null at first). A width change lays out
 * and paints every lane again, so the shown width stays while it holds the
 * content and is less than four times what it needs; a width that grows at
 * least doubles, so that zoom steps in either direction seldom change it.
 */
export function keptLaneWidth(needed: number, shown: number | null): number {
  if (shown === null) return needed;
  if (needed > shown) return Math.max(needed, 2 * shown);
  return needed * 4 > shown ? shown : needed;
}
