import { describe, expect, it } from 'vitest';
import {
  clipMenuPosition,
  clipsToCopy,
  deletePlan,
  fadeDragValue,
  fadeField,
  getTrimLimits,
  mediaFilePath,
  moveTrackToTop,
  moveTrackUp,
  pastePlan,
  separateAudioPlan,
  separatedAudioName,
  splitAll,
  splitClip,
  splitOne,
  splitTarget,
  toggleTrackFlag,
  trimClip,
  trimDragOffset,
} from './editCommands';
import { getKeyedValue, integrateSpeed, speedPointsOf } from './keyframes';
import type { Clip, ClipKeyframes, Track } from './types';
import { makeClip, speedKeys } from './testClips';

const clip = makeClip;

const ids = (list: { id: string }[]) => list.map((c) => c.id);

function counter(prefix = 'n') {
  let i = 0;
  return () => `${prefix}${++i}`;
}

describe('getTrimLimits', () => {
  it.each([
    ['alone on its track', [], { minStart: 0, maxEndTimestamp: 7200, maxDuration: 7195 }],
    [
      'between two clips',
      [clip({ id: 'p', start: 0, duration: 3 }), clip({ id: 'n', start: 20, duration: 2 })],
      { minStart: 3, maxEndTimestamp: 20, maxDuration: 15 },
    ],
    ['with a clip on another track', [clip({ id: 'o', start: 0, duration: 4, trackId: 1 })], { minStart: 0, maxEndTimestamp: 7200, maxDuration: 7195 }],
    [
      'with the nearest neighbours chosen',
      [clip({ id: 'p1', start: 0, duration: 1 }), clip({ id: 'p2', start: 2, duration: 1 }), clip({ id: 'n2', start: 30 }), clip({ id: 'n1', start: 16 })],
      { minStart: 3, maxEndTimestamp: 16, maxDuration: 11 },
    ],
  ])('%s', (_what, others, limits) => {
    const me = clip({ id: 'me', start: 5, duration: 10 });
    expect(getTrimLimits([me, ...others], me)).toEqual(limits);
  });
});

describe('trimClip', () => {
  const free = { minStart: 0, maxDuration: 7200, maxEndTimestamp: 7200 };
  const px = (dx: number) => trimDragOffset(dx);

  it('turns 1 px of pointer travel into 0.02 s', () => {
    expect(trimClip(clip(), px(-100), 'right', free, false).duration).toBeCloseTo(8, 9);
  });

  it.each([
    // what, clip, px, edge, limits, image, expected fields
    ['a full 10-s clip cannot grow on the right', {}, 100, 'right', free, false, { duration: 10 }],
    ['never shorter than 0.1 s on the right', {}, -5000, 'right', free, false, { duration: 0.1 }],
    ['never shorter than 0.1 s on the left', {}, 5000, 'left', free, false, { start: 9.9, duration: 0.1, beginmoment: 9.9 }],
    ['grows on the right up to the source end', { maxduration: 12 }, 500, 'right', free, false, { duration: 12, originalduration: 12 }],
    ['grows on the right up to the next clip', { maxduration: 60 }, 500, 'right', { minStart: 0, maxDuration: 11, maxEndTimestamp: 11 }, false, { duration: 11 }],
    ['an image grows on the right up to the next clip', {}, 500, 'right', { minStart: 0, maxDuration: 14, maxEndTimestamp: 14 }, true, { duration: 14 }],
    [
      'left trim stops at the source start',
      { start: 5, beginmoment: 3, duration: 5, maxduration: 20 },
      -200,
      'left',
      free,
      false,
      { start: 2, beginmoment: 0, duration: 8, originalduration: 8 },
    ],
    [
      'left trim of an image stops at the previous clip',
      { start: 5, duration: 5 },
      -200,
      'left',
      { minStart: 2, maxDuration: 7198, maxEndTimestamp: 7200 },
      true,
      { start: 2, beginmoment: 0, duration: 8 },
    ],
    ['left trim inwards moves start and in-point', { start: 5 }, 100, 'left', free, false, { start: 7, duration: 8, beginmoment: 2 }],
  ] as const)('%s', (_what, over, dx, edge, limits, image, expected) => {
    const out = trimClip(clip(over), px(dx), edge, limits, image);
    for (const [k, v] of Object.entries(expected)) expect(out[k as keyof Clip] as number).toBeCloseTo(v as number, 9);
  });

  it('keeps the source length of a clip with speed keys on the right; on the left it loses the source cut off', () => {
    const c = clip({ duration: 5, originalduration: 10, maxduration: 30, keyframes: { speed: [{ id: 's', time: 0, value: 2 }] } });
    expect(trimClip(c, px(-50), 'right', free, false)).toMatchObject({ duration: 4, originalduration: 10 });
    expect(trimClip(c, px(50), 'left', free, false)).toMatchObject({ start: 1, duration: 4, originalduration: 8, beginmoment: 2 });
  });

  it('does not pull back a clip that is already past a limit when its edge is merely grabbed', () => {
    const slowed = clip({ duration: 20, originalduration: 10, keyframes: { speed: [{ id: 's', time: 0, value: 0.5 }] } });
    expect(trimClip(slowed, 0, 'right', free, false).duration).toBe(20);
    const overlapping = clip({ start: 4.995 });
    expect(trimClip(overlapping, 0, 'left', { minStart: 5, maxDuration: 7195, maxEndTimestamp: 7200 }, false).start).toBe(4.995);
  });
});

