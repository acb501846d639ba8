// Arithmetic of the timeline footer: the time text, the zoom, the ruler, the
// rows and blocks that are drawn, the time cursor from the pointer, the rubber
// band, the footer's height and the thumbnails to fetch. Pure functions: the
// components only measure the pointer and the boxes and pass them in.

import { TIMELINE_ZOOM_MAX, TIMELINE_ZOOM_MIN } from './constants';
import { blockBox, boxesOverlap } from './geometry';
import type { Box, TimelineView } from './geometry';
import { clamp, timelineThumbKey } from './helpers';
import { integrateSpeed, speedPointsOf } from './keyframes';

import type { Clip, Point, ThumbPair, Track } from './types';

export const RULER_TICK_STEP = 5;
export const RULER_LAST_TICK = 745;
/** Label steps of the ruler, seconds, finest first (each a multiple of the tick step). */
const RULER_LABEL_STEPS: readonly number[] = Object.freeze([30, 60, 120, 300, 600]);
/** Room a ruler label needs before the next one, px (an 8-px "00:00.00" and its margin). */
const RULER_LABEL_MIN_SPACING = 64;
export const LANE_MIN_WIDTH = 10000;
/** The playhead sits this far right of the track headers' right edge, px. */
export const PLAYHEAD_OFFSET = 15;
const TIMELINE_HEIGHT_MIN = 150;
/** Width of a clip block's start and end thumbnails, px. */
export const THUMB_WIDTH = 64;
/** Zoom step of the Alt + wheel. */
const ZOOM_WHEEL_STEP = 20;

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

/**
 * Seconds as "mm:ss.hh", with "hh:" in front when there are hours. Every
 * part is floored (0.29 gives 00:00.28, from the binary fraction).
 */
export function formatTime(seconds: number): string {
  const s = Number.isFinite(seconds) ? seconds : 0;
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  const secs = Math.floor(s % 60);
  const hundredths = Math.floor((s % 1) * 100);
  const text = `${pad2(minutes)}:${pad2(secs)}.${pad2(hundredths)}`;
  return hours > 0 ? `${pad2(hours)}:${text}` : text;
}

/** The zoom after a step, limited to 1..200 px per second. */
export function changeZoom(zoom: number, step: number): number {
  return clamp(zoom + step, TIMELINE_ZOOM_MIN, TIMELINE_ZOOM_MAX);
}

/** Zoom step of an Alt + wheel turn: out when the wheel moves down, in when up. */
export function wheelZoomStep(deltaY: number): number {
  return deltaY > 0 ? -ZOOM_WHEEL_STEP : ZOOM_WHEEL_STEP;
}

export interface RulerTick {
  time: number;
  label: string | null;
}

/** The finest label step whose labels lie far enough apart at this zoom not to overlap. */
export function rulerLabelStep(zoom: number): number {
  const fits = RULER_LABEL_STEPS.find((step) => step * zoom >= RULER_LABEL_MIN_SPACING);
  return fits ?? RULER_LABEL_STEPS[RULER_LABEL_STEPS.length - 1];
}

/** Ticks every 5 s from 0 to 745 s; those at multiples of the zoom's label step carry their time. */
export function rulerTicks(zoom: number): RulerTick[] {
  const labelStep = rulerLabelStep(zoom);
  const ticks: RulerTick[] = [];
  for (let t = 0; t <= RULER_LAST_TICK; t += RULER_TICK_STEP) {
    ticks.push({ time: t, label: t % labelStep === 0 ? formatTime(t) : null });
  }
  return ticks;
}

/**
 * The ticks to draw for a time span: those inside it, and those just left of
 * it whose label (up to the label spacing wide) reaches into it.
 */
export function ticksInSpan(ticks: readonly RulerTick[], fromTime: number, toTime: number, zoom: number): RulerTick[] {
  const from = fromTime - RULER_LABEL_MIN_SPACING / zoom;
  return ticks.filter((t) => t.time >= from && t.time <= toTime);
}

/** Whether a clip gets a block: it has an asset of its name or a `type`. */
function isDrawn(c: Clip, assetNames: ReadonlySet<string>): boolean {
  return assetNames.has(c.name) || !!c.type;
}

/**
 * The drawn clips of each row in one pass over the list (row id → clips in
 * list order); every row has an entry.
 */
export function clipsByRowId(clips: readonly Clip[], rows: readonly Track[], assetNames: ReadonlySet<string>): Map<number, Clip[]> {
  const map = new Map<number, Clip[]>(rows.map((r) => [r.id, []]));
  for (const c of clips) {
    if (isDrawn(c, assetNames)) map.get(Number(c.trackId))?.push(c);
  }
  return map;
}

/**
 * The rows' clip lists of `next`, each replaced by the list `prev` held for
 * its row when that holds the very same clips in the same order: a row whose
 * clips did not change keeps its list, so it is not drawn again.
 */
export function keepUnchangedRows<K, T>(prev: ReadonlyMap<K, T[]> | null, next: Map<K, T[]>): Map<K, T[]> {
  if (!prev) return next;
  for (const [k, list] of next) {
    const old = prev.get(k);
    if (old && old !== list && old.length === list.length && old.every((c, i) => c === list[i])) next.set(k, old);
  }
  return next;
}

/** The time cursor is never placed before 0 (nor at a time that is not a number). */
export function clampCursorTime(t: number): number {
  return Number.isFinite(t) && t > 0 ? t : 0;
}

