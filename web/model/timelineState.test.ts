import { describe, expect, it } from 'vitest';
import { nextTrackId } from './helpers';
import { dedupeClips, reconcileTracks, selectedSpeedKeysSignature } from './timelineState';
import type { Clip, Track } from './types';
import { placedClip } from './testClips';

const clip = placedClip;

describe('dedupeClips', () => {
  const ids = (list: Clip[]) => list.map((c) => c.id);

  it.each([
    {
      name: 'same track and start: the greater id goes (later one)',
      input: [clip('a', 0, 5), clip('b', 0, 5)],
      expected: ['a'],
    },
    {
      name: 'same track and start: the greater id goes (earlier one), the winner moves to the end',
      input: [clip('b', 0, 5), clip('x', 1, 0), clip('a', 0, 5)],
      expected: ['x', 'a'],
    },
    {
      name: 'same id: the later one replaces the earlier and moves to the end',
      input: [clip('a', 0, 1, { name: 'first' }), clip('z', 0, 9), clip('a', 2, 4, { name: 'second' })],
      expected: ['z', 'a'],
    },
    {
      name: 'plain string order of ids',
      input: [clip('B', 0, 5), clip('a', 0, 5)],
      expected: ['B'],
    },
  ])('$name', ({ input, expected }) => {
    const out = dedupeClips(input);
    expect(ids(out)).toEqual(expected);
    expect(out).not.toBe(input);
  });

  it('keeps the later record on equal ids', () => {
    const out = dedupeClips([clip('a', 0, 1, { name: 'first' }), clip('a', 0, 1, { name: 'second' })]);
    expect(out.map((c) => c.name)).toEqual(['second']);
  });

  it.each([
    ['empty', []],
    ['one clip', [clip('a', 0, 0)]],
    ['no conflicts', [clip('a', 0, 0), clip('b', 0, 2), clip('c', 1, 0)]],
    ['same start on other tracks', [clip('a', 0, 5), clip('b', 1, 5)]],
  ])('returns the same list when nothing is removed: %s', (_n, input) => {
    expect(dedupeClips(input)).toBe(input);
  });

  it('never changes the list it was given', () => {
    const input = [clip('b', 0, 5), clip('a', 0, 5)];
    const copy = [...input];
    dedupeClips(input);
    expect(input).toEqual(copy);
  });

  it.each([
    ['null among clips', [null, clip('a', 0, 0), clip('b', 0, 2)], ['a', 'b']],
    ['a lone null', [null], []],
    ['numbers, texts and lists', [clip('a', 0, 0), 3, 'x', [clip('n', 1, 0)], null, clip('b', 1, 0)], ['a', 'b']],
  ])('drops entries that are not clips: %s', (_n, input, expected) => {
    expect(ids(dedupeClips(input as Clip[]))).toEqual(expected);
  });
});

describe('reconcileTracks', () => {
  const t = (id: number, type: Track['type'], over: Partial<Track> = {}): Track => ({ id, type, ...over });

  it('removes tracks that hold no clip, keeping order and ids', () => {
    const tracks = [t(3, 'video'), t(0, 'audio', { mute: true }), t(1, 'text'), t(2, 'video')];
    const out = reconcileTracks(tracks, [clip('a', 0, 0), clip('b', 2, 0)]);
    expect(out).toEqual([t(0, 'audio', { mute: true }), t(2, 'video')]);
    expect(out[0]).toBe(tracks[1]);
  });

  it('removes every track when there are no clips', () => {
    expect(reconcileTracks([t(0, 'video')], [])).toEqual([]);
  });

  it('returns the same list when every track holds a clip and every clip has a track', () => {
    const tracks = [t(1, 'video'), t(0, 'audio')];
    expect(reconcileTracks(tracks, [clip('a', 0, 0), clip('b', 1, 0)])).toBe(tracks);
    const empty: Track[] = [];
    expect(reconcileTracks(empty, [])).toBe(empty);
  });

  it('the next new track takes the largest remaining id plus one', () => {
    const tracks = [t(0, 'video'), t(1, 'video'), t(2, 'audio')];
    // the last clip of track 2 was deleted
    const out = reconcileTracks(tracks, [clip('a', 0, 0), clip('b', 1, 0)]);
    expect(nextTrackId(out)).toBe(2);
  });

  it.each([
    ['the clip type', clip('a', 4, 0, { type: 'audio', name: 'x.mp4' }), 'audio'],
    ['text clips', clip('a', 4, 0, { type: 'text', name: 'Text' }), 'text'],
    ['an untyped image by name', clip('a', 4, 0, { type: undefined, name: 'p.PNG' }), 'video'],
    ['an untyped sound by name', clip('a', 4, 0, { type: undefined, name: 's.wav' }), 'audio'],
    ['an unknown kind', clip('a', 4, 0, { type: undefined, name: 'notes.txt' }), 'video'],
  ])('creates the missing track of a clip, typed by %s', (_n, c, type) => {
    const tracks = [t(0, 'video')];
    const out = reconcileTracks(tracks, [clip('z', 0, 0), c]);
    expect(out).toEqual([t(0, 'video'), { id: 4, type }]);
    expect(tracks).toEqual([t(0, 'video')]);
  });

  it('creates one track per missing id, ascending, typed by the first clip on it', () => {
    const clips = [
      clip('a', 7, 0, { type: 'audio' }),
      clip('b', 5, 0, { type: 'text' }),
      clip('c', 7, 4, { type: 'video' }),
    ];
    expect(reconcileTracks([], clips)).toEqual([
      { id: 5, type: 'text' },
      { id: 7, type: 'audio' },
    ]);
  });

  it('ignores entries of either list that are not records', () => {
    const clips = [null, clip('a', 0, 0), 5, clip('b', 2, 0, { type: 'audio' })] as unknown as Clip[];
    const tracks = [null, t(0, 'video'), 'x', t(1, 'text')] as unknown as Track[];
    expect(reconcileTracks(tracks, clips)).toEqual([t(0, 'video'), { id: 2, type: 'audio' }]);
    expect(reconcileTracks([t(0, 'video')], [null] as unknown as Clip[])).toEqual([]);
  });

  it('prunes and creates in one step', () => {
    const out = reconcileTracks([t(0, 'video'), t(1, 'audio')], [clip('a', 1, 0), clip('b', 3, 0)]);
    expect(out).toEqual([t(1, 'audio'), { id: 3, type: 'video' }]);
  });
});

describe('selectedSpeedKeysSignature', () => {
  const speedy = clip('s', 0, 0, { keyframes: { speed: [{ id: 'k', time: 0, value: 2 }] } });
  const plain = clip('p', 0, 5);

  it.each([
    [[], ''],
    [['gone'], ''],
    [['p'], ''],
    [['s', 'p'], JSON.stringify(speedy.keyframes!.speed)],
  ])('selection %j', (sel, expected) => {
    expect(selectedSpeedKeysSignature([speedy, plain], sel)).toBe(expected);
  });

  it('changes with the keys', () => {
    const changed = { ...speedy, keyframes: { speed: [{ id: 'k', time: 0, value: 3 }] } };
    expect(selectedSpeedKeysSignature([changed], ['s'])).not.toBe(
      selectedSpeedKeysSignature([speedy], ['s']),
    );
  });
});
