// Clip records for the preview's tests.
import { clipFactory } from '../timeline/testClips';

export const clip = clipFactory({ id: 'c1' });

/** A speed key list for `keyframes.speed`. */
export function speedKeys(...pairs: [number, number][]) {
  return pairs.map(([time, value], i) => ({ id: `s${i}`, time, value }));
}
