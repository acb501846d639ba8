// The export's sound: every audible clip mixed offline into one stereo track
// at 44,100 Hz, encoded as a 16-bit WAV and sent to the back end as Base64.
import type { Invoke } from '../bridge/commands';
import { soundIdentity } from '../playback/soundCache';
import { getClipAudioUrl, getSourceElapsed, getSpeedAt, resolveAudioEffects } from '../playback/clipAudio';
import { invertSpeedIntegral, speedPointsOf } from '../model/keyframes';
import type { Clip } from '../model/types';
import { clamp } from '../model/helpers';
import { MIX_CHANNELS, MIX_SAMPLE_RATE, arrayBufferToBase64, buildGainCurve, curveOver, encodeWav } from '../model/exportRules';
import type { VolumeAt } from '../model/exportRules';

/** The part of an OfflineAudioContext the mix uses. */
export type MixContext = Pick<
  OfflineAudioContext,
  'createBufferSource' | 'createBiquadFilter' | 'createGain' | 'decodeAudioData' | 'destination' | 'startRendering'
>;

export interface MixdownDeps {
  /** A new offline context of `frames` sample frames (2 channels, 44,100 Hz). */
  createContext: (frames: number) => MixContext;
  fetch: (url: string) => Promise<Pick<Response, 'ok' | 'status' | 'arrayBuffer'>>;
  invoke: Invoke;
  audioUrl: (clip: Clip, projectFolder: string) => string;
  /** Asked before anything is sent: true stops the mix without sending. */
  shouldStop: () => boolean;
  /** Awaited before the WAV is sent (a rejection ends the mix with it). */
  beforeSend?: () => Promise<void>;
}

export const defaultMixdownDeps = (
  invoke: MixdownDeps['invoke'],
  shouldStop: () => boolean = () => false,
  beforeSend?: () => Promise<void>,
): MixdownDeps => ({
  createContext: (frames) => new OfflineAudioContext(MIX_CHANNELS, frames, MIX_SAMPLE_RATE),
  // A file replaced under the same name is read anew, not from the engine's cache.
  fetch: (url) => fetch(soundIdentity(url)),
  invoke,
  audioUrl: (clip, folder) => getClipAudioUrl(clip, folder),
  shouldStop,
  beforeSend,
});

/** How a mix ended: the WAV was sent, there was nothing to mix, or it was stopped before sending. */
export type MixOutcome = 'sent' | 'skipped' | 'stopped';

const MIC_BAND_HZ = 1500;
const MIC_BAND_Q = 0.8;
const MIN_RATE = 0.1;
const MAX_RATE = 10;

/** How a clip sounds in the mix: where, for how long, from where in its sound and how fast. */
export interface ClipPlacement {
  /** Timeline seconds at which it starts sounding (its `start`). */
  at: number;
  /** Timeline seconds it sounds: its duration, or less when its sound runs out first. */
  length: number;
  /** Seconds into its sound at which it starts (its `beginmoment`). */
  offset: number;
  /** Playback rate every 10 ms of `length` (at least two values), clamped to 0.1 … 10. */
  rates: Float32Array;
}

/** Seconds into its sound at which a clip starts (0 when `beginmoment` is not a number). */
const soundOffset = (clip: Clip) => (Number.isFinite(clip.beginmoment) ? clip.beginmoment : 0);

/**
 * A clip is heard exactly during its own time on the timeline: from `start`
 * for `duration` seconds, its sound read at the clip's speed at each instant
 * (so a clip at speed 2 goes through twice its duration of sound). It stops
 * early only when the sound after `beginmoment` runs out. Null when nothing
 * of the sound is left after `beginmoment`.
 */
export function clipPlacement(clip: Clip, soundDuration: number): ClipPlacement | null {
  const offset = soundOffset(clip);
  const available = soundDuration - offset;
  if (!(available > 0)) return null;
  const length =
    getSourceElapsed(clip.duration, clip) > available
      ? Math.min(clip.duration, invertSpeedIntegral(available, speedPointsOf(clip)))
      : clip.duration;
  const rates = curveOver(length, (tau) => clamp(getSpeedAt(clip, tau), MIN_RATE, MAX_RATE));
  return { at: clip.start, length, offset, rates };
}

/** Whether every value of a curve is the same. */
const isFlat = (curve: Float32Array) => curve.every((v) => v === curve[0]);

