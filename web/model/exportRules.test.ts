import { describe, expect, it } from 'vitest';
import type { Clip, Track } from './types';
import {
  arrayBufferToBase64,
  audibleClips,
  buildGainCurve,
  defaultExportName,
  encodeWav,
  exportFps,
  exportPatch,
  isRendering,
  flipRowsVertically,
  frameCount,
  frameProgress,
  prepareClipsForExport,
  projectFps,
  roundHundredths,
  totalDuration,
  toastLine,
} from './exportRules';

// Node's own Base64, the reference (the page's types leave Node out).
declare const Buffer: { from(bytes: Uint8Array): { toString(encoding: 'base64'): string } };

const clip = (over: Partial<Clip>): Clip => ({
  id: 'c', name: 'a.mp4', type: 'video', start: 0, duration: 1, originalduration: 1, maxduration: 1,
  beginmoment: 0, color: 'bg-indigo-500', trackId: 1, ...over,
});

describe('export frames and progress', () => {
  it('counts 301 frames for 10.02 s at 30 fps with the progress scale', () => {
    const n = frameCount(10.02, 30);
    expect(n).toBe(301);
    expect(frameProgress(150, n)).toBe(34);
    expect(frameProgress(300, n)).toBe(69);
  });
  it.each([
    [0, 30], [undefined, 30], [24, 24], [60, 60],
  ])('project fps %s exports at %s', (fps, want) => expect(projectFps(fps as number)).toBe(want));
  it.each([
    [23.976, 24], [29.97, 30], [24, 24], [59.94, 60], [0.4, 1],
  ])('a rate of %s renders and assembles at %s', (fps, want) => expect(exportFps(fps)).toBe(want));
  it.each([
    [1.125, 1.13], [2.344, 2.34], [0.375, 0.38], [0, 0], [7, 7],
  ])('rounds %s to %s', (x, want) => expect(roundHundredths(x)).toBeCloseTo(want, 10));
  it('total duration is the end of the last clip', () => {
    expect(totalDuration([])).toBe(0);
    expect(totalDuration([clip({ start: 2, duration: 3 }), clip({ start: 1, duration: 1 })])).toBe(5);
  });
});

describe('default file name', () => {
  it.each([
    ['/data/films/Trip 2024', '_data_films_trip_2024.mp4'],
    ['/home/ana/Férias', '_home_ana_f_rias.mp4'],
  ])('%s → %s', (path, name) => expect(defaultExportName(path)).toBe(name));
});

describe('prepareClipsForExport', () => {
  const tracks: Track[] = [
    { id: 1, type: 'audio' },
    { id: 2, type: 'video' },
    { id: 3, type: 'text' },
  ];
  it('orders by visible track (audio tracks last), unlisted tracks first, keeps order within a track', () => {
    const clips = [
      clip({ id: 'a1', trackId: 1, name: 's.mp3', type: 'audio' }),
      clip({ id: 'v1', trackId: 2, start: 3 }),
      clip({ id: 'x', trackId: 9, start: 1 }),
      clip({ id: 'v2', trackId: 2, start: 1 }),
      clip({ id: 't', trackId: 3, name: 'Hi', type: 'text' }),
    ];
    const out = prepareClipsForExport(clips, tracks, '/p');
    expect(out.map((c) => c.id)).toEqual(['x', 'v1', 'v2', 't', 'a1']);
  });
  it('fills path, type, mute and rounds times; an empty list gives an empty list', () => {
    const [c] = prepareClipsForExport(
      [clip({ type: undefined, name: 'b.png', start: 1.125, duration: 2.004, beginmoment: 0.125, mute: undefined })],
      [{ id: 1, type: 'video' }],
      '/p',
    );
    expect(c).toMatchObject({ path: '/p/videos/b.png', type: 'video', mute: false, start: 1.13, duration: 2, beginmoment: 0.13 });
    expect(prepareClipsForExport([], tracks, '/p')).toEqual([]);
  });
});

describe('audibleClips', () => {
  it('takes sound-bearing names, honours the clip mute, ignores the track mute and text clips', () => {
    const clips = [
      clip({ id: '1', name: 'A.MP4' }),
      clip({ id: '2', name: 'b.wav', mute: true }),
      clip({ id: '3', name: 'c.png' }),
      clip({ id: '4', name: 'd.ogg', trackId: 7 }),
      clip({ id: '5', name: 'song.mp3', type: 'text' }),
    ];
    expect(audibleClips(clips).map((c) => c.id)).toEqual(['1', '4']);
  });
});

