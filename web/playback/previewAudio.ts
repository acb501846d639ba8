// Preview sound: one player per audible clip, kept in line with the playhead.
// A player is only re-positioned when it drifts too far from where its clip
// should be; speed keys set its rate; pitch and microphone effects set its
// node chain. The audio objects sit behind `AudioKit`, so the rules here run
// without an audio engine in tests.
import { clamp } from '../model/helpers';
import type { Clip } from '../model/types';
import type { Evaluate } from '../model/pictureLayout';
import { getClipAudioUrl, getSourceElapsed, getSpeedAt, resolveAudioEffects } from './clipAudio';
import { soundIdentity } from './soundCache';

/** One clip's player with its pitch shifter and band-pass filter. */
export interface AudioVoice {
  /** The sound has finished loading. */
  readonly loaded: boolean;
  /** Length of the sound in seconds. */
  readonly duration: number;
  /** Started (at or before the kit's scheduling time). */
  readonly started: boolean;
  rate: number;
  setVolume(db: number): void;
  start(at: number, offset: number): void;
  stop(): void;
  /** Disconnects everything and connects player -> [pitch shifter] -> [band-pass] -> output. */
  rebuildChain(semitones: number, bandPass: boolean): void;
  dispose(): void;
}

export interface AudioKit {
  running(): boolean;
  /** Asks the context to resume, without waiting. */
  resume(): void;
  /** Scheduling time: the context's time plus its look-ahead. */
  now(): number;
  /** The context's current time. */
  currentTime(): number;
  /** A new voice playing `url`, connected straight to the output. */
  createVoice(url: string): AudioVoice;
  /** Drops the decoded sounds kept for the open project. */
  forgetDecoded(): void;
}

export interface StartRecord {
  startedAt: number;
  offset: number;
}

// ---- rules -------------------------------------------------------------------

const RATE_MIN = 0.1;
const RATE_MAX = 10;

/** Player rate for a speed: clamped to 0.1..10 (1 for a speed that is not a number). */
export function playerRate(speed: number): number {
  return Number.isFinite(speed) ? clamp(speed, RATE_MIN, RATE_MAX) : 1;
}

/** How far a player may drift before it is re-positioned, seconds. */
export function driftTolerance(speed: number): number {
  return Math.max(0.3, 0.2 * speed);
}

/** Where a started player is now, by its start record. */
function expectedPosition(rec: StartRecord, currentTime: number, rate: number): number {
  return rec.offset + (currentTime - rec.startedAt) * rate;
}

/** Whether a player found at `expected` must be moved to `wanted`. */
export function drifted(expected: number, wanted: number, speed: number): boolean {
  return Math.abs(expected - wanted) > driftTolerance(speed);
}

/** Describes the node chain of a clip: pitch intensity, microphone, alien. */
export function chainKey(clip: Pick<Clip, 'effects'>): string {
  const fx = resolveAudioEffects(clip);
  const pitch = fx.pitchEffect ? Number(fx.pitchEffect.intensity ?? 0) : 0;
  return `${pitch}|${fx.micEffect !== null}|${fx.alienEffect !== null}`;
}

/** Position in the clip's sound at `time`, seconds (a non-finite source time counts as 0). */
function soundPosition(clip: Clip, time: number): number {
  const e = getSourceElapsed(time - clip.start, clip);
  return (Number.isFinite(e) ? e : 0) + (clip.beginmoment || 0);
}

// ---- the sync ------------------------------------------------------------------

export class PreviewAudio {
  readonly players = new Map<string, AudioVoice>();
  readonly chains = new Map<string, string>();
  readonly starts = new Map<string, StartRecord>();
  private folder: string | null = null;

  constructor(
    private kit: AudioKit | null = null,
    private toUrl?: (path: string) => string,
  ) {}

  setKit(kit: AudioKit | null): void {
    this.releaseAll();
    this.kit = kit;
  }

