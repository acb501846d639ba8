// Clip records for the preview's tests.
import type { Clip } from '../timeline/types';

export function clip(over: Partial<Clip> = {}): Clip {
  return {
    id: 'c1',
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

/** A speed key list for `keyframes.speed`. */
export function speedKeys(...pairs: [number, number][]) {
  return pairs.map(([time, value], i) => ({ id: `s${i}`, time, value }));
}
