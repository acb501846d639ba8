import { describe, expect, it } from 'vitest';
import { clip, speedKeys } from '../model/testClips';
import type { ClipEffect } from '../model/types';
import { clipAudioPath, getClipAudioUrl, getSourceElapsed, getSpeedAt, resolveAudioEffects } from './clipAudio';

const fx = (name: string, p: Partial<ClipEffect> = {}): ClipEffect => ({
  id: name,
  name,
  category: 'audio',
  instanceId: name,
  ...p,
});

describe('getSpeedAt', () => {
  // Keys given out of order on purpose: they are sorted by time.
  const ramp = clip({ keyframes: { speed: speedKeys([4, 3], [2, 1]) } });
  it.each([
    [0, 1], // before the first key: its value
    [2, 1],
    [3, 2], // halfway between (2, 1) and (4, 3)
    [4, 3],
    [9, 3], // after the last key: its value
  ])('ramp at %s is %s', (l, v) => {
    expect(getSpeedAt(ramp, l)).toBe(v);
  });

  it('is 1 without speed keys', () => {
    expect(getSpeedAt(clip(), 3)).toBe(1);
  });

  it('takes key values as numbers', () => {
    const c = clip({ keyframes: { speed: [{ id: 'a', time: 0, value: '2' as unknown as number }] } });
    expect(getSpeedAt(c, 1)).toBe(2);
  });
});

describe('getSourceElapsed', () => {
  it.each([
    ['no keys: the local time itself', clip(), 2.5, 2.5],
    ['constant speed 2', clip({ keyframes: { speed: speedKeys([0, 2]) } }), 2.5, 5],
    ['ramp 1 -> 3 over 2 s', clip({ keyframes: { speed: speedKeys([0, 1], [2, 3]) } }), 2, 4],
  ])('%s', (_w, c, l, want) => {
    expect(getSourceElapsed(l, c)).toBeCloseTo(want);
  });
});

describe('getClipAudioUrl', () => {
  it.each([
    ['trip.part1.mp4', '/p/extracted_audios/trip.part1.mp3'],
    ['CLIP.MOV', '/p/extracted_audios/CLIP.mp3'],
    ['x.mkv', '/p/extracted_audios/x.mp3'],
    ['x.avi', '/p/extracted_audios/x.mp3'],
    ['song.wav', '/p/videos/song.wav'],
    ['song.mp3', '/p/videos/song.mp3'],
    ['pic.png', '/p/videos/pic.png'],
  ])('%s sounds from %s', (name, path) => {
    expect(clipAudioPath({ name }, '/p')).toBe(path);
  });

  it('turns the path into a page URL', () => {
    expect(getClipAudioUrl({ name: 'a b.mp4' }, '/p', (p) => `u:${p}`)).toBe('u:/p/extracted_audios/a b.mp3');
  });
});

describe('resolveAudioEffects', () => {
  it.each([
    ['pitch +3 with alien', [fx('pitch', { intensity: 3 }), fx('alien', { active: true })], 9],
    ['alien alone', [fx('alien', { active: true })], 6],
    ['an inactive alien', [fx('alien', { active: false })], 0],
    ['pitch 0.05 counts as none', [fx('pitch', { intensity: 0.05 })], 0],
    ['pitch -0.05 with alien', [fx('pitch', { intensity: -0.05 }), fx('alien', { active: true })], 6],
    ['pitch -4', [fx('pitch', { intensity: -4 })], -4],
    ['pitch never set', [fx('pitch')], 0],
    ['nothing', [], 0],
  ])('%s gives %s semitones', (_w, effects, st) => {
    expect(resolveAudioEffects({ effects }).pitchSemitons).toBe(st);
  });

  it('the microphone counts only while active; the first active one is taken', () => {
    const off = fx('microphone', { active: false, id: 'm1' });
    const on = fx('microphone', { active: true, id: 'm2' });
    expect(resolveAudioEffects({ effects: [off] }).micEffect).toBeNull();
    expect(resolveAudioEffects({ effects: [off, on] }).micEffect?.id).toBe('m2');
  });

  it('the first pitch effect is the one', () => {
    const r = resolveAudioEffects({ effects: [fx('pitch', { intensity: 2, id: 'p1' }), fx('pitch', { intensity: 5, id: 'p2' })] });
    expect(r.pitchEffect?.id).toBe('p1');
    expect(r.pitchSemitons).toBe(2);
  });
});