  hasKit(): boolean {
    return this.kit !== null;
  }

  // The sound each player was made for: a renamed or replaced file needs a new player.
  private readonly sounds = new Map<string, string>();

  private release(id: string): void {
    this.players.get(id)?.dispose();
    this.players.delete(id);
    this.sounds.delete(id);
    this.chains.delete(id);
    this.starts.delete(id);
  }

  releaseAll(): void {
    for (const id of [...this.players.keys()]) this.release(id);
  }

  /** Releases every player and the decoded sounds: the next sync starts afresh. */
  reset(): void {
    this.releaseAll();
    this.kit?.forgetDecoded();
    this.folder = null;
  }

  /** Stops every started player; players and chains are kept. */
  silence(): void {
    for (const v of this.players.values()) if (v.started) v.stop();
    this.starts.clear();
  }

  /** Brings the preview sound to `time`. Runs to its end without waiting. */
  sync(list: readonly Clip[], time: number, playing: boolean, folder: string | null, evaluate: Evaluate): void {
    const kit = this.kit;
    if (!kit) return;
    if (!kit.running()) kit.resume();
    if (folder !== this.folder) {
      // Another project: its players and decoded sounds go.
      this.releaseAll();
      kit.forgetDecoded();
      this.folder = folder;
    }
    if (!playing) {
      this.silence();
      return;
    }
    const wanted = new Set(list.map((c) => c.id));
    for (const id of [...this.players.keys()]) if (!wanted.has(id)) this.release(id);

    for (const clip of list) {
      // One clip's sound failing leaves the others, and the picture, alone.
      try {
        this.syncClip(kit, clip, time, folder, evaluate);
      } catch (err) {
        console.warn(`Preview sound of clip ${clip.id} ("${clip.name}"):`, err);
      }
    }
  }

  private syncClip(kit: AudioKit, clip: Clip, time: number, folder: string | null, evaluate: Evaluate): void {
    const url = getClipAudioUrl(clip, folder ?? '', this.toUrl);
    if (this.players.has(clip.id) && this.sounds.get(clip.id) !== soundIdentity(url)) this.release(clip.id);
    let found = this.players.get(clip.id);
    if (!found) {
      found = kit.createVoice(url);
      this.players.set(clip.id, found);
      this.sounds.set(clip.id, soundIdentity(url));
      this.chains.set(clip.id, '');
    }
    const voice = found;
    // Not loaded yet: the clip starts on a later call.
    if (!voice.loaded) return;

    const key = chainKey(clip);
    if (key !== this.chains.get(clip.id)) {
      const fx = resolveAudioEffects(clip);
      voice.rebuildChain(fx.pitchSemitons, fx.micEffect !== null);
      this.chains.set(clip.id, key);
    }

    const local = time - clip.start;
    const p = soundPosition(clip, time);
    const v = getSpeedAt(clip, local);
    voice.rate = playerRate(v);

    if (p >= 0 && p < voice.duration) {
      const rec = this.starts.get(clip.id);
      const restart = () => {
        if (voice.started) voice.stop();
        const at = kit.now();
        voice.start(at, p);
        this.starts.set(clip.id, { startedAt: at, offset: p });
      };
      if (!voice.started) restart();
      else if (!rec) restart();
      else if (drifted(expectedPosition(rec, kit.currentTime(), voice.rate), p, v)) restart();
    } else if (voice.started) {
      voice.stop();
      this.starts.delete(clip.id);
    }

    if (voice.started) voice.setVolume(Number(evaluate(time, clip, 'volume')));
  }
}

/** The page's preview sound, shared by every project. */
export const previewAudio = new PreviewAudio();

/** Brings the preview sound to the instant; called by the frame drawing. */
export function PreviewAudioSync(
  list: readonly Clip[],
  time: number,
  playing: boolean,
  folder: string | null,
  evaluate: Evaluate,
): void {
  previewAudio.sync(list, time, playing, folder, evaluate);
}
