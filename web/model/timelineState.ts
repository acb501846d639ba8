// The invariants of the timeline's clip and track lists, restored after
// changes, as pure functions. Nothing here mutates a clip or a list: undo
// snapshots and the auto-save hold references to earlier lists.

import { firstSelectedClip, isRecord, knowTypeByAssetName, trackKindOf } from './helpers';
import type { Clip, Track, TrackType } from './types';

/**
 * De-duplication of the clip list. Entries that are not records are dropped. Walking the clips in order, a clip that
 * shares its id, or both its track and its start, with a clip already kept
 * competes with it: the one with the greater id (plain string order) is
 * dropped; on equal ids the later one wins. A clip that replaces another
 * moves to the end. Returns `clips` itself when nothing was removed.
 */
export function dedupeClips(clips: Clip[]): Clip[] {
  if (clips.length < 2 && clips.every(isRecord)) return clips;
  const kept = new KeptClips();
  for (const clip of clips) {
    // An entry that is not a clip record (null, a number) is dropped.
    if (!isRecord(clip)) continue;
    const rival = kept.firstRival(clip);
    if (!rival) {
      kept.add(clip);
    } else if (clip.id <= rival.clip.id) {
      kept.remove(rival);
      kept.add(clip);
    }
  }
  const list = kept.list();
  return list.length === clips.length ? clips : list;
}

interface KeptEntry {
  clip: Clip;
  order: number;
  removed: boolean;
}

// The clips kept so far, in order, found by id and by track and start in
// constant time, so that de-duplicating a long list stays linear.
class KeptClips {
  private entries: KeptEntry[] = [];
  private byId = new Map<unknown, KeptEntry[]>();
  private byPlace = new Map<unknown, Map<unknown, KeptEntry[]>>();

  // The earliest kept clip sharing the id, or both the track and the start.
  firstRival(clip: Clip): KeptEntry | undefined {
    const a = firstLive(this.byId.get(clip.id));
    // Equality as the comparison "===" has it: NaN matches nothing.
    const b = Number.isNaN(clip.start) ? undefined : firstLive(this.byPlace.get(clip.trackId)?.get(clip.start));
    if (!a || !b) return a ?? b;
    return a.order < b.order ? a : b;
  }

  add(clip: Clip): void {
    const entry = { clip, order: this.entries.length, removed: false };
    this.entries.push(entry);
    push(this.byId, clip.id, entry);
    let starts = this.byPlace.get(clip.trackId);
    if (!starts) this.byPlace.set(clip.trackId, (starts = new Map()));
    push(starts, clip.start, entry);
  }

  remove(entry: KeptEntry): void {
    entry.removed = true;
  }

  list(): Clip[] {
    return this.entries.filter((e) => !e.removed).map((e) => e.clip);
  }
}

function push<K>(map: Map<K, KeptEntry[]>, key: K, entry: KeptEntry): void {
  const list = map.get(key);
  if (list) list.push(entry);
  else map.set(key, [entry]);
}

// The first entry of a list not removed, dropping removed ones at its head.
function firstLive(list: KeptEntry[] | undefined): KeptEntry | undefined {
  if (!list) return undefined;
  while (list.length && list[0].removed) list.shift();
  return list[0];
}

/** Track kind for a clip whose track is missing: its `type`, else by its name. */
function trackTypeFor(clip: Clip, clips: readonly Clip[]): TrackType {
  if (clip.type) return clip.type;
  const kind = knowTypeByAssetName(clip.name, true, clips);
  return trackKindOf(kind ?? 'video');
}

/**
 * The track list made to match the clip list: tracks that hold no clip are
 * removed (the others keep their order and ids), and a track {id, type} is
 * added, in ascending id order at the end, for every `trackId` that names no
 * track, its type taken from the first such clip's kind (never with a toast).
 * Entries of either list that are not records are left out. Returns `tracks`
 * itself when nothing changes.
 */
export function reconcileTracks(tracks: Track[], clips: readonly Clip[]): Track[] {
  // Entries that are not records hold no clip and make no track.
  const records = clips.filter(isRecord);
  const used = new Set<number>();
  for (const c of records) used.add(c.trackId);
  const kept = tracks.filter((t) => isRecord(t) && used.has(t.id));
  const existing = new Set(kept.map((t) => t.id));
  const missing: Track[] = [];
  for (const c of records) {
    if (existing.has(c.trackId)) continue;
    existing.add(c.trackId);
    missing.push({ id: c.trackId, type: trackTypeFor(c, records) });
  }
  if (missing.length === 0 && kept.length === tracks.length) return tracks;
  missing.sort((a, b) => a.id - b.id);
  return [...kept, ...missing];
}

/**
 * Text that changes exactly when the speed keys of the first selected clip
 * change (their JSON text). The store re-times that clip when this changes
 * while exactly one clip is selected.
 */
export function selectedSpeedKeysSignature(
  clips: readonly Clip[],
  selectedClipIds: readonly string[],
): string {
  return JSON.stringify(firstSelectedClip(clips, selectedClipIds)?.keyframes?.speed) ?? '';
}
