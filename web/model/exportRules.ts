// The export's arithmetic and byte work: which clips are exported and in what
// order, how many frames, the progress scale, the default file name, the gain
// curve of a clip and the WAV and Base64 encodings of the mix.
import { getVisibleTracks, knowTypeByAssetName } from './helpers';
import type { Clip, Track } from './types';
import { mediaPath } from './projectPaths';

/** Share of the progress bar the frames fill; the sent sound and the assembly take it on to 85 and 100. */
export const FRAMES_PROGRESS = 70;
export const AUDIO_PROGRESS = 85;
export const DONE_PROGRESS = 100;

export type ExportStatus = 'idle' | 'rendering' | 'success';

/**
 * A step of an export: it starts, reaches a progress in percent, ends well,
 * ends otherwise (no file chosen, a failure) or is aborted by the user.
 */
export type ExportStep = 'start' | number | 'success' | 'end' | 'abort';

/**
 * The export fields of the session after a step; the only place they are
 * decided. A start shows 0 %; a progress of 100, from the exporter or the
 * back end, ends the export as a success; an end closes the overlay; an
 * abort closes it and forgets the progress.
 */
export function exportPatch(step: ExportStep): { exportStatus?: ExportStatus; exportProgress?: number } {
  if (typeof step === 'number') {
    return step === DONE_PROGRESS ? { exportProgress: step, exportStatus: 'success' } : { exportProgress: step };
  }
  if (step === 'start') return { exportStatus: 'rendering', exportProgress: 0 };
  if (step === 'abort') return { exportStatus: 'idle', exportProgress: 0 };
  return { exportStatus: step === 'success' ? 'success' : 'idle' };
}

/** Whether an export renders (its overlay shows). */
export function isRendering(s: { exportStatus: string }): boolean {
  return s.exportStatus === 'rendering';
}

export const MIX_SAMPLE_RATE = 44100;
export const MIX_CHANNELS = 2;

const AUDIBLE_EXTENSIONS = ['.mp4', '.mov', '.mkv', '.avi', '.mp3', '.wav', '.ogg'];

/** x rounded to hundredths, halves upwards. */
export function roundHundredths(x: number): number {
  return Math.round(x * 100) / 100;
}

/** A clip as the export reads it: its file under the project's videos folder, its kind and mute settled, times in hundredths. */
function exportClip(clip: Clip, projectPath: string, clips: readonly Clip[]): Clip {
  return {
    ...clip,
    path: mediaPath(projectPath, clip.name),
    type: clip.type ?? (knowTypeByAssetName(clip.name, true, clips) as Clip['type']) ?? undefined,
    mute: clip.mute ?? false,
    start: roundHundredths(clip.start),
    duration: roundHundredths(clip.duration),
    beginmoment: clip.beginmoment == null ? clip.beginmoment : roundHundredths(clip.beginmoment),
  };
}

/**
 * The export clips in drawing order: by the position of each clip's track in
 * the visible-track list (a clip whose track is not listed comes first), the
 * clips of one track in their given order.
 */
