// Which clips are seen and heard at an instant of the timeline.

import { getVisibleTracks, knowTypeByAssetName } from './helpers';
import type { Clip, Track } from './types';

/** Whether t lies in the clip, both ends included. */
function under(clip: Clip, t: number): boolean {
  return clip.start <= t && t <= clip.start + clip.duration;
}

/**
 * The visual clips under t (end included), top layer first: ordered by the
 * position of their track among the visible tracks (a clip whose track is
 * not listed comes first). A text clip is always visual, whatever its text.
 */
export function computeTopClips(clips: readonly Clip[], tracks: readonly Track[], t: number): Clip[] {
  const seen = clips.filter(
    (c) => under(c, t) && (c.type === 'text' || knowTypeByAssetName(c.name, true, clips) !== 'audio'),
  );
  if (seen.length === 0) return [];
  const order = new Map<number, number>();
  getVisibleTracks(tracks, clips).forEach((track, i) => order.set(track.id, i));
  const rank = (c: Clip) => order.get(c.trackId) ?? -1;
  return seen
    .map((clip, i) => ({ clip, i }))
    .sort((a, b) => rank(a.clip) - rank(b.clip) || a.i - b.i)
    .map((e) => e.clip);
}

/**
 * The audible clips under t (end included), in timeline order, or null when
 * there are none: neither image nor text (by name, and never a text clip),
 * not muted, and not on a muted track (a missing track counts as unmuted).
 */
export function computeTopAudios(clips: readonly Clip[], tracks: readonly Track[], t: number): Clip[] | null {
  const muted = new Set(tracks.filter((tr) => tr.mute).map((tr) => tr.id));
  const heard = clips.filter((c) => {
    if (!under(c, t) || c.type === 'text' || c.mute || muted.has(c.trackId)) return false;
    const kind = knowTypeByAssetName(c.name, false, clips);
    return kind !== 'image' && kind !== 'text';
  });
  return heard.length > 0 ? heard : null;
}

/** The ids of an audible list joined with "," ("" for none). */
export function audioIdsKey(list: readonly Clip[] | null | undefined): string {
  return (list ?? []).map((c) => c.id).join(',');
}
