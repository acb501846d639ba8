// What the library's tiles put into a drag, read by the timeline's drops.
import { DEFAULT_TRANSITION_DURATION, DRAG_KEYS } from './constants';
import { mediaDragEntries } from './drops';
import type {
  EffectCategory,
  EffectDragPayload,
  TextDragPayload,
  TransitionDragPayload,
} from './types';

export interface DragWrite {
  entries: [string, string][];
  effectAllowed?: DataTransfer['effectAllowed'];
  dropEffect?: DataTransfer['dropEffect'];
}

/** A media card: its name, from outside the timeline. */
export function mediaCardDrag(name: string): DragWrite {
  return { entries: mediaDragEntries(name) };
}

/** An installed font's tile. */
export function textTileDrag(font: string, path: string): DragWrite {
  const payload: TextDragPayload = { type: 'text', font, path, isTimelineClip: false };
  return {
    entries: [
      [DRAG_KEYS.json, JSON.stringify(payload)],
      [DRAG_KEYS.assetName, font],
      [DRAG_KEYS.fontPath, path],
      [DRAG_KEYS.isTimelineClip, 'false'],
      [DRAG_KEYS.clickOffset, '0'],
    ],
    effectAllowed: 'copy',
  };
}

/** An effect tile. */
export function effectTileDrag(effectId: string, category: EffectCategory): DragWrite {
  const payload: EffectDragPayload = { type: 'effect', effectId, category };
  return { entries: [[DRAG_KEYS.effect, JSON.stringify(payload)]], dropEffect: 'copy' };
}

/** A transition tile. */
export function transitionTileDrag(transitionId: string): DragWrite {
  const payload: TransitionDragPayload = { type: 'transition', transitionId, duration: DEFAULT_TRANSITION_DURATION };
  return { entries: [[DRAG_KEYS.transition, JSON.stringify(payload)]], dropEffect: 'link' };
}

/** Writes a drag's entries and effects into a drag event's data. */
export function writeDrag(dt: DataTransfer | null, drag: DragWrite): void {
  if (!dt) return;
  for (const [k, v] of drag.entries) dt.setData(k, v);
  if (drag.effectAllowed) dt.effectAllowed = drag.effectAllowed;
  if (drag.dropEffect) dt.dropEffect = drag.dropEffect;
}
