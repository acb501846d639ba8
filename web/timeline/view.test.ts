import { describe, expect, it } from 'vitest';
import type { Track } from './types';
import {
  keepUnchangedRows,
  changeZoom,
  clipsOfRow,
  cursorFromClick,
  cursorFromKnob,
  fadeWidths,
  formatTime,
  hasInTransition,
  jumpToEdgeTarget,
  marqueeRect,
  marqueeSelection,
  resizedTimelineHeight,
  rulerTicks,
  thumbRequests,
  timelineRows,
  waveformBars,
  wheelZoomStep,
} from './view';
import { clipFactory } from './testClips';

const clip = clipFactory({ duration: 5, originalduration: 5 });

describe('formatTime', () => {
  it.each([
    [0, '00:00.00'],
    [65.5, '01:05.50'],
    [3725.25, '01:02:05.25'],
    [0.29, '00:00.28'],
    [59.999, '00:59.99'],
    [60, '01:00.00'],
    [3599.5, '59:59.50'],
    [3600, '01:00:00.00'],
    [36000 + 61.5, '10:01:01.50'],
    [Number.NaN, '00:00.00'],
  ])('%s gives %s', (s, text) => {
    expect(formatTime(s)).toBe(text);
  });
});

describe('zoom', () => {
  it.each([
    // zoom, step, result
    [10, 10, 20],
    [200, 20, 200],
    [195, 10, 200],
    [15, -10, 5],
    [5, -10, 1],
    [1, -20, 1],
    [100, -20, 80],
  ])('%s with a step of %s becomes %s', (zoom, step, result) => {
    expect(changeZoom(zoom, step)).toBe(result);
  });

  it.each([
    [120, -20],
    [-120, 20],
    [1, -20],
  ])('a wheel delta of %s steps by %s', (delta, step) => {
    expect(wheelZoomStep(delta)).toBe(step);
  });
});

describe('ruler', () => {
  const ticks = rulerTicks();
  it('has 150 ticks every 5 s, the last at 745 s', () => {
    expect(ticks).toHaveLength(150);
    expect(ticks[0].time).toBe(0);
    expect(ticks[ticks.length - 1].time).toBe(745);
    expect(ticks.some((t) => t.time === 750)).toBe(false);
  });
  it('labels the multiples of 30 s only', () => {
    const labelled = ticks.filter((t) => t.label !== null);
    expect(labelled.map((t) => t.time)).toEqual([0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360, 390, 420, 450, 480, 510, 540, 570, 600, 630, 660, 690, 720]);
    expect(labelled[2].label).toBe('01:00.00');
  });
});

describe('rows and blocks', () => {
  it('one row per id, the later entry winning, non-audio first, by id', () => {
    const tracks: Track[] = [
      { id: 3, type: 'audio' },
      { id: 2, type: 'video' },
      { id: 0, type: 'text' },
      { id: 1, type: 'audio' },
      { id: 2, type: 'video', lock: true },
    ];
    const rows = timelineRows(tracks);
    expect(rows.map((t) => t.id)).toEqual([0, 2, 1, 3]);
    expect(rows[1].lock).toBe(true);
  });

  it('draws clips with an asset or a type only', () => {
    const clips = [
      clip({ id: 'a', name: 'x.mp4' }),
      clip({ id: 'b', name: 'gone.mp4', type: undefined }),
      clip({ id: 'c', name: 'y.mp3', type: undefined }),
      clip({ id: 'd', trackId: 1 }),
    ];
    expect(clipsOfRow(clips, 0, new Set(['y.mp3'])).map((c) => c.id)).toEqual(['a', 'c']);
  });

  it('fade widths use the audio fades of audio assets', () => {
    const c = clip({ fadein: 1, fadeout: 2, fadeinAudio: 3, fadeoutAudio: 0.5 });
    expect(fadeWidths(c, 'video', 10)).toEqual({ fadeIn: 10, fadeOut: 20 });
    expect(fadeWidths(c, 'audio', 10)).toEqual({ fadeIn: 30, fadeOut: 5 });
    expect(fadeWidths(clip(), 'image', 10)).toEqual({ fadeIn: 0, fadeOut: 0 });
  });

  it.each([
    [undefined, false],
    [[], false],
    [[{ id: 't', name: 'dissolve', duration: 0.5 }], true],
    [[{ id: 't', name: 'dissolve', duration: 0.5, type: 'in' as const }], true],
  ])('transition marker for %j: %s', (transitions, shown) => {
    expect(hasInTransition(clip({ transitions }))).toBe(shown);
  });

  it('waveform bars fill 300 units, centred', () => {
    expect(waveformBars([0.5, 1, 0])).toEqual([
      { x: 0, y: 37.5, w: 99, h: 75 },
      { x: 100, y: 0, w: 99, h: 150 },
      { x: 200, y: 75, w: 99, h: 0 },
    ]);
    expect(waveformBars([])).toEqual([]);
  });
});

