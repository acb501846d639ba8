// Work that must not hold up the frame being prepared.
import { nextPaint } from '../compositor/latestOnly';

/**
 * Runs `fn` once the page has drawn its next frame (or after `latest` ms
 * when no frame comes, as in a hidden window); gives the function that
 * cancels it.
 */
export function afterNextPaint(fn: () => void, latest = 250): () => void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    clearTimeout(fallback);
    fn();
  };
  void nextPaint().then(run);
  const fallback = setTimeout(run, latest);
  return () => {
    done = true;
    clearTimeout(fallback);
  };
}
