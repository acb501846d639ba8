import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Clip } from '../model/types';
import { clipsDrawnAt, fetchLayerFrames, layerRequest, newPictureCache, sourceTimeMs } from './frameSources';
import { clip, speedKeys } from '../model/testClips';
import { forwardingInvoke } from '../bridge/commands';
import type { Forward } from '../bridge/commands';

afterEach(() => vi.restoreAllMocks());

describe('source time', () => {
  it.each([
    ['no speed keys', clip({ start: 10, beginmoment: 5 }), 7500],
    ['constant speed 2', clip({ start: 10, beginmoment: 5, keyframes: { speed: speedKeys([0, 2]) } }), 10000],
  ])('%s: drawn at 12.5 s asks for the right ms', (_w, c, ms) => {
    expect(sourceTimeMs(c, 12.5)).toBe(ms);
  });

  // Frame i of a 30-fps timeline over a 30-fps source: the time asked for
  // must not pass the timestamp of source frame i (i / 30 s).
  it.each([1, 2, 5, 8, 29])('frame %i at 30 fps asks for no later than its own timestamp', (i) => {
    const ms = sourceTimeMs(clip({ start: 0 }), i / 30);
    expect(ms).toBe(Math.floor((i * 1000) / 30));
    expect(ms / 1000).toBeLessThanOrEqual(i / 30);
    expect(ms / 1000).toBeGreaterThan((i - 1) / 30);
  });

  it('is rounded down to the millisecond', () => {
    expect(sourceTimeMs(clip(), 1.0005)).toBe(1000);
  });
});

describe('layerRequest', () => {
  it.each([
    ['a video', clip({ name: 'a.mp4' }), { kind: 'video', path: '/p/videos/a.mp4', timeMs: 2000 }],
    ['an image, any case', clip({ name: 'a.JPeG' }), { kind: 'image', path: '/p/videos/a.JPeG' }],
    ['an image typed video', clip({ name: 'b.webp', type: 'video' }), { kind: 'image', path: '/p/videos/b.webp' }],
    ['a sound in capitals, whatever its type', clip({ name: 'S.MP3', type: 'video' }), { kind: 'none' }],
    ['an m4a', clip({ name: 'x.m4a', type: 'audio' }), { kind: 'none' }],
    ['a flac', clip({ name: 'x.FLAC' }), { kind: 'none' }],
    ['a text', clip({ type: 'text', name: 'Hello' }), { kind: 'text' }],
    // A text clip is drawn as text whatever it reads.
    ['a text reading like a sound file', clip({ type: 'text', name: 'song.mp3' }), { kind: 'text' }],
    ['a text reading like an image file', clip({ type: 'text', name: 'logo.png' }), { kind: 'text' }],
    ['an unknown name', clip({ name: 'noext', type: undefined }), { kind: 'video', path: '/p/videos/noext', timeMs: 2000 }],
  ])('%s', (_w, c, want) => {
    expect(layerRequest(c, 2, '/p')).toEqual(want);
  });
});

describe('clipsDrawnAt', () => {
  it('reverses to bottom-first and leaves out a clip at its exact end', () => {
    const top = [clip({ id: 'top', start: 0, duration: 5 }), clip({ id: 'bottom', start: 0, duration: 10 })];
    expect(clipsDrawnAt(top, 2).map((c) => c.id)).toEqual(['bottom', 'top']);
    expect(clipsDrawnAt(top, 5).map((c) => c.id)).toEqual(['bottom']);
  });
});

