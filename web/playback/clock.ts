// The playback clock: the playhead time, advanced by animation frames while
// playing, kept outside React.
//
// `now()` is the authoritative time (the old `currentTimeRef`): read it, or
// subscribe to every change (each frame while playing, each seek), to move
// the playhead by transform or draw a frame without a render. React sees a
// display copy (`currentTime` in the editor store) that follows at most every
// 100 ms while playing; a seek sets both at once.
import { editorStore, setSession } from '../editor/store';

/** Schedules one callback for the next frame; answers an id for `cancel`. */
export interface FrameTicker {
  request(callback: (timestampMs: number) => void): number;
  cancel(id: number): void;
}

/** Why the time listeners are called. */
export type ClockCause = 'tick' | 'seek' | 'play' | 'pause';

type ClockListener = (time: number, cause: ClockCause) => void;

export interface ClockOptions {
  /** Frame source; the window's animation frames by default. */
  ticker?: FrameTicker;
  /** Receives the display copy of the time (at most every `displayIntervalMs` while playing, at once on a seek). */
  onDisplayTime?: (time: number) => void;
  /** Receives the playing flag when it changes. */
  onPlayingChange?: (playing: boolean) => void;
  displayIntervalMs?: number;
}

export interface PlaybackClock {
  play(): void;
  pause(): void;
  toggle(): void;
  /** Puts the playhead at `time` (seconds, taken as given, negative included). */
  seek(time: number): void;
  /** The playhead time in seconds. */
  now(): number;
  isPlaying(): boolean;
  /** Called on every change of the time; answers the unsubscribe function. */
  subscribe(listener: ClockListener): () => void;
  /** Stops the frame requests (the time is kept). */
  dispose(): void;
}

const DISPLAY_INTERVAL_MS = 100;

/** The window's animation frames; nothing runs where there is no window. */
const animationFrameTicker: FrameTicker = {
  request: (cb) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(cb) : 0),
  cancel: (id) => {
    if (typeof cancelAnimationFrame === 'function') cancelAnimationFrame(id);
  },
};

export function createClock(options: ClockOptions = {}): PlaybackClock {
  const ticker = options.ticker ?? animationFrameTicker;
  const interval = options.displayIntervalMs ?? DISPLAY_INTERVAL_MS;
  const listeners = new Set<ClockListener>();
  let time = 0;
  let playing = false;
  let frame: number | null = null;
  // Time stamp of the previous tick (none right after a start) and of the
  // last display update (0 at first, so the first advance is shown).
  let lastFrameTime: number | null = null;
  let lastDisplayAt = 0;

  const emit = (cause: ClockCause) => {
    for (const l of Array.from(listeners)) l(time, cause);
  };

  const cancelFrame = () => {
    if (frame !== null) ticker.cancel(frame);
    frame = null;
  };

  const tick = (stamp: number) => {
    frame = null;
    if (!playing) return;
    if (lastFrameTime !== null) {
      time += (stamp - lastFrameTime) / 1000;
      if (stamp - lastDisplayAt > interval) {
        options.onDisplayTime?.(time);
        lastDisplayAt = stamp;
      }
      lastFrameTime = stamp;
      frame = ticker.request(tick);
      emit('tick');
      return;
    }
    lastFrameTime = stamp;
    frame = ticker.request(tick);
  };

  const clock: PlaybackClock = {
    play() {
      if (playing) return;
      cancelFrame();
      playing = true;
      lastFrameTime = null;
      frame = ticker.request(tick);
      options.onPlayingChange?.(true);
      emit('play');
    },
    pause() {
      if (!playing) return;
      cancelFrame();
      playing = false;
      lastFrameTime = null;
      options.onPlayingChange?.(false);
      emit('pause');
    },
    toggle() {
      if (playing) clock.pause();
      else clock.play();
    },
    seek(t: number) {
      time = t;
      options.onDisplayTime?.(t);
      emit('seek');
    },
    now: () => time,
    isPlaying: () => playing,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    dispose() {
      cancelFrame();
      playing = false;
      lastFrameTime = null;
    },
  };
  return clock;
}

/**
 * The timeline's clock: its display copy is the store's `currentTime`, its
 * playing flag the store's `isPlaying` (written only through this clock).
 */
export const playbackClock = createClock({
  onDisplayTime: (t) => setSession({ currentTime: t }),
  onPlayingChange: (p) => {
    if (editorStore.getState().isPlaying !== p) setSession({ isPlaying: p });
  },
});