describe('fade drags', () => {
  it.each([
    ['in', 'video', 'fadein'],
    ['out', 'video', 'fadeout'],
    ['in', 'image', 'fadein'],
    ['in', 'audio', 'fadeinAudio'],
    ['out', 'audio', 'fadeoutAudio'],
    ['out', undefined, 'fadeout'],
  ] as const)('the %s handle of a %s asset drags %s', (side, type, field) => {
    expect(fadeField(side, type)).toBe(field);
  });

  it.each([
    // start, d, side, duration, expected
    [0, 2, 'in', 10, 2],
    [0, 8, 'in', 10, 5], // stops at half the clip
    [1, -3, 'in', 10, 0],
    [2, -1, 'out', 10, 3], // the right handle dragged left lengthens the fade-out
    [2, 5, 'out', 10, 0], // dragged right, down to 0
  ] as const)('start %s moved %s s (%s) on a %s-s clip gives %s', (start, d, side, dur, v) => {
    expect(fadeDragValue(start, d, side, dur)).toBe(v);
  });
});

describe('splits', () => {
  const tenSecond = () => clip({ id: 'x', start: 2, duration: 10, originalduration: 10, maxduration: 30, beginmoment: 1 });

  it('splits a 2–12 s clip at 4 into 2–4 and 4–12 with the in-point moved on, keys unchanged', () => {
    const c = { ...tenSecond(), keyframes: { volume: [{ id: 'k', time: 6, value: -3 }] }, effects: [{ id: 'e', name: 'blur', category: 'video' as const, instanceId: 'i' }] };
    const [left, right] = splitClip(c, 4, 'r');
    expect(left).toMatchObject({ id: 'x', start: 2, duration: 2, beginmoment: 1, originalduration: 2, maxduration: 30 });
    expect(right).toMatchObject({ id: 'r', start: 4, duration: 8, beginmoment: 3, originalduration: 8, maxduration: 30 });
    expect(right.keyframes).toEqual({ volume: [{ id: 'k', time: 6, value: -3 }] });
    expect(right.effects).toEqual(left.effects);
  });

  it('gives each part of a clip with speed keys the source it covers', () => {
    const c = { ...tenSecond(), originalduration: 20, keyframes: { speed: [{ id: 's', time: 0, value: 2 }] } };
    const [left, right] = splitClip(c, 4, 'r');
    expect(left.originalduration).toBe(4);
    expect(right.originalduration).toBe(16);
  });

  it.each([
    // what, clips, selection, t, result (id or error text)
    ['the only clip under the cursor', [clip({ id: 'a' })], [], 5, 'a'],
    ['nothing under the cursor', [clip({ id: 'a' })], [], 12, 'No clip under the playhead'],
    ['a cursor on the clip edge', [clip({ id: 'a', start: 5 })], [], 5, 'No clip under the playhead'],
    ['two clips under the cursor', [clip({ id: 'a' }), clip({ id: 'b', trackId: 1 })], [], 5, 'Multiple clips found! Select one to split.'],
    ['the selected one of two', [clip({ id: 'a' }), clip({ id: 'b', trackId: 1 })], ['b'], 5, 'b'],
    ['a selection not under the cursor', [clip({ id: 'a' }), clip({ id: 'b', start: 20 })], ['b'], 5, 'Selected clip is not under the playhead'],
  ] as const)('%s', (_what, clips, sel, t, result) => {
    const target = splitTarget(clips, sel, t);
    if ('clip' in target) expect(target.clip.id).toBe(result);
    else expect(target.error).toBe(result);
  });

  it('puts both parts in the list, sorted by start', () => {
    const list = [clip({ id: 'a', start: 0, duration: 10 }), clip({ id: 'b', start: 3, duration: 2, trackId: 1 })];
    const out = splitOne(list, list[0], 4, 'r');
    expect(out.clips.map((c) => [c.id, c.start])).toEqual([['a', 0], ['b', 3], ['r', 4]]);
    expect(out.rightId).toBe('r');
  });

  it('splits everything under the cursor, locked tracks too, and selects one side', () => {
    const list = [
      clip({ id: 'a', start: 0, duration: 10 }),
      clip({ id: 'b', start: 2, duration: 4, trackId: 1 }),
      clip({ id: 'c', start: 12, duration: 2 }),
    ];
    const left = splitAll(list, 5, 'left', counter());
    expect(left.clips.map((c) => [c.id, c.start, c.duration])).toEqual([
      ['a', 0, 5],
      ['b', 2, 3],
      ['n1', 5, 5],
      ['n2', 5, 1],
      ['c', 12, 2],
    ]);
    expect(left.selectedClipIds).toEqual(['a', 'b']);
    expect(splitAll(list, 5, 'right', counter()).selectedClipIds).toEqual(['n1', 'n2', 'c']);
  });

  it('selects the clip starting at the cursor and splits nothing there', () => {
    const list = [clip({ id: 'a', start: 0, duration: 5 }), clip({ id: 'b', start: 5, duration: 5 })];
    const out = splitAll(list, 5, 'right', counter());
    expect(ids(out.clips)).toEqual(['a', 'b']);
    expect(out.selectedClipIds).toEqual(['b']);
  });
});