describe('time cursor from the pointer', () => {
  it.each([
    // pointer x, left edge, zoom, time
    [300, 200, 10, 9.95],
    [200 + 1000, 200, 100, 9.95],
    [200, 200, 10, 0], // 0.05 s before the lanes' edge clamps to 0
    [100, 200, 10, 0],
  ])('a click at %s with the edge at %s and zoom %s goes to %s', (x, left, zoom, t) => {
    expect(cursorFromClick(x, left, zoom)).toBeCloseTo(t, 9);
  });

  it.each([
    // pointer x, container left, scroll, header width, zoom, time
    [10 + 207 + 100, 10, 0, 192, 10, 10],
    [10 + 207 + 100, 10, 500, 192, 10, 60],
    [50, 10, 0, 192, 10, 0],
    [10 + 207 + 40, 10, 0, 192, 20, 2],
  ])('the knob at %s (left %s, scroll %s, header %s, zoom %s) gives %s', (x, left, scroll, header, zoom, t) => {
    expect(cursorFromKnob(x, left, scroll, header, zoom)).toBeCloseTo(t, 9);
  });

  const clips = [clip({ id: 'a', start: 2, duration: 3 }), clip({ id: 'b', start: 5, duration: 5, trackId: 1 })];
  it.each([
    // current, direction, target
    [0, -1, 0],
    [1, -1, 0],
    [6, -1, 5],
    [5, -1, 2],
    [5, 1, 10],
    [0, 1, 2],
    [10, 1, null],
    [20, -1, 10],
  ] as const)('jumpToEdge from %s by %s goes to %s', (current, dir, target) => {
    expect(jumpToEdgeTarget(clips, current, dir)).toBe(target);
  });
});

describe('rubber band', () => {
  // Visible order: video 0, text 2, audio 1 -> rows 0, 1, 2 (tops 94, 158, 222).
  const tracks: Track[] = [
    { id: 0, type: 'video' },
    { id: 1, type: 'audio' },
    { id: 2, type: 'text' },
  ];
  const clips = [
    clip({ id: 'v', trackId: 0, start: 0, duration: 5 }), // x 200..250, y 94..154
    clip({ id: 'a', trackId: 1, start: 10, duration: 5, type: 'audio' }), // x 300..350, y 222..282
    clip({ id: 't', trackId: 2, start: 3, duration: 1, type: 'text' }), // x 230..240, y 158..218
    clip({ id: 'x', trackId: 9, start: 0, duration: 1 }), // no track: row -1, y 30..90
  ];
  it.each([
    ['around the video clip', { x: 190, y: 100 }, { x: 260, y: 120 }, 0, ['v']],
    ['drawn backwards', { x: 260, y: 120 }, { x: 190, y: 100 }, 0, ['v']],
    ['across the rows', { x: 235, y: 100 }, { x: 236, y: 300 }, 0, ['v', 't']],
    ['touching edges only', { x: 250, y: 154 }, { x: 300, y: 158 }, 0, []],
    ['the row of a clip without a track', { x: 0, y: 40 }, { x: 300, y: 50 }, 0, ['x']],
    ['scrolled by 100 px', { x: 200, y: 230 }, { x: 210, y: 240 }, 100, ['a']],
  ])('%s', (_, a, b, scroll, ids) => {
    expect(marqueeSelection(clips, tracks, marqueeRect(a, b), 10, scroll)).toEqual(ids);
  });
});

describe('footer height while resizing', () => {
  it.each([
    [1000, 700, 300],
    [1000, 849, 151],
    [1000, 850, null], // 150 is not above the minimum
    [1000, 200, null], // 800 is not below 80 %
    [1000, 201, 799],
  ])('window %s, pointer at %s: %s', (h, y, result) => {
    expect(resizedTimelineHeight(h, y)).toBe(result);
  });
});

describe('thumbnail requests', () => {
  const kinds = new Map([
    ['v.mp4', 'video'],
    ['i.png', 'image'],
    ['s.mp3', 'audio'],
  ]);
  const clips = [
    clip({ id: 'a', name: 'v.mp4', beginmoment: 1, duration: 4 }),
    clip({ id: 'b', name: 'i.png' }),
    clip({ id: 'c', name: 's.mp3', type: 'audio' }),
    clip({ id: 'd', name: 'gone.mp4' }),
    clip({ id: 'e', name: 'v.mp4', beginmoment: 0, duration: 2.5 }),
  ];
  it('asks for video clips whose window has no entry, first and last frame', () => {
    expect(thumbRequests(clips, kinds, {}, new Set())).toEqual([
      { key: 'a-1-4', name: 'v.mp4', times: [1, 5] },
      { key: 'e-0-2.5', name: 'v.mp4', times: [0, 2.5] },
    ]);
  });
  it('skips windows already made or being fetched, and asks for a key once', () => {
    const twice = [...clips, clips[0]];
    expect(thumbRequests(twice, kinds, { 'a-1-4': { start: '', end: '' } }, new Set(['e-0-2.5']))).toEqual([]);
    expect(thumbRequests(twice, kinds, {}, new Set()).map((r) => r.key)).toEqual(['a-1-4', 'e-0-2.5']);
  });
  it('a trimmed window is a new key', () => {
    const trimmed = [clip({ id: 'a', name: 'v.mp4', beginmoment: 1.5, duration: 3.5 })];
    expect(thumbRequests(trimmed, kinds, { 'a-1-4': { start: 'x', end: 'y' } }, new Set())[0].key).toBe('a-1.5-3.5');
  });
});

describe('keepUnchangedRows', () => {
  it('keeps the list of a row whose clips are the same objects in the same order, and takes the others anew', () => {
    const a = { id: 'a' };
    const b = { id: 'b' };
    const b2 = { id: 'b' };
    const prev = new Map([[0, [a]], [1, [b]], [2, [a, b]]]);
    const next = keepUnchangedRows(prev, new Map([[0, [a]], [1, [b2]], [2, [b, a]], [3, [a]]]));
    expect(next.get(0)).toBe(prev.get(0));
    expect(next.get(1)).toEqual([b2]);
    expect(next.get(1)).not.toBe(prev.get(1));
    expect(next.get(2)).toEqual([b, a]);
    expect(next.get(3)).toEqual([a]);
  });

  it('takes the first lists as they are', () => {
    const first = new Map([[0, [{ id: 'a' }]]]);
    expect(keepUnchangedRows(null, first)).toBe(first);
  });
});
