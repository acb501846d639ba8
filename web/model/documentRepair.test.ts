import { describe, expect, it } from 'vitest';
import { makeClip } from './testClips';
import { checkAsset, checkClip, checkList, checkTrack, damageToast, uniqueTracks } from './documentRepair';
import { applyFades } from './keyframes';
import { blendModeOf, blendingOf } from './pictureLayout';
import type { Clip } from './types';

const sound = makeClip({
  keyframes: { opacity: [{ id: 'k', time: 1, value: 0.5, originalTime: 1 }] },
  effects: [{ id: 'e', name: 'blur', category: 'video', instanceId: 'i', intensity: 40 }],
  transitions: [{ id: 't', name: 'fade', duration: 0.5 }],
});
const UUID = expect.stringMatching(/^[0-9a-f-]{36}$/);

describe('checkClip', () => {
  it('keeps a sound clip as the very same object', () => {
    expect(checkClip(sound)).toBe(sound);
    const text = makeClip({ type: 'text', name: 'Hello\nthere', font: null, font_size: 14, font_shine: null });
    expect(checkClip(text)).toBe(text);
  });

  it.each([
    ['an empty record', {}],
    ['null', null],
    ['a list', [sound]],
    ['no start', { ...sound, start: undefined }],
    ['a start as text', { ...sound, start: '5' }],
    ['a negative start', { ...sound, start: -1 }],
    ['a huge start', { ...sound, start: 1e300 }],
    ['an infinite duration (1e400 in the file)', { ...sound, duration: Infinity }],
    ['a zero duration', { ...sound, duration: 0 }],
    ['a track id with a fraction', { ...sound, trackId: 1.5 }],
    ['a track id as text', { ...sound, trackId: '0' }],
    ['a media clip whose name is null', { ...sound, name: null }],
    ['a media clip whose name is an object', { ...sound, name: { file: 'a.mp4' } }],
    ['an unknown type and a name of no known kind', { ...sound, type: 'sticker', name: 'x.gif' }],
  ])('leaves out %s', (_label, record) => {
    expect(checkClip(record)).toBeNull();
  });

  it.each([
    ['a text clip whose name is null', { type: 'text', name: null }, { name: 'Text' }],
    ['an unknown type, kind told by the name', { type: 'sticker', name: 'p.PNG' }, { type: 'video' }],
    ['a missing id', { id: undefined }, { id: UUID }],
    ['bad source times', { beginmoment: null, originalduration: -2, maxduration: 'x' }, { beginmoment: 0, originalduration: 10, maxduration: 10 }],
    ['a colour that is no text', { color: 3 }, { color: 'bg-blue-600' }],
    ['bad looks', { dimensions: 'big', font: 5, font_color: null, blendmode: 'dissolve', activeKeyframeView: 'pan' }, { dimensions: null, font: null, font_color: '#ffffff', blendmode: undefined, activeKeyframeView: null }],
    ['bad fades and flags', { fadein: null, fadeout: 'x', mute: 'yes', scale: null }, { fadein: undefined, fadeout: undefined, mute: undefined, scale: undefined }],
    ['effects as text', { effects: 'blur' }, { effects: undefined }],
    ['effects holding null and junk', { effects: [null, sound.effects![0], { name: 'x', category: 'smell' }, 3] }, { effects: sound.effects }],
    ['an effect with bad parameters and ids', { effects: [{ name: 'blur', category: 'video', intensity: 'max', active: 1 }] }, { effects: [{ name: 'blur', category: 'video', id: UUID, instanceId: UUID }] }],
    ['transitions as a number', { transitions: 7 }, { transitions: undefined }],
    ['transitions with a bad duration or no name', { transitions: [{ id: 't', name: 'fade', duration: -1 }, { id: 'u' }] }, { transitions: [{ id: 't', name: 'fade', duration: 0.5 }] }],
    ['keyframes as a list', { keyframes: [1] }, { keyframes: undefined }],
    ['keyframe lanes of unknown or wrong shape', { keyframes: { pan: [], zoom: 3, position: [{ id: 'p', time: 0, value: { x: 1, y: 2 } }, { id: 'q', time: 1, value: 5 }], opacity: [{ time: null, value: 1 }] } }, { keyframes: { position: [{ id: 'p', time: 0, value: { x: 1, y: 2 } }], opacity: [] } }],
  ])('repairs %s', (_label, over, expected) => {
    const source = { ...sound, ...over };
    const before = JSON.stringify(source);
    const r = checkClip(source);
    expect(r).not.toBeNull();
    expect(r).not.toBe(source);
    expect(r).toMatchObject(Object.fromEntries(Object.entries(expected).filter(([, v]) => v !== undefined)));
    for (const [key, v] of Object.entries(expected)) if (v === undefined) expect(r).not.toHaveProperty(key);
    // The record read from the file is left as it was.
    expect(JSON.stringify(source)).toBe(before);
  });
});