/**
 * Time under a ruler mousedown or a lane click: 0.05 s before the point
 * clicked (`left` is the ruler strip's or the lane's left edge).
 */
export function cursorFromClick(pointerX: number, left: number, zoom: number): number {
  return clampCursorTime((pointerX - left - zoom / 20) / zoom);
}

/** Time under the playhead knob while it is dragged. */
export function cursorFromKnob(
  pointerX: number,
  containerLeft: number,
  scrollLeft: number,
  trackHeaderWidth: number,
  zoom: number,
): number {
  return clampCursorTime(
    Math.max(0, pointerX - containerLeft + scrollLeft - (trackHeaderWidth + PLAYHEAD_OFFSET)) / zoom,
  );
}

/** The previous (−1) or next (+1) clip edge from `current`; null when there is none ahead. */
export function jumpToEdgeTarget(clips: readonly Clip[], current: number, direction: -1 | 1): number | null {
  const edges = new Set<number>();
  for (const c of clips) {
    edges.add(c.start);
    edges.add(c.start + c.duration);
  }
  edges.delete(current);
  let best: number | null = null;
  for (const e of edges) {
    if (direction < 0 ? e < current && (best === null || e > best) : e > current && (best === null || e < best)) {
      best = e;
    }
  }
  if (best === null) return direction < 0 ? 0 : null;
  return best;
}

export interface Rect {
  xMin: number;
  xMax: number;
  yMin: number;
  yMax: number;
}

/** The rectangle between two corners, from the smaller to the larger x and y. */
export function marqueeRect(a: Point, b: Point): Rect {
  return { xMin: Math.min(a.x, b.x), xMax: Math.max(a.x, b.x), yMin: Math.min(a.y, b.y), yMax: Math.max(a.y, b.y) };
}

/**
 * The clips inside a rubber band (a rectangle in the scroll container's box):
 * those whose block, as drawn on its row at this scroll and zoom, overlaps it.
 * Clips that are not drawn (no row, or neither an asset nor a `type`) are
 * never selected.
 */
export function marqueeSelection(
  clips: readonly Clip[],
  rows: readonly Track[],
  assetNames: ReadonlySet<string>,
  rect: Rect,
  view: TimelineView,
): string[] {
  const rowOf = new Map(rows.map((t, i) => [t.id, i]));
  const band: Box = { left: rect.xMin, right: rect.xMax, top: rect.yMin, bottom: rect.yMax };
  const ids: string[] = [];
  for (const c of clips) {
    const row = rowOf.get(Number(c.trackId));
    if (row === undefined || !isDrawn(c, assetNames)) continue;
    if (boxesOverlap(blockBox(c.start, c.duration, row, view), band)) ids.push(c.id);
  }
  return ids;
}

/** The footer height for a pointer at `pointerY` while its edge is dragged, or null to keep it. */
export function resizedTimelineHeight(windowHeight: number, pointerY: number): number | null {
  const h = windowHeight - pointerY;
  return h > TIMELINE_HEIGHT_MIN && h < 0.8 * windowHeight ? h : null;
}

/** One clip window whose thumbnails are to be made. */
export interface ThumbRequest {
  key: string;
  name: string;
  /** Source times of the first and last frame. */
  times: [number, number];
}

/**
 * The thumbnails to fetch, in clip order: one request per video clip whose
 * window has no entry yet and is not being fetched already (`pending`).
 * A key met twice in the list is asked for once.
 */
export function thumbRequests(
  clips: readonly Clip[],
  assetKinds: ReadonlyMap<string, string>,
  thumbs: Readonly<Record<string, ThumbPair>>,
  pending: ReadonlySet<string>,
): ThumbRequest[] {
  const seen = new Set<string>();
  const out: ThumbRequest[] = [];
  for (const c of clips) {
    if (assetKinds.get(c.name) !== 'video') continue;
    const key = timelineThumbKey(c);
    if (seen.has(key) || pending.has(key) || Object.prototype.hasOwnProperty.call(thumbs, key)) continue;
    seen.add(key);
    // The last frame is where the source played by the clip's end lies (through its speed).
    out.push({ key, name: c.name, times: [c.beginmoment, c.beginmoment + integrateSpeed(c.duration, speedPointsOf(c))] });
  }
  return out;
}

/** Fade shading of a block, px: the fades of audio assets are their audio fades. */
export function fadeWidths(clip: Clip, assetType: string | undefined, zoom: number): { fadeIn: number; fadeOut: number } {
  const audio = assetType === 'audio';
  const fin = (audio ? clip.fadeinAudio : clip.fadein) ?? 0;
  const fout = (audio ? clip.fadeoutAudio : clip.fadeout) ?? 0;
  return { fadeIn: Math.max(0, fin * zoom), fadeOut: Math.max(0, fout * zoom) };
}

/** Whether a clip's block shows the transition marker: some transition has type "in" or none. */
export function hasInTransition(clip: Clip): boolean {
  return (clip.transitions ?? []).some((t) => t.type === undefined || t.type === 'in');
}

/** Bars of a waveform canvas of 300 × 150 units: one per peak, centred vertically. */
export function waveformBars(peaks: readonly number[]): { x: number; y: number; w: number; h: number }[] {
  const n = peaks.length;
  if (n === 0) return [];
  const w = 300 / n;
  return peaks.map((p, i) => {
    const h = p * 150;
    return { x: i * w, y: (150 - h) / 2, w: w - 1, h };
  });
}