describe('copy and paste', () => {
  it('copies the selected clips in list order', () => {
    const list = [clip({ id: 'a' }), clip({ id: 'b' }), clip({ id: 'c' })];
    expect(ids(clipsToCopy(list, ['c', 'a']))).toEqual(['a', 'c']);
  });

  it('pastes at the cursor, keeping offsets, tracks and everything else, with new ids', () => {
    const board = [
      clip({ id: 'a', start: 10, duration: 2, keyframes: { volume: [{ id: 'k', time: 0, value: 3 }] } }),
      clip({ id: 'b', start: 12, duration: 2, trackId: 1, name: 'b.mp3', type: 'audio' }),
    ];
    const tracks: Track[] = [{ id: 0, type: 'video' }, { id: 1, type: 'audio' }];
    const out = pastePlan(board, board, tracks, 30, counter());
    expect(out.pastedIds).toEqual(['n1', 'n2']);
    expect(out.clips.slice(2).map((c) => [c.id, c.start, c.trackId])).toEqual([['n1', 30, 0], ['n2', 32, 1]]);
    expect(out.clips[2].keyframes).toEqual(board[0].keyframes);
    expect(out.tracks).toEqual(tracks);
  });

  it('moves a pasted clip up while its track is busy, whatever that track holds', () => {
    const board = [clip({ id: 'a', start: 0, duration: 4, trackId: 0 }), clip({ id: 'b', start: 0, duration: 4, trackId: 1 })];
    const busy = [clip({ id: 'x', start: 8, duration: 4, trackId: 0 })];
    const tracks: Track[] = [{ id: 0, type: 'video' }, { id: 1, type: 'text' }];
    // at 9 s: track 0 is busy, so a goes to 1; b then finds 1 taken by a and goes to 2
    const out = pastePlan(board, busy, tracks, 9, counter());
    expect(out.clips.slice(1).map((c) => c.trackId)).toEqual([1, 2]);
    expect(out.tracks).toEqual([{ id: 0, type: 'video' }, { id: 1, type: 'text' }, { id: 2, type: 'video' }]);
  });

  it('makes missing tracks by the kind of the name and sorts non-audio tracks first', () => {
    const board = [clip({ id: 'a', name: 'song.mp3', type: 'audio', trackId: 4 }), clip({ id: 't', name: 'Hello', type: 'text', trackId: 6 })];
    const out = pastePlan(board, [], [{ id: 0, type: 'audio' }], 0, counter());
    expect(out.tracks).toEqual([{ id: 6, type: 'text' }, { id: 0, type: 'audio' }, { id: 4, type: 'audio' }]);
  });

  it.each([-3, Number.NaN])('never places clips before 0 (cursor %s)', (P) => {
    const out = pastePlan([clip({ id: 'a', start: 5 })], [], [], P, counter());
    expect(out.clips[0].start).toBe(0);
  });
});

