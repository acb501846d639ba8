import { describe, expect, it, vi } from 'vitest';
import { COLOR_CLASSES, COLOR_MAP, INVALID_FILE_TYPE_MESSAGE } from './constants';
import {
  colorForClass,
  getVisibleTracks,
  hasOverlap,
  knowTypeByAssetName,
  newId,
  nextTrackId,
  randomClipColor,
  timelineThumbKey,
  typeofclip,
  rowOrder,
  trackKindOf,
} from './helpers';
import type { Track } from './types';
import { clipFactory } from './testClips';

const clip = clipFactory({ duration: 5, originalduration: 5 });

describe('knowTypeByAssetName', () => {
  const textClip = clip({ id: 't', name: 'Text', type: 'text' });
  const untyped = clip({ id: 'u', name: 'weird.xyz', type: undefined });
  const typedOdd = clip({ id: 'o', name: 'odd.flac', type: 'audio' });
  const clips = [textClip, untyped, typedOdd];

  it.each([
    // name, forTrack, expected
    ['clip.MP4', false, 'video'],
    ['movie.mkv', false, 'video'],
    ['a.b.AVI', false, 'video'],
    ['x.mov', true, 'video'],
    ['photo.jpeg', false, 'image'],
    ['photo.jpeg', true, 'video'],
    ['PIC.PNG', false, 'image'],
    ['pic.webp', true, 'video'],
    ['pic.jpg', false, 'image'],
    ['song.mp3', false, 'audio'],
    ['song.WAV', true, 'audio'],
    ['song.ogg', false, 'audio'],
    // no dot: the whole name is the extension
    ['mp4', false, 'video'],
    ['JPG', false, 'image'],
    ['jpg', true, 'video'],
    // resolved through the stored type of a clip of that name
    ['Text', false, 'text'],
    ['Text', true, 'text'],
    ['odd.flac', false, 'audio'],
  ] as const)('%s (forTrack %s) is %s without a toast', (name, forTrack, expected) => {
    const notify = vi.fn();
    expect(knowTypeByAssetName(name, forTrack, clips, notify)).toBe(expected);
    expect(notify).not.toHaveBeenCalled();
  });

  it.each([
    ['notes.txt'],
    ['weird.xyz'], // a clip of that name exists but has no type
    ['clip.'], // empty extension
    ['text'], // lower-case: no clip is named so
    [''],
  ])('%s gives null and the invalid-type toast', (name) => {
    const notify = vi.fn();
    expect(knowTypeByAssetName(name, false, clips, notify)).toBeNull();
    expect(notify).toHaveBeenCalledTimes(1);
    expect(notify).toHaveBeenCalledWith(INVALID_FILE_TYPE_MESSAGE, 'error');
    expect(INVALID_FILE_TYPE_MESSAGE).toBe(
      'Invalid file type: Only video, audio, text, effects and images are allowed',
    );
  });

  it('stays silent without a notifier (render and timer paths)', () => {
    expect(knowTypeByAssetName('notes.txt', true, [])).toBeNull();
  });

  it('takes the type of the first clip of that name', () => {
    const a = clip({ id: '1', name: 'X', type: 'audio' });
    const b = clip({ id: '2', name: 'X', type: 'text' });
    expect(knowTypeByAssetName('X', false, [a, b])).toBe('audio');
  });
});

describe('track kinds and row order', () => {
  it.each([
    ['image', 'video'],
    ['video', 'video'],
    ['audio', 'audio'],
    ['text', 'text'],
  ] as const)('a clip of kind %s goes on a %s track', (kind, track) => {
    expect(trackKindOf(kind)).toBe(track);
  });

  it('orders rows non-audio first, then audio, each by id', () => {
    const tracks: Track[] = [
      { id: 3, type: 'audio' }, { id: 2, type: 'video' }, { id: 0, type: 'audio' }, { id: 1, type: 'text' },
    ];
    expect([...tracks].sort(rowOrder).map((t) => t.id)).toEqual([1, 2, 0, 3]);
  });
});

describe('typeofclip', () => {
  const clips = [
    clip({ id: 'v', name: 'a.mp4' }),
    clip({ id: 'i', name: 'b.png', type: 'video' }),
    clip({ id: 't', name: 'Text', type: 'text' }),
    clip({ id: 'n', name: 'notes.txt', type: undefined }),
  ];

  it.each([
    [[], null],
    [['gone'], null],
    [['v'], 'video'],
    [['i', 'v'], 'image'],
    [['t'], 'text'],
    [['n'], null],
  ] as const)('selection %j gives %s', (sel, expected) => {
    expect(typeofclip(clips, sel)).toBe(expected);
  });
});

