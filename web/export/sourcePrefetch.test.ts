import { describe, expect, it } from 'vitest';
import { fetchLayerFrames } from '../compositor/frameSources';
import { clip, speedKeys } from '../model/testClips';
import { forwardOf, forwardingInvoke } from '../bridge/commands';
import { PrefetchStopped, SourcePrefetch, sourceRequests } from './sourcePrefetch';

const FOLDER = '/p';
const FPS = 10;

const clips = [
  clip({ id: 'title', name: 'Hello.png', type: 'text', start: 0, duration: 5 }),
  clip({ id: 'logo', name: 'logo.PNG', start: 0, duration: 5 }),
  clip({ id: 'music', name: 'song.MP3', type: 'audio', start: 0, duration: 5 }),
  clip({ id: 'fast', name: 'b.mp4', start: 1, duration: 4, beginmoment: 0.5, keyframes: { speed: speedKeys([0, 2]) } } as never),
  clip({ id: 'ended', name: 'c.mp4', start: 0, duration: 1.5 }),
];

/**
 * A back end that answers each request with its own description: a moment
 * later (once the code that asked has gone on), or never.
 */
function backEnd(answers: 'later' | 'never' = 'later') {
  const calls: string[] = [];
  const invoke = forwardingInvoke(async (command, args) => {
    const text = `${command} ${JSON.stringify(args)}`;
    calls.push(text);
    await (answers === 'never' ? new Promise(() => {}) : null);
    if (String((args as { path?: string }).path).endsWith('missing.mp4')) throw new Error('no such file');
    return `data:${text}`;
  });
  return { invoke, calls };
}

const decode = async (url: string) => ({ width: 1, height: 1, url }) as never;

async function drawSources(prefetch: SourcePrefetch, i: number) {
  const frames = await fetchLayerFrames(i / FPS, { topClips: { current: clips }, currentProjectPath: FOLDER, invoke: prefetch.invokeFor(i) }, decode);
  return frames.map((f) => [f.id, (f.img as unknown as { url: string } | null)?.url ?? null]);
}

describe('SourcePrefetch', () => {
  it('sends ahead exactly the requests the frame drawing makes, and the drawing makes none of its own', async () => {
    const plain = backEnd();
    const expected = await fetchLayerFrames(1.5, { topClips: { current: clips }, currentProjectPath: FOLDER, invoke: plain.invoke }, decode);

    const be = backEnd();
    const prefetch = new SourcePrefetch(be.invoke, clips, FOLDER, FPS);
    prefetch.prefetch(15);
    expect(be.calls.sort()).toEqual(plain.calls.sort());
    const got = await drawSources(prefetch, 15);
    expect(got).toEqual(expected.map((f) => [f.id, (f.img as unknown as { url: string } | null)?.url ?? null]));
    expect(be.calls).toHaveLength(plain.calls.length);
    expect(prefetch.size).toBe(0);
  });

  it('a still image wanted by every frame of the window is asked for once; video frames once per frame', async () => {
    const be = backEnd();
    const prefetch = new SourcePrefetch(be.invoke, clips, FOLDER, FPS);
    for (let i = 20; i < 24; i++) prefetch.prefetch(i);
    for (let i = 20; i < 24; i++) await drawSources(prefetch, i);
    prefetch.prefetch(24); // the window moved on before the image left the cache? it did: all four took it
    await drawSources(prefetch, 24);
    const images = be.calls.filter((c) => c.startsWith('get_image_data'));
    const videos = be.calls.filter((c) => c.startsWith('get_video_frame'));
    expect(images).toHaveLength(2);
    expect(videos).toHaveLength(5);
    expect(videos[0]).toBe('get_video_frame {"path":"/p/videos/b.mp4","timeMs":2500}');
  });

  it('a frame drawn while the next ones are in the window shares the image with them', async () => {
    const be = backEnd();
    const prefetch = new SourcePrefetch(be.invoke, clips, FOLDER, FPS);
    prefetch.prefetch(0);
    prefetch.prefetch(1);
    await drawSources(prefetch, 0);
    prefetch.prefetch(2);
    await drawSources(prefetch, 1);
    await drawSources(prefetch, 2);
    expect(be.calls.filter((c) => c.startsWith('get_image_data'))).toHaveLength(1);
  });

  it('a failed request leaves the layer out for that frame, as without prefetching', async () => {
    const be = backEnd();
    const withMissing = [clip({ id: 'gone', name: 'missing.mp4', start: 0, duration: 5 }), ...clips];
    const prefetch = new SourcePrefetch(be.invoke, withMissing, FOLDER, FPS);
    prefetch.prefetch(3);
    const frames = await fetchLayerFrames(0.3, { topClips: { current: withMissing }, currentProjectPath: FOLDER, invoke: prefetch.invokeFor(3) }, decode);
    expect(frames.map((f) => f.id)).toEqual(['ended', 'logo', 'title']);
  });

  it('other commands and requests not sent ahead pass through', async () => {
    const be = backEnd();
    const prefetch = new SourcePrefetch(be.invoke, clips, FOLDER, FPS);
    await prefetch.invokeFor(4)('sync_video_effect', { settingsFolder: '/s', videoName: 'g.mp4' });
    await prefetch.invokeFor(4)('get_video_frame', { path: '/s/effects/g.mp4', timeMs: 400 });
    expect(be.calls).toEqual(['sync_video_effect {"settingsFolder":"/s","videoName":"g.mp4"}', 'get_video_frame {"path":"/s/effects/g.mp4","timeMs":400}']);
  });

  it('release drops what a frame did not take', () => {
    const be = backEnd();
    const prefetch = new SourcePrefetch(be.invoke, clips, FOLDER, FPS);
    prefetch.prefetch(30);
    prefetch.prefetch(31);
    prefetch.release(30);
    expect(prefetch.size).toBe(2); // frame 31's video frame and the shared image
    prefetch.release(31);
    expect(prefetch.size).toBe(0);
  });

  it('stop fails a drawing that waits for a source at once, and sends nothing more', async () => {
    const be = backEnd('never');
    const prefetch = new SourcePrefetch(be.invoke, clips, FOLDER, FPS);
    prefetch.prefetch(12);
    const [command, args] = sourceRequests(clips, 1.2, FOLDER).find(([c]) => c === 'get_video_frame')!;
    const waiting = forwardOf(prefetch.invokeFor(12))(command, args);
    expect(be.calls).toHaveLength(sourceRequests(clips, 1.2, FOLDER).length);
    prefetch.stop();
    // the back end never answers: only the stop can end the wait, within a turn of the event loop
    const turn = new Promise((r) => setTimeout(() => r('still waiting'), 0));
    await expect(Promise.race([waiting, turn])).rejects.toBeInstanceOf(PrefetchStopped);
    const n = be.calls.length;
    prefetch.prefetch(13);
    await expect(prefetch.invokeFor(13)('get_image_data', { path: '/p/videos/logo.PNG' })).rejects.toBeInstanceOf(PrefetchStopped);
    expect(be.calls).toHaveLength(n);
    expect(prefetch.size).toBe(0);
  });

  it('records the time from request to answer', async () => {
    const be = backEnd();
    const times: number[] = [];
    const clock = { t: 100 };
    const prefetch = new SourcePrefetch(be.invoke, clips, FOLDER, FPS, (ms) => times.push(ms), () => clock.t);
    prefetch.prefetch(0);
    clock.t = 130;
    await drawSources(prefetch, 0);
    expect(times).toEqual([30, 30]);
  });
});
