// The source monitor's rules: where its sound comes from, how often it asks
// for pictures and which answer it shows, its clock, marks, scrub bar, the
// dragged range.
import { clamp, knowTypeByAssetName } from './helpers';
import { extractedAudioPath, mediaPath } from './projectPaths';
import type { SourceRangePayload } from './types';

/** The local media endpoint, the only road of page sound through a media element. */
const MEDIA_SERVER_ORIGIN = 'http://127.0.0.1:1234';

/** The endpoint URL of a local file: its absolute path as one encoded URI component. */
export function mediaServerUrl(path: string): string {
  return MEDIA_SERVER_ORIGIN + '/' + encodeURIComponent(path);
}

/**
 * The file the monitor's sound is read from: for a video, the sound
 * extracted at import ("extracted_audios", the name up to its last "." and
 * ".mp3"); for anything else the media file itself.
 */
export function sourceAudioPath(projectPath: string, name: string): string {
  if (knowTypeByAssetName(name, false, []) === 'video') return extractedAudioPath(projectPath, name);
  return mediaPath(projectPath, name);
}

export interface OpeningDeps {
  /** Asks for the picture at 0. */
  drawFirstFrame(): Promise<void>;
  getDuration(path: string): Promise<{ duration: number }>;
  /** Takes the asset's duration (0 when the probe failed). */
  setDuration(seconds: number): void;
  setAudioSource(url: string): void;
  /** Whether this asset is still the open one. */
  live(): boolean;
}

/**
 * Opens an asset in the monitor: its first picture, its length and its
 * sound are all asked for at once, so that the scrub bar and the marks work
 * before the first picture has arrived.
 */
export function openSourceAsset(projectPath: string, name: string, deps: OpeningDeps): void {
  void deps.drawFirstFrame();
  deps.getDuration(mediaPath(projectPath, name)).then(
    (d) => {
      if (deps.live()) deps.setDuration(d.duration);
    },
    () => {
      if (deps.live()) deps.setDuration(0);
    },
  );
  deps.setAudioSource(mediaServerUrl(sourceAudioPath(projectPath, name)));
}

/** Frame requests closer together than this are dropped (not deferred). */
const FRAME_REQUEST_INTERVAL_MS = 50;

export function frameRequestAllowed(now: number, lastRequest: number): boolean {
  return now - lastRequest >= FRAME_REQUEST_INTERVAL_MS;
}

/**
 * Numbers the frame requests so that an answer older than the picture shown
 * is dropped: grabs may answer out of order.
 */
export class FrameOrder {
  private issued = 0;
  private shown = 0;

  next(): number {
    return ++this.issued;
  }

  /** Whether the answer to request `n` may be shown; showing it makes older ones stale. */
  accept(n: number): boolean {
    if (n <= this.shown) return false;
    this.shown = n;
    return true;
  }
}

const TICK_SECONDS = 0.1;
export const TICK_MS = 100;

export interface TickInput {
  /** The audio element is usable. */
  audioOk: boolean;
  /** The element is paused (meaningful only when usable). */
  audioPaused: boolean;
  /** The element's current time. */
  audioTime: number;
  /** The monitor's clock, seconds. */
  clock: number;
  /** The asset's duration, 0 while unknown. */
  duration: number;
}

export interface TickResult {
  clock: number;
  /** Ask the paused element to play again. */
  replay: boolean;
  /** Playback ended at the known duration: stop the timer. */
  stop: boolean;
}

/** One 100 ms tick of the monitor's playback clock. */
export function sourceTick(s: TickInput): TickResult {
  if (s.audioOk && !s.audioPaused) return { clock: s.audioTime, replay: false, stop: false };
  if (s.audioOk) return { clock: s.clock + TICK_SECONDS, replay: true, stop: false };
  const clock = s.clock + TICK_SECONDS;
  if (s.duration > 0 && clock >= s.duration) return { clock: s.duration, replay: false, stop: true };
  return { clock, replay: false, stop: false };
}

/** The time the I and O keys mark. */
export function markTime(audioOk: boolean, audioTime: number | null | undefined, clock: number): number {
  if (audioOk) return Number.isFinite(audioTime) ? (audioTime as number) : 0;
  return clock;
}

/** The time under a click on the scrub bar, or null when the duration is unknown. */
export function scrubTime(pointerX: number, barLeft: number, barWidth: number, duration: number): number | null {
  if (!(duration > 0) || !(barWidth > 0)) return null;
  return clamp((pointerX - barLeft) / barWidth, 0, 1) * duration;
}

/** Where the clock line and the marked band sit on the scrub bar, as fractions of its width. */
export function scrubLayout(inPoint: number, outPoint: number, time: number, duration: number) {
  const d = duration > 0 ? duration : 1;
  const a = inPoint / d;
  const b = outPoint / d;
  return { bandLeft: Math.min(a, b), bandWidth: Math.abs(b - a), clock: time / d };
}

/** What dragging the marked range carries. */
export function sourceRangePayload(name: string, inPoint: number, outPoint: number, id: string): SourceRangePayload {
  return { name, beginmoment: inPoint, duration: outPoint - inPoint, id };
}

/** The clock readout: seconds with three decimals and "s". */
export function clockText(t: number): string {
  return t.toFixed(3) + 's';
}

/** A mark readout: seconds with two decimals and "s". */
export function markText(t: number): string {
  return t.toFixed(2) + 's';
}

/** The monitor's keys: Space plays or pauses, I and O mark. */
export function sourceKeyAction(e: { keyCode?: number; key?: string }): 'toggle' | 'in' | 'out' | null {
  if (e.keyCode === 32) return 'toggle';
  const k = (e.key ?? '').toLowerCase();
  if (k === 'i') return 'in';
  if (k === 'o') return 'out';
  return null;
}