describe('deletePlan', () => {
  const assets = [{ name: 'a.mp4' }, { name: 'b.mp3' }];
  const list = [
    clip({ id: '1', name: 'a.mp4', trackId: 0 }),
    clip({ id: '2', name: 'a.mp4', trackId: 3, start: 20 }),
    clip({ id: '3', name: 'b.mp3', type: 'audio', trackId: 1 }),
    clip({ id: 't', name: 'a.mp4', type: 'text', trackId: 2 }),
  ];

  it('does nothing without a selection', () => {
    expect(deletePlan(list, assets, [], [])).toBeNull();
  });

  it('removes the selected clips', () => {
    const out = deletePlan(list, assets, ['3', 't'], []);
    expect(ids(out!.clips)).toEqual(['1', '2']);
    expect(out!.assets).toEqual(assets);
    expect(out!.files).toEqual([]);
  });

  it('removes a selected asset with its media clips on every track, but not text reading the same words', () => {
    const out = deletePlan(list, assets, [], ['a.mp4']);
    expect(ids(out!.clips)).toEqual(['3', 't']);
    expect(out!.assets).toEqual([{ name: 'b.mp3' }]);
    expect(out!.files).toEqual(['a.mp4']);
  });
});

describe('file names', () => {
  it.each([
    ['clip.mp4', true],
    ['my..clip.mp4', true],
    ['', false],
    ['.', false],
    ['..', false],
    ['../x.mp4', false],
    ['a/b.mp4', false],
    ['a\\b.mp4', true],
    ['a\0.mp4', false],
  ])('%j has a media path: %s', (name, ok) => {
    expect(mediaFilePath('/p', 'videos', name)).toBe(ok ? `/p/videos/${name}` : null);
  });

  it.each([
    ['clip.mp4', 'clip.mp3'],
    ['my.holiday.mov', 'my.holiday.mp3'],
    ['noext', 'noext.mp3'],
  ])('the separated audio of %s is %s', (name, audio) => {
    expect(separatedAudioName(name)).toBe(audio);
  });
});