/**
 * Loads each sound file once per mix: clips of one file share the decoded
 * sound (and a failure, which every such clip then reports).
 */
function soundLoader(ctx: MixContext, deps: MixdownDeps) {
  const byUrl = new Map<string, Promise<AudioBuffer>>();
  return (url: string): Promise<AudioBuffer> => {
    let p = byUrl.get(url);
    if (!p) {
      p = (async () => {
        const res = await deps.fetch(url);
        if (!res.ok) throw new Error('HTTP ' + res.status);
        return ctx.decodeAudioData(await res.arrayBuffer());
      })();
      byUrl.set(url, p);
    }
    return p;
  };
}

/**
 * Mixes `clips` over `total` seconds and sends the WAV with
 * `save_export_audio`. A clip whose sound cannot be had, or whose
 * `beginmoment` lies beyond its sound, is left out with a warning. A failed
 * render or send rejects with its error.
 */
export async function AudioMixdown(
  clips: readonly Clip[],
  total: number,
  projectFolder: string,
  evaluate: VolumeAt,
  deps: MixdownDeps,
): Promise<MixOutcome> {
  if (clips.length === 0) {
    console.log('[AudioExport] Sem clips de áudio, pulando.');
    return 'skipped';
  }
  console.log(`[AudioExport] ${clips.length} clips | duração ${total.toFixed(2)}s | motor: OfflineAudioContext`);
  const ctx = deps.createContext(Math.ceil(total * MIX_SAMPLE_RATE));
  const load = soundLoader(ctx, deps);

  for (const clip of clips) {
    const name = `"${clip.name}"`;
    try {
      let sound: AudioBuffer;
      try {
        sound = await load(deps.audioUrl(clip, projectFolder));
      } catch (err) {
        console.warn(`[AudioExport] Falha ao carregar ${name}:`, err);
        continue;
      }
      const place = clipPlacement(clip, sound.duration);
      if (!place) {
        console.warn(`[AudioExport] ${name} beginmoment ${soundOffset(clip)}s excede asset ${sound.duration}s`);
        continue;
      }
      const { at: s, length: p, offset: o, rates } = place;

      const source = ctx.createBufferSource();
      source.buffer = sound;
      const { pitchSemitons, micEffect } = resolveAudioEffects(clip);
      if (pitchSemitons !== 0) source.detune.value = pitchSemitons * 100;

      const gain = ctx.createGain();
      if (micEffect) {
        const band = ctx.createBiquadFilter();
        band.type = 'bandpass';
        band.frequency.value = MIC_BAND_HZ;
        band.Q.value = MIC_BAND_Q;
        source.connect(band);
        band.connect(gain);
      } else {
        source.connect(gain);
      }
      gain.connect(ctx.destination);

      const curve = buildGainCurve(clip, evaluate, p);
      gain.gain.value = 1;
      gain.gain.setValueCurveAtTime(curve, s, p);

      // The rate follows the clip's speed over its time; the sound is cut at the clip's end.
      source.playbackRate.value = rates[0];
      if (!isFlat(rates)) source.playbackRate.setValueCurveAtTime(rates, s, p);
      source.start(s, o);
      source.stop(s + p);
      const r = clamp(getSpeedAt(clip, p / 2), MIN_RATE, MAX_RATE);

      console.log(
        `[AudioExport] ${name} | timeline [${s.toFixed(3)}→${(s + p).toFixed(3)}]s | offset ${o.toFixed(3)}s` +
          ` | speed ${r.toFixed(2)}x | pitch ${pitchSemitons} st | mic ${micEffect !== null}` +
          ` | gain[0]=${curve[0].toFixed(3)} gain[-1]=${curve[curve.length - 1].toFixed(3)}`,
      );
    } catch (err) {
      console.error(`[AudioExport] Erro no clip ${name}:`, err);
    }
  }

  if (deps.shouldStop()) return 'stopped';
  const rendered = await ctx.startRendering();
  console.log(`[AudioExport] Mix pronto: ${rendered.duration.toFixed(2)}s`);
  const wavBase64 = arrayBufferToBase64(encodeWav(rendered));
  if (deps.shouldStop()) return 'stopped';
  await deps.beforeSend?.();
  if (deps.shouldStop()) return 'stopped';
  await deps.invoke('save_export_audio', { projectPath: projectFolder, wavBase64 });
  console.log('[AudioExport] WAV enviado ao back end.');
  return 'sent';
}
