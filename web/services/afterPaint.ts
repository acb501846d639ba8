// Work that must not hold up the frame being prepared.
import { nextPaint } from '../compositor/latestOnly';

type Timers = Pick<typeof globalThis, 'setTimeout' | 'clearTimeout'>;

/**
 * Runs `fn` once the page has drawn its next frame (or after `latest` ms
 * when no frame comes, as in a hidden window); gives the function that
 * cancels it. The `latest` ms are counted from the end of the task that
 * asks, not from the call: a long render started in that task (opening a
 * big project) would otherwise use them up, and the work would run before
 * the frame it is meant to follow.
 */
export function afterNextPaint(
  fn: () => void,
  latest = 250,
  painted: Promise<void> = nextPaint(),
  timers: Timers = globalThis,
): () => void {
  let done = false;
  let fallback: ReturnType<typeof setTimeout> | undefined;
  const run = () => {
    if (done) return;
    done = true;
    timers.clearTimeout(fallback);
    fn();
  };
  void painted.then(run);
  fallback = timers.setTimeout(() => {
    if (!done) fallback = timers.setTimeout(run, latest);
  }, 0);
  return () => {
    done = true;
    timers.clearTimeout(fallback);
  };
}
