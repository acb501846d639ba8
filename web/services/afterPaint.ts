// Work that must not hold up the frame being prepared.
import { nextPaint } from '../compositor/latestOnly';

type Timers = Pick<typeof globalThis, 'setTimeout' | 'clearTimeout'>;

/**
 * How long a shown page waits for its frame before running the work anyway.
 * A shown page's frame may come late on a busy machine (the compositor is
 * slow too): work started before that frame would make it later still.
 */
const SHOWN_PAGE_LATEST_MS = 2000;

/** Whether the page is on screen, so that frames are coming. */
function pageShown(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'visible';
}

/**
 * Runs `fn` once the page has drawn its next frame, or when no frame has
 * come after `latest` ms in a hidden page (which draws none) or after
 * SHOWN_PAGE_LATEST_MS in a shown one; gives the function that cancels it.
 * The wait is counted from the end of the task that asks, not from the
 * call: a long render started in that task (opening a big project) would
 * otherwise use it up, and the work would run before the frame it is meant
 * to follow.
 */
export function afterNextPaint(
  fn: () => void,
  latest = 250,
  painted: Promise<void> = nextPaint(),
  timers: Timers = globalThis,
  shown: () => boolean = pageShown,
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
    if (!done) fallback = timers.setTimeout(run, shown() ? SHOWN_PAGE_LATEST_MS : latest);
  }, 0);
  return () => {
    done = true;
    timers.clearTimeout(fallback);
  };
}