describe('track commands', () => {
  const t = (id: number, type: Track['type'] = 'video', extra: Partial<Track> = {}): Track => ({ id, type, ...extra });

  it('moves a track to the top as a new track 0', () => {
    const tracks = [t(0), t(1, 'text', { lock: true, mute: true }), t(2, 'audio')];
    const clips = [clip({ id: 'a', trackId: 0 }), clip({ id: 'b', trackId: 1 }), clip({ id: 'c', trackId: 2 })];
    const out = moveTrackToTop(clips, tracks, 1);
    expect(out.tracks).toEqual([t(0, 'text', { lock: false, mute: false }), t(1), t(2, 'text', { lock: true, mute: true }), t(3, 'audio')]);
    expect(out.clips.map((c) => [c.id, c.trackId])).toEqual([['a', 1], ['b', 0], ['c', 3]]);
  });

  it('moves a track above the next lower one (0, 2, 5 → 0, 3, 2)', () => {
    const tracks = [t(0), t(2, 'text'), t(5, 'video', { lock: true })];
    const clips = [clip({ id: 'a', trackId: 0 }), clip({ id: 'b', trackId: 2 }), clip({ id: 'c', trackId: 5 })];
    const out = moveTrackUp(clips, tracks, 5)!;
    expect(out.tracks).toEqual([t(0), t(3, 'text'), t(2, 'video', { lock: true })]);
    expect(out.clips.map((c) => [c.id, c.trackId])).toEqual([['a', 0], ['b', 3], ['c', 2]]);
  });

  it('answers null for the track with the lowest id', () => {
    expect(moveTrackUp([], [t(1), t(3)], 1)).toBeNull();
  });

  it.each([
    [0, 'lock'],
    [1, 'mute'],
  ] as const)('flag %s toggles %s of that track only', (flag, key) => {
    const out = toggleTrackFlag([t(0), t(1)], flag, 1);
    expect(out).toEqual([t(0), t(1, 'video', { [key]: true })]);
    expect(toggleTrackFlag(out, flag, 1)).toEqual([t(0), t(1, 'video', { [key]: false })]);
  });
});

describe('clip menu and separated audio', () => {
  it.each([
    // x, y, window w, h, left, top
    [100, 100, 1920, 1080, 100, 100],
    [1820, 100, 1920, 1080, 1620, 100], // 100 px from the right edge: opens leftwards
    [100, 1000, 1920, 1080, 100, 820],
    [1720, 900, 1920, 1080, 1720, 900], // exactly fits
  ])('opened at (%s, %s) in %sx%s it stands at (%s, %s)', (x, y, w, h, left, top) => {
    expect(clipMenuPosition(x, y, w, h)).toEqual({ left, top });
  });

  it('puts a copy of the clip, typed audio, on a new audio track and mutes the video clip', () => {
    const v = clip({ id: 'v', name: 'clip.mp4', trackId: 2, fadein: 1, keyframes: { volume: [{ id: 'k', time: 0, value: 2 }] } });
    const out = separateAudioPlan([v], [{ id: 2, type: 'video' }], v, 'clip.mp3', () => 'new', 'bg-rose-600');
    expect(out.tracks).toEqual([{ id: 2, type: 'video' }, { id: 3, type: 'audio' }]);
    expect(out.clips[0]).toEqual({ ...v, mute: true });
    expect(out.clips[1]).toEqual({ ...v, id: 'new', name: 'clip.mp3', color: 'bg-rose-600', type: 'audio', trackId: 3 });
  });
});

// Source time shown at timeline time T, as the monitor, the export and the
// mix read it: the in-point plus the source played since the clip's start.
const sourceAt = (c: Clip, T: number) => c.beginmoment + integrateSpeed(T - c.start, speedPointsOf(c));

