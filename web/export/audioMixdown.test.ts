import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forwardingInvoke } from '../bridge/commands';
import type { Clip, ClipEffect } from '../model/types';
import { AudioMixdown, clipPlacement } from './audioMixdown';
import type { MixContext, MixdownDeps } from './audioMixdown';

const clip = (over: Partial<Clip>): Clip => ({
  id: 'c', name: 'a.mp4', type: 'video', start: 0, duration: 1, originalduration: 1, maxduration: 1,
  beginmoment: 0, color: 'bg-indigo-500', trackId: 1, mute: false, ...over,
});

const effect = (name: string, over: Partial<ClipEffect> = {}): ClipEffect =>
  ({ id: name, name, category: 'audio', instanceId: name, ...over }) as ClipEffect;

interface FakeSource {
  buffer: unknown;
  detune: { value: number };
  playbackRate: { value: number; curve?: [Float32Array, number, number] };
  connected: string[];
  started?: [number, number];
  stopped?: number;
}

/** An offline context that records the graph instead of rendering it. */
function fakeContext(durations: Record<string, number>) {
  const sources: FakeSource[] = [];
  const gains: { value: number; curve?: [Float32Array, number, number] }[] = [];
  const filters: { type: string; frequency: { value: number }; Q: { value: number } }[] = [];
  const decoded: string[] = [];
  const ctx = {
    destination: 'out',
    decodeAudioData: async (bytes: ArrayBuffer) => {
      const url = new TextDecoder().decode(bytes);
      decoded.push(url);
      return { duration: durations[url], tag: url };
    },
    createBufferSource: () => {
      const s: FakeSource = { buffer: null, detune: { value: 0 }, playbackRate: { value: 1 }, connected: [] };
      sources.push(s);
      return {
        get buffer() { return s.buffer; },
        set buffer(b) { s.buffer = b; },
        detune: s.detune,
        playbackRate: {
          set value(v: number) { s.playbackRate.value = v; },
          setValueCurveAtTime: (c: Float32Array, at: number, d: number) => {
            s.playbackRate.curve = [c, at, d];
          },
        },
        connect: (n: { kind: string }) => s.connected.push(n.kind),
        start: (when: number, offset: number, ...rest: unknown[]) => {
          expect(rest).toEqual([]);
          s.started = [when, offset];
        },
        stop: (when: number) => {
          s.stopped = when;
        },
      };
    },
    createBiquadFilter: () => {
      const f = { type: '', frequency: { value: 0 }, Q: { value: 0 } };
      filters.push(f);
      return { kind: 'bandpass', ...f, set type(t: string) { f.type = t; }, frequency: f.frequency, Q: f.Q, connect: () => {} };
    },
    createGain: () => {
      const g: { value: number; curve?: [Float32Array, number, number] } = { value: 0 };
      gains.push(g);
      return {
        kind: 'gain',
        gain: {
          set value(v: number) { g.value = v; },
          setValueCurveAtTime: (c: Float32Array, at: number, d: number) => {
            if (!(d > 0)) throw new RangeError('duration must be positive');
            g.curve = [c, at, d];
          },
        },
        connect: () => {},
      };
    },
    startRendering: async () => ({
      numberOfChannels: 2,
      sampleRate: 44100,
      length: 2,
      duration: 2 / 44100,
      getChannelData: () => Float32Array.from([0.5, -0.5]),
    }),
  };
  return { ctx: ctx as unknown as MixContext, sources, gains, filters, decoded };
}

function setup(durations: Record<string, number>, over: Partial<MixdownDeps> = {}) {
  const fake = fakeContext(durations);
  const frames: number[] = [];
  const sent: Record<string, unknown>[] = [];
  const fetched: string[] = [];
  const deps: MixdownDeps = {
    createContext: (n) => {
      frames.push(n);
      return fake.ctx;
    },
    fetch: async (url) => {
      fetched.push(url);
      if (url.includes('missing')) return { ok: false, status: 404, arrayBuffer: async () => new ArrayBuffer(0) };
      return { ok: true, status: 200, arrayBuffer: async () => new TextEncoder().encode(url).buffer as ArrayBuffer };
    },
    invoke: forwardingInvoke(async (cmd, args) => {
      sent.push({ cmd, ...(args as object) });
      return null;
    }),
    audioUrl: (c, folder) => `${folder}/${c.name}`,
    shouldStop: () => false,
    ...over,
  };
  return { ...fake, frames, sent, fetched, deps };
}

let logs: string[];
let warns: unknown[][];
let errors: unknown[][];

beforeEach(() => {
  logs = [];
  warns = [];
  errors = [];
  vi.spyOn(console, 'log').mockImplementation((...a) => void logs.push(a.join(' ')));
  vi.spyOn(console, 'warn').mockImplementation((...a) => void warns.push(a));
  vi.spyOn(console, 'error').mockImplementation((...a) => void errors.push(a));
});
afterEach(() => vi.restoreAllMocks());