describe('hasOverlap', () => {
  // one clip from 5 to 10 s on track 1
  const clips = [clip({ id: 'a', trackId: 1, start: 5, duration: 5 })];

  it.each([
    // start, duration, track, ignore, expected
    [10, 5, 1, undefined, false], // touching at the end
    [9.995, 5, 1, undefined, false], // within the 0.01 s tolerance
    [9.98, 5, 1, undefined, true],
    [0, 5, 1, undefined, false], // touching at the start
    [0, 5.005, 1, undefined, false],
    [0, 5.02, 1, undefined, true],
    [6, 1, 1, undefined, true], // inside
    [0, 20, 1, undefined, true], // covering
    [6, 1, 2, undefined, false], // other track
    [6, 1, 1, 'a', false], // the ignored clip
    [6, 1, 1, null, true],
  ] as const)('start %s length %s on track %s ignoring %s: %s', (start, dur, track, ignore, expected) => {
    expect(hasOverlap(clips, track, start, dur, ignore)).toBe(expected);
  });
});

describe('getVisibleTracks', () => {
  const t = (id: number, type: Track['type']): Track => ({ id, type });

  it.each([
    {
      name: 'non-audio first, then audio, each by id',
      tracks: [t(0, 'video'), t(1, 'audio'), t(2, 'text')],
      used: [0, 1, 2],
      expected: [0, 2, 1],
    },
    {
      name: 'tracks without clips are left out',
      tracks: [t(3, 'video'), t(1, 'video'), t(0, 'audio'), t(2, 'audio')],
      used: [3, 2],
      expected: [3, 2],
    },
    {
      name: 'list order does not matter',
      tracks: [t(5, 'audio'), t(4, 'text'), t(2, 'audio'), t(1, 'video')],
      used: [1, 2, 4, 5],
      expected: [1, 4, 2, 5],
    },
    { name: 'no clips', tracks: [t(0, 'video')], used: [], expected: [] },
  ])('$name', ({ tracks, used, expected }) => {
    const clips = used.map((id, i) => clip({ id: `c${i}`, trackId: id }));
    expect(getVisibleTracks(tracks, clips).map((x) => x.id)).toEqual(expected);
  });

  it('leaves the track list as it was', () => {
    const tracks = [t(1, 'audio'), t(0, 'video')];
    getVisibleTracks(tracks, [clip({ trackId: 0 }), clip({ id: 'd', trackId: 1 })]);
    expect(tracks.map((x) => x.id)).toEqual([1, 0]);
  });
});

describe('randomClipColor and colours', () => {
  it('maps the seven classes in order', () => {
    expect(Object.entries(COLOR_MAP)).toEqual([
      ['bg-blue-600', '#2563eb'],
      ['bg-emerald-600', '#059669'],
      ['bg-violet-600', '#7c3aed'],
      ['bg-amber-600', '#d97706'],
      ['bg-rose-600', '#e11d48'],
      ['bg-cyan-600', '#0891b2'],
      ['bg-indigo-600', '#4f46e5'],
    ]);
  });

  it.each([
    [0, 'bg-blue-600'],
    [1 / 7 - 1e-9, 'bg-blue-600'],
    [1 / 7 + 1e-9, 'bg-emerald-600'],
    [0.5, 'bg-amber-600'],
    [0.999999, 'bg-indigo-600'],
  ])('random %s draws %s', (r, expected) => {
    expect(randomClipColor(() => r)).toBe(expected);
  });

  it('draws only colour classes', () => {
    for (let i = 0; i < 200; i++) expect(COLOR_CLASSES).toContain(randomClipColor());
  });

  it.each([
    ['bg-rose-600', '#e11d48'],
    ['bg-pink-600', '#4f46e5'],
    ['constructor', '#4f46e5'],
    [undefined, '#4f46e5'],
  ])('accent of %s is %s', (cls, expected) => {
    expect(colorForClass(cls)).toBe(expected);
  });
});

describe('ids and keys', () => {
  it('makes random UUIDs', () => {
    const a = newId();
    expect(a).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newId()).not.toBe(a);
  });

  it.each([
    [[], 0],
    [[{ id: 0, type: 'video' }], 1],
    [[{ id: 4, type: 'video' }, { id: 2, type: 'audio' }], 5],
  ] as const)('next track id of %j is %s', (tracks, expected) => {
    expect(nextTrackId(tracks as unknown as Track[])).toBe(expected);
  });

  it('joins id, in-point and length for the thumbnail key', () => {
    expect(timelineThumbKey({ id: 'abc', beginmoment: 1.5, duration: 10 })).toBe('abc-1.5-10');
  });
});
