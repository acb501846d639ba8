import { describe, expect, it } from 'vitest';
import { clip } from './testClips';
import type { Track } from './types';
import { audioIdsKey, computeTopAudios, computeTopClips } from './topClips';

const tracks: Track[] = [
  { id: 0, type: 'video' },
  { id: 1, type: 'video' },
  { id: 2, type: 'audio', mute: false },
  { id: 3, type: 'audio', mute: true },
];

const ids = (list: { id: string }[] | null) => (list ?? []).map((c) => c.id);

describe('computeTopClips', () => {
  const clips = [
    clip({ id: 'v1', trackId: 1, name: 'b.mp4' }),
    clip({ id: 'v0', trackId: 0, name: 'a.mp4' }),
    clip({ id: 'img', trackId: 1, name: 'p.PNG', start: 0, duration: 5 }),
    clip({ id: 'snd', trackId: 2, name: 's.mp3', type: 'audio' }),
    clip({ id: 'orphan', trackId: 9, name: 'c.mp4' }),
    clip({ id: 'txt', trackId: 0, type: 'text', name: 'song.mp3' }),
    clip({ id: 'later', trackId: 0, name: 'd.mp4', start: 20 }),
  ];

  it('lists visual clips under t, top track first, an unlisted track before all', () => {
    expect(ids(computeTopClips(clips, tracks, 2))).toEqual(['orphan', 'v0', 'txt', 'v1', 'img']);
  });

  it('includes a clip ending exactly at t', () => {
    expect(ids(computeTopClips(clips, tracks, 5))).toContain('img');
    expect(ids(computeTopClips(clips, tracks, 5.001))).not.toContain('img');
  });

  it('is empty when nothing is under t', () => {
    expect(computeTopClips(clips, tracks, 15)).toEqual([]);
  });
});

describe('computeTopAudios', () => {
  const clips = [
    clip({ id: 'vid', trackId: 0, name: 'a.mp4' }),
    clip({ id: 'snd', trackId: 2, name: 's.mp3', type: 'audio' }),
    clip({ id: 'mutedTrack', trackId: 3, name: 't.mp3', type: 'audio' }),
    clip({ id: 'mutedClip', trackId: 2, name: 'u.wav', type: 'audio', mute: true }),
    clip({ id: 'img', trackId: 1, name: 'p.jpg' }),
    clip({ id: 'txt', trackId: 1, type: 'text', name: 'song.mp3' }),
    clip({ id: 'noTrack', trackId: 7, name: 'n.ogg', type: 'audio' }),
  ];

  it('hears unmuted video and sound clips in timeline order; never images or text', () => {
    expect(ids(computeTopAudios(clips, tracks, 3))).toEqual(['vid', 'snd', 'noTrack']);
  });

  it('is null when nothing is heard', () => {
    expect(computeTopAudios(clips, tracks, 50)).toBeNull();
  });

  it('keys a list by its ids', () => {
    expect(audioIdsKey(computeTopAudios(clips, tracks, 3))).toBe('vid,snd,noTrack');
    expect(audioIdsKey(null)).toBe('');
  });
});
