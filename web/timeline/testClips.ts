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
