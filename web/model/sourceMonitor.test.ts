import { describe, expect, it } from 'vitest';
import type { OpeningDeps } from './sourceMonitor';
import {
  FrameOrder,
  clockText,
  frameRequestAllowed,
  markText,
  markTime,
  mediaServerUrl,
  openSourceAsset,
  scrubLayout,
  scrubTime,
  sourceAudioPath,
  sourceKeyAction,
  sourceRangePayload,
  sourceTick,
} from './sourceMonitor';

describe('sound source', () => {
  it.each([
    ['/home/u/p/extracted_audios/clip.mp3', 'http://127.0.0.1:1234/%2Fhome%2Fu%2Fp%2Fextracted_audios%2Fclip.mp3'],
    ['/a b/ação #1?.mp3', 'http://127.0.0.1:1234/%2Fa%20b%2Fa%C3%A7%C3%A3o%20%231%3F.mp3'],
    ["/x/-_.!~*'()&=+.wav", "http://127.0.0.1:1234/%2Fx%2F-_.!~*'()%26%3D%2B.wav"],
  ])('%j is served at %j', (path, url) => {
    expect(mediaServerUrl(path)).toBe(url);
  });

  it.each([
    ['clip.mp4', '/p/extracted_audios/clip.mp3'],
    ['holiday.MOV', '/p/extracted_audios/holiday.mp3'],
    ['a.b.mkv', '/p/extracted_audios/a.b.mp3'],
    ['song.mp3', '/p/videos/song.mp3'],
    ['still.png', '/p/videos/still.png'],
    ['noext', '/p/videos/noext'],
  ])('%j plays from %j', (name, path) => {
    expect(sourceAudioPath('/p', name)).toBe(path);
  });
});

describe('frame requests', () => {
  it.each([
    [1000, 0, true],
    [1049, 1000, false],
    [1050, 1000, true],
    [1000, 1000, false],
  ])('at %i after a request at %i: %j', (now, last, ok) => {
    expect(frameRequestAllowed(now, last)).toBe(ok);
  });

  it('never shows an answer older than the one shown', () => {
    const order = new FrameOrder();
    const a = order.next();
    const b = order.next();
    const c = order.next();
    expect([order.accept(b), order.accept(a), order.accept(c), order.accept(c)]).toEqual([true, false, true, false]);
  });
});

describe('sourceTick', () => {
  it.each([
    ['playing element: the clock follows it', { audioOk: true, audioPaused: false, audioTime: 3.3, clock: 1, duration: 10 }, { clock: 3.3, replay: false, stop: false }],
    ['paused element (its end reached): asked again, clock advances', { audioOk: true, audioPaused: true, audioTime: 10, clock: 9.95, duration: 10 }, { clock: 10.05, replay: true, stop: false }],
    ['no element: clock advances', { audioOk: false, audioPaused: true, audioTime: 0, clock: 1, duration: 10 }, { clock: 1.1, replay: false, stop: false }],
    ['no element: stops at the known duration', { audioOk: false, audioPaused: true, audioTime: 0, clock: 9.95, duration: 10 }, { clock: 10, replay: false, stop: true }],
    ['no element, unknown duration: runs on', { audioOk: false, audioPaused: true, audioTime: 0, clock: 99.9, duration: 0 }, { clock: 100, replay: false, stop: false }],
  ])('%s', (_, input, out) => {
    const r = sourceTick(input);
    expect(r.replay).toBe(out.replay);
    expect(r.stop).toBe(out.stop);
    expect(r.clock).toBeCloseTo(out.clock, 9);
  });
});