// Each checked field's spellings and ranges against the readers that use the
// field: a value the editor can use is kept as written (the record stays the
// very same object); a value it cannot use goes, and the readers see the
// repaired record as they saw the stored one.
describe('checkClip against the readers of each field', () => {
  type Readers = (c: Clip) => unknown[];
  const READERS: Record<string, Readers> = {
    // the compositor's blending, the inspector's "Blending Mode" list
    blendmode: (c) => [blendingOf(c), blendModeOf(c.blendmode) ?? 'normal'],
    // opacity a quarter into the clip and near its end (the compositor), the volume (the mix)
    fadein: (c) => [applyFades(1, 2.5, c, 'opacity')],
    fadeout: (c) => [applyFades(1, 9, c, 'opacity')],
    fadeinAudio: (c) => [applyFades(0, 2.5, c, 'volume')],
    fadeoutAudio: (c) => [applyFades(0, 9, c, 'volume')],
  };

  it.each([
    ['blendmode', 'Screen', ['screen', 'screen']],
    ['blendmode', 'SCREEN', ['screen', 'screen']],
    ['blendmode', 'screen', ['screen', 'screen']],
    ['blendmode', 'Multiply', ['multiply', 'multiply']],
    ['blendmode', 'Add', ['add', 'add']],
    ['blendmode', 'Overlay', ['normal', 'overlay']],
    ['blendmode', 'NORMAL', ['normal', 'normal']],
    ['fadein', 5, [0.5]],
    ['fadein', 0, [1]],
    ['fadein', -1, [1]],
    ['fadeout', -2, [1]],
    ['fadeout', 2, [0.5]],
    ['fadeinAudio', -0.5, [0]],
    ['fadeoutAudio', 2, [expect.closeTo(-6.0206, 3)]],
    ['fadeoutAudio', 1e6, [-100]],
  ])('keeps %s %j as written; its readers see %j', (field, value, seen) => {
    const record = makeClip({ [field]: value });
    expect(checkClip(record)).toBe(record);
    expect(READERS[field](record)).toEqual(seen);
  });

  it.each([
    ['blendmode', ' screen'],
    ['blendmode', 'dissolve'],
    ['blendmode', ''],
    ['blendmode', 3],
    ['blendmode', null],
    ['blendmode', ['screen']],
    ['fadein', 'x'],
    ['fadein', null],
    ['fadeinAudio', { s: 1 }],
  ])('repairs %s %j, which its readers cannot use', (field, value) => {
    const record = makeClip({ [field]: value });
    const r = checkClip(record);
    expect(r).not.toBe(record);
    expect(r).not.toHaveProperty(field);
    expect(READERS[field](r!)).toEqual(READERS[field](record));
  });
});

describe('checkTrack and checkAsset', () => {
  it.each([
    [{ id: 0, type: 'video', lock: false }, 'kept'],
    [{ id: 2, type: 'sound' }, { id: 2, type: 'video' }],
    [{ id: 1, type: 'audio', mute: 'no', visible: null }, { id: 1, type: 'audio' }],
    [{ id: -1, type: 'video' }, null],
    [{ id: '3', type: 'video' }, null],
    [{ type: 'video' }, null],
  ])('track %j gives %j', (record, expected) => {
    expect(checkTrack(record)).toEqual(expected === 'kept' ? record : expected);
  });

  const asset = { name: 'a.mp4', path: '/p/videos/a.mp4', type: 'video', duration: 3, thumbnailUrl: '' };
  it.each([
    [asset, 'kept'],
    [{ ...asset, type: null, duration: NaN, thumbnailUrl: 4 }, { ...asset, duration: 0 }],
    [{ ...asset, dimensions: { x: 'wide' } }, asset],
    [{ ...asset, name: null }, null],
    [{ ...asset, path: 3 }, null],
  ])('asset %j gives %j', (record, expected) => {
    expect(checkAsset(record)).toEqual(expected === 'kept' ? record : expected);
  });
});

describe('checkList', () => {
  it.each([
    ['missing', undefined, 0, 0, 0],
    ['null', null, 0, 0, 0],
    ['a string', 'clips', 0, 0, 1],
    ['an object', { 0: sound }, 0, 0, 1],
    ['sound and damaged records', [sound, {}, { ...sound, id: 'd', color: 1 }, null, { ...sound, id: 'e', start: 'NaN' }], 2, 1, 3],
  ])('a list that is %s', (_label, value, kept, repaired, leftOut) => {
    const r = checkList(value, checkClip);
    expect(r.list).toHaveLength(kept);
    expect(r.damage).toEqual({ repaired, leftOut });
  });

  it('leaves out tracks after the first of the same id', () => {
    const r = uniqueTracks([{ id: 0, type: 'video' }, { id: 1, type: 'audio' }, { id: 0, type: 'text' }]);
    expect(r.list).toEqual([{ id: 0, type: 'video' }, { id: 1, type: 'audio' }]);
    expect(r.damage).toEqual({ repaired: 0, leftOut: 1 });
  });

  it('tells the counts in its toast', () => {
    expect(damageToast({ repaired: 2, leftOut: 1 })).toBe('Damaged items in the project file: 2 repaired, 1 left out');
  });
});