describe('buildGainCurve', () => {
  it('has 601 values for 6 s, 0 dB → 1, −6.0206 dB → 0.5, bad gains → 1', () => {
    const c = clip({ start: 10, duration: 6 });
    expect(buildGainCurve(c, () => 0, 6)).toHaveLength(601);
    expect(buildGainCurve(c, () => -6.0206, 6)[0]).toBeCloseTo(0.5, 4);
    const bad = buildGainCurve(c, () => NaN, 0);
    expect(Array.from(bad)).toEqual([1, 1]);
    expect(buildGainCurve(c, () => Infinity, 0.01)[0]).toBe(1);
  });
  it('follows timeline time from the clip start with fades', () => {
    const seen: number[] = [];
    const curve = buildGainCurve(clip({ start: 2 }), (t) => {
      seen.push(t);
      return t < 2.5 ? -Infinity : 0;
    }, 1);
    expect(seen[0]).toBe(2);
    expect(seen[seen.length - 1]).toBeCloseTo(3, 10);
    expect(curve[0]).toBe(0);
    expect(curve[100]).toBe(1);
  });
});

describe('encodeWav', () => {
  it('writes the RIFF header and clamped 16-bit samples', () => {
    const left = Float32Array.from([-1, 1, 0.5, -0.5, 2, -2]);
    const right = Float32Array.from([0, 0, 0, 0, 0, 0]);
    const buf = encodeWav({ numberOfChannels: 2, sampleRate: 44100, length: 6, getChannelData: (c) => (c ? right : left) });
    const v = new DataView(buf);
    const text = (at: number) => String.fromCharCode(...new Uint8Array(buf, at, 4));
    expect([text(0), text(8), text(12), text(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data']);
    expect(v.getUint32(4, true)).toBe(36 + 24);
    expect([v.getUint16(20, true), v.getUint16(22, true), v.getUint32(24, true), v.getUint32(28, true)]).toEqual([1, 2, 44100, 176400]);
    expect([v.getUint16(32, true), v.getUint16(34, true), v.getUint32(40, true)]).toEqual([4, 16, 24]);
    const samples = Array.from({ length: 6 }, (_, i) => v.getInt16(44 + i * 4, true));
    expect(samples).toEqual([-32768, 32767, 16383, -16384, 32767, -32768]);
    expect(v.getInt16(46, true)).toBe(0);
    expect(buf.byteLength).toBe(44 + 24);
  });
});

describe('arrayBufferToBase64', () => {
  it.each([0, 1, 2, 3, 8191, 8192, 8193, 24577])('matches Buffer for %i bytes', (n) => {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 37 + 11) & 255);
    expect(arrayBufferToBase64(bytes.buffer)).toBe(Buffer.from(bytes).toString('base64'));
  });
});

describe('flipRowsVertically', () => {
  it('reverses the rows and leaves the input alone', () => {
    const px = Uint8Array.from({ length: 3 * 2 * 4 }, (_, i) => i);
    const out = flipRowsVertically(px, 3, 2);
    expect(Array.from(out.subarray(0, 12))).toEqual(Array.from(px.subarray(12, 24)));
    expect(Array.from(out.subarray(12, 24))).toEqual(Array.from(px.subarray(0, 12)));
    expect(px[0]).toBe(0);
  });
});

describe('toastLine', () => {
  const banner = [
    'FFmpeg (mux final) erro: ffmpeg version 5.1.9 Copyright (c) 2000-2026 the FFmpeg developers',
    '  built with gcc 12 (Debian 12.2.0-14)',
    '  configuration: --prefix=/usr --enable-gpl',
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/p/export_video_only.mp4':",
    '/ro/film.mp4: Permission denied',
    '',
  ].join('\n');
  it.each([
    ['a one-line text as it is', 'Nenhum clip na timeline.', 'Nenhum clip na timeline.'],
    ['the prefix and the cause of an ffmpeg text', banner, 'FFmpeg (mux final) erro: /ro/film.mp4: Permission denied'],
    [
      'the cause before "Conversion failed!"',
      'FFmpeg (frames→video) erro: ffmpeg version 5.1\n[libx264] height not divisible by 2 (160x91)\nConversion failed!\n',
      'FFmpeg (frames→video) erro: [libx264] height not divisible by 2 (160x91)',
    ],
    ['the last line of a text without a prefix', 'first\nsecond', 'second'],
  ])('%s', (_what, message, line) => {
    expect(toastLine(message)).toBe(line);
  });
});

describe('export status', () => {
  it.each([
    ['start', { exportStatus: 'rendering', exportProgress: 0 }, true],
    [42, { exportProgress: 42 }, null],
    [100, { exportProgress: 100, exportStatus: 'success' }, false],
    ['success', { exportStatus: 'success' }, false],
    ['end', { exportStatus: 'idle' }, false],
    ['abort', { exportStatus: 'idle', exportProgress: 0 }, false],
  ] as const)('%j sets %j', (step, patch, rendering) => {
    expect(exportPatch(step)).toEqual(patch);
    if (rendering !== null) expect(isRendering({ exportStatus: patch.exportStatus! })).toBe(rendering);
  });
});