describe('marks and scrub bar', () => {
  it.each([
    [true, 4.25, 9, 4.25],
    [true, undefined, 9, 0],
    [true, NaN, 9, 0],
    [false, 4.25, 9, 9],
  ])('element usable %j, its time %j, clock %j: marks %j', (ok, t, clock, m) => {
    expect(markTime(ok, t, clock)).toBe(m);
  });

  it.each([
    [150, 100, 200, 20, 5],
    [50, 100, 200, 20, 0],
    [400, 100, 200, 20, 20],
    [150, 100, 200, 0, null],
    [150, 100, 200, -1, null],
  ])('click at %i on a bar at %i, %i wide, duration %i gives %j', (x, left, width, d, t) => {
    expect(scrubTime(x, left, width, d)).toBe(t);
  });

  it.each([
    [2, 6, 4, 8, { bandLeft: 0.25, bandWidth: 0.5, clock: 0.5 }],
    [6, 2, 4, 8, { bandLeft: 0.25, bandWidth: 0.5, clock: 0.5 }],
    [0.5, 0.75, 0.25, 0, { bandLeft: 0.5, bandWidth: 0.25, clock: 0.25 }],
  ])('in %j out %j at %j over %j', (i, o, t, d, layout) => {
    expect(scrubLayout(i, o, t, d)).toEqual(layout);
  });

  it.each([
    [2, 5, { name: 'a.mp4', beginmoment: 2, duration: 3, id: 'u' }],
    [5, 2, { name: 'a.mp4', beginmoment: 5, duration: -3, id: 'u' }],
    [0, 0, { name: 'a.mp4', beginmoment: 0, duration: 0, id: 'u' }],
  ])('range in %j out %j', (i, o, payload) => {
    expect(sourceRangePayload('a.mp4', i, o, 'u')).toEqual(payload);
  });

  it.each([
    [0, '0.000s', '0.00s'],
    [1.23456, '1.235s', '1.23s'],
    [65.5, '65.500s', '65.50s'],
  ])('%j reads %j and %j', (t, clock, mark) => {
    expect(clockText(t)).toBe(clock);
    expect(markText(t)).toBe(mark);
  });
});

it.each([
  [{ keyCode: 32, key: ' ' }, 'toggle'],
  [{ keyCode: 73, key: 'i' }, 'in'],
  [{ keyCode: 73, key: 'I' }, 'in'],
  [{ keyCode: 79, key: 'O' }, 'out'],
  [{ keyCode: 80, key: 'p' }, null],
])('key %j does %j', (e, action) => {
  expect(sourceKeyAction(e)).toBe(action);
});

describe('opening an asset', () => {
  // The first picture never arrives: the length and the sound must not wait for it.
  function opening(duration: () => Promise<{ duration: number }>) {
    const log: string[] = [];
    let live = true;
    const deps: OpeningDeps = {
      drawFirstFrame: () => {
        log.push('frame');
        return new Promise(() => {});
      },
      getDuration: (path) => {
        log.push('duration ' + path);
        return duration();
      },
      setDuration: (d) => log.push('length ' + d),
      setAudioSource: (url) => log.push('sound ' + url),
      live: () => live,
    };
    return { deps, log, close: () => { live = false; } };
  }

  it.each([
    ['a known length', () => Promise.resolve({ duration: 6 }), 'length 6'],
    ['a failed probe', () => Promise.reject(new Error('x')), 'length 0'],
  ])('asks for the picture, the length and the sound at once (%s)', async (_, answer, length) => {
    const w = opening(answer);
    openSourceAsset('/p', 'same.mp4', w.deps);
    expect(w.log).toEqual(['frame', 'duration /p/videos/same.mp4', 'sound ' + mediaServerUrl('/p/extracted_audios/same.mp3')]);
    await Promise.resolve();
    await Promise.resolve();
    expect(w.log[3]).toBe(length);
  });

  it('drops a length that arrives after another asset opened', async () => {
    const w = opening(() => Promise.resolve({ duration: 6 }));
    openSourceAsset('/p', 'same.mp4', w.deps);
    w.close();
    await Promise.resolve();
    await Promise.resolve();
    expect(w.log).toHaveLength(3);
  });
});