export function prepareClipsForExport(clips: readonly Clip[], tracks: readonly Track[], projectPath: string): Clip[] {
  const order = getVisibleTracks(tracks, clips).map((t) => t.id);
  const rank = (c: Clip) => order.indexOf(c.trackId);
  return clips
    .map((c, i) => ({ c, i, r: rank(c) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map(({ c }) => exportClip(c, projectPath, clips));
}

/** End of the last clip, 0 without clips. */
export function totalDuration(clips: readonly Clip[]): number {
  return clips.reduce((t, c) => Math.max(t, c.start + c.duration), 0);
}

/** Frames per second the project asks for: 30 when unset or 0. */
export function projectFps(fps: number | null | undefined): number {
  return fps ? fps : 30;
}

/**
 * The whole frame rate an export renders and assembles at: the assembly takes
 * whole rates only, so a fractional rate (23.976) becomes the nearest whole
 * one (24) for the frames, the sound and the file alike.
 */
export function exportFps(fps: number): number {
  return Number.isInteger(fps) ? fps : Math.max(1, Math.round(fps));
}

export function frameCount(duration: number, fps: number): number {
  return Math.ceil(duration * fps);
}

/** Progress after frame i of n (counted from 0). */
export function frameProgress(i: number, n: number): number {
  return Math.floor((i / n) * FRAMES_PROGRESS);
}

/**
 * The proposed file name: the project folder's whole path with every
 * character but a–z, A–Z and 0–9 replaced by "_", lower-cased, plus ".mp4".
 */
export function defaultExportName(projectPath: string): string {
  return projectPath.replace(/[^a-zA-Z0-9]/g, '_').toLowerCase() + '.mp4';
}

/** Clips heard in the export: sound-bearing names, not muted (a track's mute does not count). */
export function audibleClips(clips: readonly Clip[]): Clip[] {
  return clips.filter((c) => {
    const name = c.name.toLowerCase();
    return !c.mute && c.type !== 'text' && AUDIBLE_EXTENSIONS.some((ext) => name.endsWith(ext));
  });
}

/**
 * The largest call the bridge carries: the host refuses a larger one (the
 * same figure as the host's own limit).
 */
export const BRIDGE_CALL_LIMIT = 256 * 1024 * 1024;

/** Bytes of the `save_export_audio` call for a mix of `seconds`: its WAV as Base64, with room for the rest of the call. */
export function mixCallBytes(seconds: number): number {
  const frames = Math.ceil(seconds * MIX_SAMPLE_RATE);
  return Math.ceil((44 + frames * MIX_CHANNELS * 2) / 3) * 4 + 4096;
}

/** The longest timeline, in whole minutes, whose sound fits in one call. */
export const LONGEST_MIX_MINUTES = Math.floor(
  (((BRIDGE_CALL_LIMIT - 4096) / 4) * 3 - 44) / (MIX_SAMPLE_RATE * MIX_CHANNELS * 2) / 60,
);

/** Told before any frame is made when an export's sound could not be handed over. */
export const MIX_TOO_LONG = `This export is too long: a timeline with sound can be exported up to ${LONGEST_MIX_MINUTES} minutes long.`;

export type VolumeAt = (time: number, clip: Clip, property: 'volume') => number;

/**
 * Values every 10 ms over `length` seconds (the last at `length` itself), at
 * least two: `valueAt` is given the seconds from the start.
 */
export function curveOver(length: number, valueAt: (tau: number) => number): Float32Array {
  const n = Math.max(2, Math.ceil(length / 0.01) + 1);
  const curve = new Float32Array(n);
  for (let k = 0; k < n; k++) curve[k] = valueAt(Math.min(k * 0.01, length));
  return curve;
}

/**
 * Gain values every 10 ms over the first `length` seconds of the clip, from
 * its volume in decibels with fades; at least two values. A gain that is not
 * finite or is negative becomes 1.
 */
export function buildGainCurve(clip: Clip, evaluate: VolumeAt, length: number): Float32Array {
  return curveOver(length, (tau) => {
    const gain = Math.pow(10, evaluate(clip.start + tau, clip, 'volume') / 20);
    return Number.isFinite(gain) && gain >= 0 ? gain : 1;
  });
}

/** What `encodeWav` needs of rendered sound (an AudioBuffer fits). */
export interface RenderedSound {
  numberOfChannels: number;
  sampleRate: number;
  length: number;
  getChannelData(channel: number): Float32Array;
}

/** 16-bit PCM WAV bytes of the sound, channels interleaved. */
export function encodeWav(sound: RenderedSound): ArrayBuffer {
  const c = sound.numberOfChannels;
  const r = sound.sampleRate;
  const f = sound.length;
  const d = f * c * 2;
  const buf = new ArrayBuffer(44 + d);
  const v = new DataView(buf);
  const ascii = (at: number, s: string) => {
    for (let i = 0; i < s.length; i++) v.setUint8(at + i, s.charCodeAt(i));
  };
  ascii(0, 'RIFF');
  v.setUint32(4, 36 + d, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  v.setUint32(16, 16, true);
  v.setUint16(20, 1, true);
  v.setUint16(22, c, true);
  v.setUint32(24, r, true);
  v.setUint32(28, r * c * 2, true);
  v.setUint16(32, c * 2, true);
  v.setUint16(34, 16, true);
  ascii(36, 'data');
  v.setUint32(40, d, true);
  const channels = Array.from({ length: c }, (_, ch) => sound.getChannelData(ch));
  let at = 44;
  for (let i = 0; i < f; i++) {
    for (let ch = 0; ch < c; ch++) {
      const s = Math.max(-1, Math.min(1, channels[ch][i]));
      v.setInt16(at, Math.trunc(s < 0 ? s * 32768 : s * 32767), true);
      at += 2;
    }
  }
  return buf;
}

const BASE64_PIECE = 8192;

/** Standard Base64 of the bytes, built from 8,192-byte pieces. */
export function arrayBufferToBase64(bytes: ArrayBuffer | Uint8Array): string {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const parts: string[] = [];
  for (let i = 0; i < u8.length; i += BASE64_PIECE) {
    parts.push(String.fromCharCode.apply(null, u8.subarray(i, i + BASE64_PIECE) as unknown as number[]));
  }
  return btoa(parts.join(''));
}

/** A new RGBA array whose row k is row height − 1 − k of `pixels`. */
export function flipRowsVertically(pixels: Uint8Array | Uint8ClampedArray, width: number, height: number): Uint8ClampedArray {
  const row = width * 4;
  const out = new Uint8ClampedArray(row * height);
  for (let k = 0; k < height; k++) {
    out.set(pixels.subarray((height - 1 - k) * row, (height - k) * row), k * row);
  }
  return out;
}

/**
 * One readable line of an export's error text for a toast. A text of several
 * lines (an outside program's whole output after a fixed prefix, such as
 * "FFmpeg (mux final) erro: " followed by ffmpeg's banner) keeps the prefix
 * of its first line and the last line that tells the cause; ffmpeg's closing
 * "Conversion failed!" says nothing of it and is passed over.
 */
export function toastLine(message: string): string {
  const lines = message
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '');
  if (lines.length <= 1) return lines[0] ?? '';
  const causes = lines.slice(1).filter((l) => l !== 'Conversion failed!');
  const cause = causes[causes.length - 1] ?? lines[lines.length - 1];
  const colon = lines[0].indexOf(': ');
  return (colon === -1 ? '' : lines[0].slice(0, colon + 2)) + cause;
}
