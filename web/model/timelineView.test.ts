import { describe, expect, it } from 'vitest';
import type { Track } from './types';
import {
  keepUnchangedRows,
  changeZoom,
  clipsByRowId,
  cursorFromClick,
  cursorFromKnob,
  fadeWidths,
  formatTime,
  hasInTransition,
  jumpToEdgeTarget,
  marqueeRect,
  marqueeSelection,
  resizedTimelineHeight,
  rulerLabelStep,
  rulerTicks,
  thumbRequests,
  ticksInSpan,
  waveformBars,
  wheelZoomStep,
} from './timelineView';
import { clipFactory } from './testClips';
import { timelineRows } from './helpers';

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
  const ticks = rulerTicks(10);
  it('has 150 ticks every 5 s, the last at 745 s', () => {
    expect(ticks).toHaveLength(150);
    expect(ticks[0].time).toBe(0);
    expect(ticks[ticks.length - 1].time).toBe(745);
    expect(ticks.some((t) => t.time === 750)).toBe(false);
  });
  it('labels the multiples of 30 s only at the default zoom', () => {
    const labelled = ticks.filter((t) => t.label !== null);
    expect(labelled.map((t) => t.time)).toEqual([0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360, 390, 420, 450, 480, 510, 540, 570, 600, 630, 660, 690, 720]);
    expect(labelled[2].label).toBe('01:00.00');
  });
  it.each([
    // zoom, label step (s): labels at least 64 px apart
    [1, 120],
    [2, 60],
    [3, 30],
    [10, 30],
    [200, 30],
  ])('at zoom %s labels every %s s, ticks unchanged', (zoom, step) => {
    expect(rulerLabelStep(zoom) * zoom).toBeGreaterThanOrEqual(64);
    const zt = rulerTicks(zoom);
    expect(zt.map((t) => t.time)).toEqual(ticks.map((t) => t.time));
    expect(zt.filter((t) => t.label !== null).map((t) => t.time)).toEqual(ticks.map((t) => t.time).filter((t) => t % step === 0));
  });
});

describe('ruler ticks of a time span', () => {
  it.each([
    // zoom, span (s), drawn tick times: a tick left of the span stays while its label can reach in
    [10, [100, 130], [95, 100, 105, 110, 115, 120, 125, 130]],
    [200, [100, 102], [100]],
    [1, [0, 20], [0, 5, 10, 15, 20]],
    [1, [700, 800], [640, 645, 650, 655, 660, 665, 670, 675, 680, 685, 690, 695, 700, 705, 710, 715, 720, 725, 730, 735, 740, 745]],
    [10, [-40, -10], []],
  ])('at zoom %s over %j draws %j', (zoom, [from, to], times) => {
    expect(ticksInSpan(rulerTicks(zoom), from, to, zoom).map((t) => t.time)).toEqual(times);
  });
  it('keeps the labels of the ticks it draws', () => {
    const drawn = ticksInSpan(rulerTicks(10), 55, 65, 10);
    expect(drawn.find((t) => t.time === 60)?.label).toBe('01:00.00');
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
    const byRow = clipsByRowId(clips, [{ id: 0, type: 'video' }, { id: 1, type: 'video' }, { id: 2, type: 'audio' }], new Set(['y.mp3']));
    expect([...byRow].map(([id, list]) => [id, list.map((c) => c.id)])).toEqual([[0, ['a', 'c']], [1, ['d']], [2, []]]);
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
  // Rows as drawn: video 0, text 2, audio 1; their lanes' tops at y 46, 116,
  // 186 (blocks 6 px in); time 0 at x 208.
  const tracks: Track[] = [
    { id: 0, type: 'video' },
    { id: 1, type: 'audio' },
    { id: 2, type: 'text' },
  ];
  const clips = [
    clip({ id: 'v', trackId: 0, start: 0, duration: 5 }), // x 208..258, y 52..104
    clip({ id: 'v2', trackId: 0, start: 10, duration: 2 }), // x 308..328, y 52..104
    clip({ id: 'a', trackId: 1, start: 10, duration: 5, type: 'audio' }), // x 308..358, y 192..244
    clip({ id: 't', trackId: 2, start: 3, duration: 1, type: 'text' }), // x 238..248, y 122..174
    clip({ id: 'x', trackId: 9, start: 0, duration: 1 }), // no track: not drawn
    clip({ id: 'u', trackId: 0, start: 20, duration: 5, name: 'gone.mp4', type: undefined }), // no asset, no type: not drawn
  ];
  const rows = timelineRows(tracks);
  const view = (zoom: number, scrollLeft = 0, scrollTop = 0) => ({ zoom, scrollLeft, scrollTop });
  it.each([
    ['around the first video clip', { x: 200, y: 60 }, { x: 270, y: 90 }, view(10), ['v']],
    ['drawn backwards', { x: 270, y: 90 }, { x: 200, y: 60 }, view(10), ['v']],
    ['over the upper half of the text lane: its clip, not the video clips above', { x: 200, y: 118 }, { x: 400, y: 140 }, view(10), ['t']],
    ['across the rows', { x: 243, y: 60 }, { x: 244, y: 300 }, view(10), ['v', 't']],
    ['below the last lane: nothing', { x: 0, y: 250 }, { x: 600, y: 300 }, view(10), []],
    ['over the ruler: nothing', { x: 0, y: 0 }, { x: 600, y: 40 }, view(10), []],
    ['touching edges only', { x: 258, y: 104 }, { x: 308, y: 122 }, view(10), []],
    ['scrolled right by 100 px', { x: 200, y: 200 }, { x: 210, y: 210 }, view(10, 100), ['a']],
    ['scrolled down by 70 px', { x: 200, y: 60 }, { x: 400, y: 90 }, view(10, 0, 70), ['t']],
    ['zoom 1', { x: 217, y: 60 }, { x: 219, y: 70 }, view(1), ['v2']],
    ['zoom 200', { x: 900, y: 130 }, { x: 950, y: 140 }, view(200), ['t']],
  ])('%s', (_, a, b, v, ids) => {
    expect(marqueeSelection(clips, rows, new Set(['x.mp4']), marqueeRect(a, b), v)).toEqual(ids);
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
  it('takes the last frame where a sped-up clip ends in its source', () => {
    const fast = [clip({ id: 'f', name: 'v.mp4', beginmoment: 1, duration: 2, keyframes: { speed: [{ id: 's', time: 0, value: 2 }] } })];
    expect(thumbRequests(fast, kinds, {}, new Set())[0].times).toEqual([1, 5]);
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