describe('AudioMixdown', () => {
  it('sends nothing without clips', async () => {
    const t = setup({});
    expect(await AudioMixdown([], 5, '/p', () => 0, t.deps)).toBe('skipped');
    expect(logs).toEqual(['[AudioExport] Sem clips de áudio, pulando.']);
    expect(t.sent).toEqual([]);
    expect(t.frames).toEqual([]);
  });

  it('schedules each clip at its place with offset, portion, rate, pitch and gain, then sends the WAV', async () => {
    const t = setup({ '/p/song.mp3': 20 });
    const speedy = clip({
      id: 's', name: 'song.mp3', start: 2, duration: 6, beginmoment: 1.5,
      keyframes: { speed: [{ id: 'k', time: 0, value: 2 }] },
      effects: [effect('pitch', { intensity: 3 } as Partial<ClipEffect>), effect('microphone', { active: true } as Partial<ClipEffect>)],
    });
    expect(await AudioMixdown([speedy], 8.5, '/p', () => -6.0206, t.deps)).toBe('sent');
    expect(t.frames).toEqual([Math.ceil(8.5 * 44100)]);
    const [s] = t.sources;
    // Heard over its whole 6 s on the timeline, going through 12 s of its sound.
    expect(s.started).toEqual([2, 1.5]);
    expect(s.stopped).toBe(8);
    expect(s.playbackRate.value).toBe(2);
    expect(s.playbackRate.curve).toBeUndefined();
    expect(s.detune.value).toBe(300);
    expect(s.connected).toEqual(['bandpass']);
    expect(t.filters[0]).toMatchObject({ type: 'bandpass', frequency: { value: 1500 }, Q: { value: 0.8 } });
    const [curve, at, dur] = t.gains[0].curve!;
    expect([curve.length, at, dur]).toEqual([601, 2, 6]);
    expect(t.gains[0].value).toBe(1);
    expect(logs).toContain('[AudioExport] 1 clips | duração 8.50s | motor: OfflineAudioContext');
    expect(logs).toContain(
      '[AudioExport] "song.mp3" | timeline [2.000→8.000]s | offset 1.500s | speed 2.00x | pitch 3 st | mic true | gain[0]=0.500 gain[-1]=0.500',
    );
    expect(logs).toContain('[AudioExport] Mix pronto: 0.00s');
    expect(t.sent).toHaveLength(1);
    expect(t.sent[0]).toMatchObject({ cmd: 'save_export_audio', projectPath: '/p' });
    // 44-byte header and 2 stereo frames of 16-bit samples, as bare Base64.
    const wav = Buffer.from(String(t.sent[0].wavBase64), 'base64');
    expect(wav.length).toBe(44 + 8);
    expect(wav.subarray(0, 4).toString()).toBe('RIFF');
  });

  it('stops when the sound after beginmoment runs out, at a clamped rate, without detune', async () => {
    const t = setup({ '/p/a.wav': 4 });
    await AudioMixdown(
      [clip({ name: 'a.wav', start: 1, duration: 10, beginmoment: 1, keyframes: { speed: [{ id: 'k', time: 0, value: 15 }] } })],
      11, '/p', () => 0, t.deps,
    );
    expect(t.sources[0].started).toEqual([1, 1]);
    // 3 s of sound left at speed 15: 0.2 s of timeline.
    expect(t.sources[0].stopped).toBeCloseTo(1.2, 4);
    expect(t.sources[0].playbackRate.value).toBe(10);
    expect(t.sources[0].detune.value).toBe(0);
    expect(t.sources[0].connected).toEqual(['gain']);
  });

  // A clip sounds exactly over its own time on the timeline, its sound read at its speed.
  const speed = (...pairs: [number, number][]) => ({ speed: pairs.map(([time, value], i) => ({ id: `k${i}`, time, value })) });
  it.each([
    ['speed 1', {}, 10, { at: 1, length: 2, offset: 0.5, rates: [1, 1] }],
    ['speed 2: its whole time, not the first half of it', speed([0, 2]), 10, { at: 1, length: 2, offset: 0.5, rates: [2, 2] }],
    ['speed 0.5: not past its end', speed([0, 0.5]), 10, { at: 1, length: 2, offset: 0.5, rates: [0.5, 0.5] }],
    ['speed 2 whose sound runs out half-way', speed([0, 2]), 2.5, { at: 1, length: 1, offset: 0.5, rates: [2, 2] }],
    ['a ramp from 1 to 3', speed([0, 1], [2, 3]), 10, { at: 1, length: 2, offset: 0.5, rates: [1, 2, 3] }],
  ])('placement: %s', (_what, keyframes, sound, want) => {
    const place = clipPlacement(clip({ start: 1, duration: 2, beginmoment: 0.5, keyframes }), sound)!;
    expect([place.at, place.offset]).toEqual([want.at, want.offset]);
    expect(place.length).toBeCloseTo(want.length, 4);
    // Every 10 ms of its time: first, middle and last rates.
    const n = place.rates.length;
    expect(n).toBe(Math.round(want.length * 100) + 1);
    const picks = [0, (n - 1) / 2, n - 1].map((k) => place.rates[k]);
    expect(want.rates.length === 2 ? [picks[0], picks[2]] : picks).toEqual(want.rates);
  });

  it('a clip whose speed changes follows it with its rate over its time', async () => {
    const t = setup({ '/p/a.mp3': 30 });
    await AudioMixdown([clip({ name: 'a.mp3', start: 3, duration: 2, keyframes: speed([0, 1], [2, 3]) })], 5, '/p', () => 0, t.deps);
    const [s] = t.sources;
    expect([s.started, s.stopped]).toEqual([[3, 0], 5]);
    const [rates, at, dur] = s.playbackRate.curve!;
    expect([rates.length, at, dur, rates[0], rates[200]]).toEqual([201, 3, 2, 1, 3]);
  });

  it('leaves out a clip whose sound fails or whose beginmoment is past its end, and mixes the others', async () => {
    const t = setup({ '/p/long.mp3': 10, '/p/ok.mp3': 5 });
    const clips = [
      clip({ id: '1', name: 'missing.mp3' }),
      clip({ id: '2', name: 'long.mp3', beginmoment: 12 }),
      clip({ id: '3', name: 'ok.mp3' }),
    ];
    expect(await AudioMixdown(clips, 1, '/p', () => 0, t.deps)).toBe('sent');
    expect(t.sources).toHaveLength(1);
    expect(warns[0][0]).toBe('[AudioExport] Falha ao carregar "missing.mp3":');
    expect(String(warns[0][1])).toBe('Error: HTTP 404');
    expect(warns[1]).toEqual(['[AudioExport] "long.mp3" beginmoment 12s excede asset 10s']);
    expect(t.sent).toHaveLength(1);
  });

  it('logs any other error of a clip and goes on', async () => {
    const t = setup({ '/p/a.mp3': 5, '/p/b.mp3': 5 });
    // A clip of no length cannot take a gain curve.
    await AudioMixdown([clip({ name: 'a.mp3', duration: 0 }), clip({ name: 'b.mp3' })], 1, '/p', () => 0, t.deps);
    expect(errors[0][0]).toBe('[AudioExport] Erro no clip "a.mp3":');
    expect(t.sent).toHaveLength(1);
  });

  it('decodes each sound file once, however many clips use it', async () => {
    const t = setup({ '/p/talk.mp3': 60, '/p/other.mp3': 60 });
    const clips = [0, 10, 20, 30].map((s, i) => clip({ id: String(i), name: 'talk.mp3', start: s, beginmoment: s }));
    clips.push(clip({ id: 'o', name: 'other.mp3' }));
    await AudioMixdown(clips, 31, '/p', () => 0, t.deps);
    expect(t.fetched).toEqual(['/p/talk.mp3', '/p/other.mp3']);
    expect(t.decoded).toEqual(['/p/talk.mp3', '/p/other.mp3']);
    expect(t.sources.map((s) => s.buffer)).toHaveLength(5);
    expect(new Set(t.sources.slice(0, 4).map((s) => s.buffer)).size).toBe(1);
  });

  it.each([
    ['before rendering', 0],
    ['before sending', 1],
  ])('sends nothing when stopped %s', async (_when, falseAnswers) => {
    let asked = 0;
    const t = setup({ '/p/a.mp3': 5 }, { shouldStop: () => asked++ >= falseAnswers });
    expect(await AudioMixdown([clip({ name: 'a.mp3' })], 1, '/p', () => 0, t.deps)).toBe('stopped');
    expect(t.sent).toEqual([]);
  });

  it('renders at once but sends only when let, and not at all when stopped or refused meanwhile', async () => {
    let release!: () => void;
    let refuse!: (e: Error) => void;
    let stopped = false;
    // Resolves when the mix has reached the gate, waiting to send.
    let atGate!: Promise<void>;
    let arrive!: () => void;
    const expectGate = () => { atGate = new Promise<void>((r) => { arrive = r; }); };
    const gate = () => new Promise<void>((res, rej) => { release = res; refuse = rej; arrive(); });

    const sent = setup({ '/p/a.mp3': 5 }, { beforeSend: gate });
    expectGate();
    const run = AudioMixdown([clip({ name: 'a.mp3' })], 1, '/p', () => 0, sent.deps);
    await atGate;
    expect(sent.sent).toEqual([]);
    release();
    expect(await run).toBe('sent');
    expect(sent.sent).toHaveLength(1);

    const halted = setup({ '/p/a.mp3': 5 }, { beforeSend: gate, shouldStop: () => stopped });
    expectGate();
    const run2 = AudioMixdown([clip({ name: 'a.mp3' })], 1, '/p', () => 0, halted.deps);
    await atGate;
    stopped = true;
    release();
    expect(await run2).toBe('stopped');
    expect(halted.sent).toEqual([]);

    const refused = setup({ '/p/a.mp3': 5 }, { beforeSend: gate });
    expectGate();
    const run3 = AudioMixdown([clip({ name: 'a.mp3' })], 1, '/p', () => 0, refused.deps);
    await atGate;
    refuse(new Error('frames failed'));
    await expect(run3).rejects.toThrow('frames failed');
    expect(refused.sent).toEqual([]);
  });
});

declare const Buffer: { from(text: string, encoding: 'base64'): Uint8Array & { subarray(a: number, b: number): { toString(): string } } };