describe('fetchLayerFrames', () => {
  const picture = (url: string) => ({ width: 4, height: 2, url }) as never;

  function ctx(topClips: Clip[] | null, forward: Forward) {
    return { topClips: { current: topClips }, currentProjectPath: '/p', invoke: forwardingInvoke(forward) };
  }

  it('keeps timeline order when the answers arrive in the opposite order', async () => {
    const top = [clip({ id: 'top', name: 'b.png' }), clip({ id: 'bottom', name: 'a.mp4' })];
    // Each request waits until the test answers it.
    const asked: [string, (answer: string) => void][] = [];
    const invoke: Forward = (cmd) => new Promise((resolve) => asked.push([cmd, resolve]));
    const fetched = fetchLayerFrames(1, ctx(top, invoke), async (u) => picture(u));
    await new Promise((r) => setTimeout(r, 0));
    // both asked for, the later request answered first
    expect(asked.map(([cmd]) => cmd).sort()).toEqual(['get_image_data', 'get_video_frame']);
    for (const [cmd, answer] of asked.reverse()) {
      answer(`data:${cmd}`);
      await Promise.resolve();
    }
    const frames = await fetched;
    expect(frames.map((f) => [f.id, (f.img as unknown as { url: string }).url])).toEqual([
      ['bottom', 'data:get_video_frame'],
      ['top', 'data:get_image_data'],
    ]);
  });

  it('sends the commands with the media path and the source time', async () => {
    const calls: unknown[] = [];
    const invoke: Forward = async (cmd, args) => {
      calls.push([cmd, args]);
      return 'data:x';
    };
    await fetchLayerFrames(12.5, ctx([clip({ start: 10, beginmoment: 5, name: 'v.mov' }), clip({ id: 'i', name: 'i.png', start: 10 })], invoke), async () => picture('x'));
    expect(calls).toEqual([
      ['get_image_data', { path: '/p/videos/i.png' }],
      ['get_video_frame', { path: '/p/videos/v.mov', timeMs: 7500 }],
    ]);
  });

  it('leaves out a failed layer with a warning naming the clip; the others stay', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const top = [clip({ id: 'bad', name: 'gone.mp4' }), clip({ id: 'ok', name: 'a.png' }), clip({ id: 't', type: 'text', name: 'x' })];
    const invoke: Forward = async (cmd) => {
      if (cmd === 'get_video_frame') throw 'Unable to read the video frame';
      return 'data:ok';
    };
    const frames = await fetchLayerFrames(1, ctx(top, invoke), async () => picture('x'));
    expect(frames.map((f) => f.id)).toEqual(['t', 'ok']);
    expect(frames[0].img).toBeNull();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(String(warn.mock.calls[0][0])).toContain('bad');
    expect(warn.mock.calls[0][1]).toBe('Unable to read the video frame');
  });

  it('leaves out a picture that cannot be decoded, with a warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const frames = await fetchLayerFrames(1, ctx([clip({ id: 'z', name: 'a.png' })], async () => 'data:'), async () => null);
    expect(frames).toEqual([]);
    expect(String(warn.mock.calls[0][0])).toContain('z');
  });

  it('an empty holder gives no layers', async () => {
    expect(await fetchLayerFrames(1, ctx(null, async () => ''), async () => null)).toEqual([]);
  });

  it('layers of one picture share one grab and one decoded picture', async () => {
    const invoke = vi.fn(async () => 'data:v');
    const decode = vi.fn(async (u: string) => picture(u));
    const top = [1, 2, 3].map((n) => clip({ id: `c${n}`, name: 'same.mp4' }));
    const frames = await fetchLayerFrames(1, ctx(top, invoke), decode);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(decode).toHaveBeenCalledTimes(1);
    expect(new Set(frames.map((f) => f.img)).size).toBe(1);
  });

  it('a cache carries pictures between calls, holds no more than its size and asks again after a failure', async () => {
    const cache = newPictureCache(2);
    let fail = true;
    const invoke = vi.fn(async () => {
      if (fail) throw 'busy';
      return 'data:v';
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const at = (name: string) => fetchLayerFrames(1, ctx([clip({ name })], invoke), async (u) => picture(u), cache);
    expect(await at('a.mp4')).toEqual([]);
    fail = false;
    const first = await at('a.mp4');
    const again = await at('a.mp4');
    expect(again[0].img).toBe(first[0].img);
    expect(invoke).toHaveBeenCalledTimes(2);
    await at('b.mp4');
    await at('c.mp4');
    expect(cache.size).toBe(2);
    await at('a.mp4');
    expect(invoke).toHaveBeenCalledTimes(5);
  });
});
