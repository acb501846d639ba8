// Clip records for tests: one video clip of 10 s at 0 on track 0, and
// factories whose defaults a test file sets once.
import type { Clip } from './types';

export function makeClip(over: Partial<Clip> = {}): Clip {
  return {
    id: 'c',
    name: 'a.mp4',
    type: 'video',
    start: 0,
    duration: 10,
    originalduration: 10,
    maxduration: 10,
    beginmoment: 0,
    color: 'bg-blue-600',
    trackId: 0,
    ...over,
  };
}

/** A clip maker with other defaults for one test file. */
export function clipFactory(defaults: Partial<Clip>): (over?: Partial<Clip>) => Clip {
  return (over = {}) => makeClip({ ...defaults, ...over });
}

/** A 2-s clip with the given id, track and start (the invariant tables' record). */
export function placedClip(id: string, trackId: number, start: number, over: Partial<Clip> = {}): Clip {
  return makeClip({ id, trackId, start, duration: 2, originalduration: 2, ...over });
}

/** A clip record with the id the preview's and sound's tests share. */
export const clip = clipFactory({ id: 'c1' });

/** A speed key list for `keyframes.speed`. */
export function speedKeys(...pairs: [number, number][]) {
  return pairs.map(([time, value], i) => ({ id: `s${i}`, time, value }));
}