describe('source times of cut and trimmed clips, through the speed curve', () => {
  const ramp = speedKeys([0, 1], [4, 3]); // 1× to 3× over the first 4 s, then 3×
  const fade: ClipKeyframes['opacity'] = [
    { id: 'o1', time: 0, value: 1, originalTime: 0 },
    { id: 'o2', time: 3, value: 0, originalTime: 4.5 },
  ];
  const CLIPS: Record<string, Partial<Clip>> = {
    'speed 1': { start: 2, duration: 8, beginmoment: 1, originalduration: 8, maxduration: 30, keyframes: { opacity: fade } },
    'speed 2': { start: 2, duration: 5, beginmoment: 1, originalduration: 10, maxduration: 30, keyframes: { speed: speedKeys([0, 2]) } },
    'speed keys': { start: 2, duration: 6, beginmoment: 1, originalduration: 14, maxduration: 30, keyframes: { speed: ramp, opacity: fade } },
    'speed keys cut on a key': { start: 0, duration: 6, originalduration: 14, maxduration: 30, keyframes: { speed: ramp } },
  };
  // A part shows what the whole showed at every instant it covers: the same
  // source time and the same keyed values.
  function expectSameFootage(part: Clip, whole: Clip, from = part.start, to = part.start + part.duration) {
    for (let i = 0; i <= 8; i++) {
      const T = from + ((to - from) * i) / 8;
      expect(sourceAt(part, T), `source at ${T}`).toBeCloseTo(sourceAt(whole, T), 9);
      expect(getKeyedValue(T, part, 'opacity'), `opacity at ${T}`).toBeCloseTo(getKeyedValue(T, whole, 'opacity') as number, 9);
    }
  }

  it.each([
    // clip, cut at, in-point and source length of the right part, source length of the left
    ['speed 1', 4, 3, 6, 2],
    ['speed 2', 2.5, 2, 9, 1], // 0.5 s in at 2×: the right part starts 1 s into the clip's source
    ['speed keys', 4, 4, 11, 3], // 2 s at 1× to 2×: 3 s of source
    ['speed keys cut on a key', 4, 8, 6, 8],
  ] as const)('a %s clip cut at %s: the right part starts where the left part ends', (name, t, begin, rightSource, leftSource) => {
    const whole = clip(CLIPS[name]);
    const [left, right] = splitClip(whole, t, 'r');
    expect(right).toMatchObject({ start: t, beginmoment: begin, originalduration: rightSource });
    expect(left).toMatchObject({ start: whole.start, duration: t - whole.start, beginmoment: whole.beginmoment, originalduration: leftSource });
    expectSameFootage(left, whole);
    expectSameFootage(right, whole);
  });

  it('keeps a speed-1 split as it was: the in-point moved on by the left length, lone keys unchanged', () => {
    const whole = clip({ start: 2, duration: 8, beginmoment: 1, keyframes: { volume: [{ id: 'v', time: 6, value: -3 }] } });
    const [left, right] = splitClip(whole, 5, 'r');
    expect(left).toEqual({ ...whole, duration: 3, originalduration: 3 });
    expect(right).toEqual({ ...whole, id: 'r', start: 5, duration: 5, originalduration: 5, beginmoment: 4 });
  });

  it('starts the right part\'s speed curve with the speed at the cut', () => {
    const [, right] = splitClip(clip(CLIPS['speed keys']), 4, 'r');
    expect(right.keyframes?.speed?.map((k) => [k.time, k.value])).toEqual([[0, 2], [2, 3]]);
    expect(right.keyframes?.opacity?.map((k) => [k.time, k.originalTime])).toEqual([[-2, -3], [1, 1.5]]);
  });

  const free = { minStart: 0, maxDuration: 7200, maxEndTimestamp: 7200 };
  it.each([
    // clip, edge, seconds asked, expected fields
    ['speed 2', 'left', 1, { start: 3, duration: 4, beginmoment: 3, originalduration: 8 }],
    ['speed 2', 'left', -5, { start: 1.5, duration: 5.5, beginmoment: 0, originalduration: 11 }], // 1 s of source before the in-point: 0.5 s at 2×
    ['speed 2', 'right', 20, { duration: 14.5 }], // 29 s of source left after the in-point: 14.5 s at 2×
    ['speed keys', 'left', 2, { start: 4, duration: 4, beginmoment: 4, originalduration: 11 }],
    ['speed keys', 'left', -1, { start: 1, duration: 7, beginmoment: 0, originalduration: 15 }],
    ['speed 1', 'left', 2, { start: 4, duration: 6, beginmoment: 3, originalduration: 6 }],
    ['speed 1', 'right', 30, { duration: 29 }],
  ] as const)('a %s clip trimmed on the %s by %s s', (name, edge, seconds, expected) => {
    const whole = clip(CLIPS[name]);
    const out = trimClip(whole, (seconds / 0.5) * 5, edge, free, false);
    for (const [k, v] of Object.entries(expected)) expect(out[k as keyof Clip] as number, k).toBeCloseTo(v, 3);
    // What is left of the old clip shows what it showed; nothing reads past the source's end.
    expectSameFootage(out, whole, Math.max(out.start, whole.start), Math.min(out.start + out.duration, whole.start + whole.duration));
    expect(sourceAt(out, out.start + out.duration)).toBeLessThanOrEqual(whole.maxduration + 1e-3);
  });
});
