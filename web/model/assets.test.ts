import { describe, expect, it } from 'vitest';
import type { Asset, Clip } from './project';
import {
  cardPictureSrc,
  chosenPaths,
  filteredAssets,
  folderOfPath,
  importDialogOptions,
  importToast,
  mediaKindOf,
  renameInLists,
  renameOutcome,
  unreadableClipFiles,
  unreadableExportError,
  unreadableMedia,
  unreadableNames,
  unreadableNotice,
  toggleAssetSelection,
} from './assets';
import { fileNameOfPath } from './names';

const asset = (name: string, type: string): Asset => ({ name, path: '/p/videos/' + name, type, duration: 10, thumbnailUrl: '' });
const list = [asset('x.mp3', 'audio'), asset('audition.mp4', 'video'), asset('Beach.PNG', 'image'), asset('talk.mp4', 'video')];

describe('filteredAssets', () => {
  it.each([
    ['', ['x.mp3', 'audition.mp4', 'Beach.PNG', 'talk.mp4']],
    ['aud', ['x.mp3', 'audition.mp4']],
    ['AUD', ['x.mp3', 'audition.mp4']],
    ['beach', ['Beach.PNG']],
    ['image', ['Beach.PNG']],
    ['.mp4', ['audition.mp4', 'talk.mp4']],
    ['zzz', []],
  ])('%j keeps %j', (q, names) => {
    expect(filteredAssets(list, q).map((a) => a.name)).toEqual(names);
  });

  it('gives the very list for an empty search', () => {
    expect(filteredAssets(list, '')).toBe(list);
  });
});

describe('toggleAssetSelection', () => {
  it.each([
    ['plain click selects that one alone', ['a', 'b'], 'c', false, ['c']],
    ['plain click on a selected one keeps it alone', ['a', 'b'], 'a', false, ['a']],
    ['additive click appends', ['a'], 'b', true, ['a', 'b']],
    ['additive click removes a selected one', ['a', 'b'], 'a', true, ['b']],
    ['additive click removes every entry of that name', ['a', 'b', 'a'], 'a', true, ['b']],
    ['additive click on an empty selection', [], 'a', true, ['a']],
  ])('%s', (_, selected, name, additive, expected) => {
    expect(toggleAssetSelection(selected, { name }, additive)).toEqual(expected);
  });
});

describe('paths and kinds', () => {
  it.each([
    ['/home/u/clip one.mp4', 'clip one.mp4', '/home/u'],
    ['/a/b\\c.mp4', 'b\\c.mp4', '/a'],
    ['/a/dir/', 'dir', '/a/dir'],
    ['plain.mp4', 'plain.mp4', 'plain.mp4'],
  ])('%j: name %j, folder %j', (p, name, folder) => {
    expect(fileNameOfPath(p)).toBe(name);
    expect(folderOfPath(p)).toBe(folder);
  });

  it.each([
    ['a.MP4', 'video'], ['a.mkv', 'video'], ['a.avi', 'video'], ['a.mov', 'video'],
    ['a.mp3', 'audio'], ['a.WAV', 'audio'], ['a.ogg', 'audio'],
    ['a.png', 'image'], ['a.jpg', 'image'], ['a.jpeg', 'image'], ['a.webp', 'image'],
    ['notes.txt', null], ['noext', null], ['a.mp4.txt', null], ['', null],
  ])('%j is %j', (name, kind) => {
    expect(mediaKindOf(name)).toBe(kind);
  });
});

describe('renameOutcome', () => {
  const names = ['a.mp4', 'b.mp4'];
  it.each([
    ['same name', 'a.mp4', { kind: 'none' }],
    ['spaces only', '   ', { kind: 'none' }],
    ['empty', '', { kind: 'none' }],
    ['same after trimming', '  a.mp4 ', { kind: 'none' }],
    ['trimmed new name', '  c.mp4  ', { kind: 'rename', from: 'a.mp4', to: 'c.mp4' }],
    ['a folder on the way', 'sub/c.mp4', { kind: 'refused' }],
    ['the parent folder', '..', { kind: 'refused' }],
    ['the folder itself', '.', { kind: 'refused' }],
    ['a NUL byte', 'c\0.mp4', { kind: 'refused' }],
    ['another asset\'s name', 'b.mp4', { kind: 'refused' }],
    ['a backslash is a plain character', 'c\\d.mp4', { kind: 'rename', from: 'a.mp4', to: 'c\\d.mp4' }],
  ])('%s', (_, text, expected) => {
    expect(renameOutcome('a.mp4', text, names)).toEqual(expected);
  });
});

describe('renameInLists', () => {
  const clip = (id: string, name: string) => ({ id, name }) as Clip;
  it('renames the asset, its path and every clip of that name', () => {
    const lists = { assets: [asset('a.mp4', 'video'), asset('b.mp4', 'video')], clips: [clip('1', 'a.mp4'), clip('2', 'b.mp4'), clip('3', 'a.mp4')] };
    const out = renameInLists(lists, '/p', 'a.mp4', 'z.mp4');
    expect(out.assets.map((a) => [a.name, a.path])).toEqual([['z.mp4', '/p/videos/z.mp4'], ['b.mp4', '/p/videos/b.mp4']]);
    expect(out.clips.map((c) => c.name)).toEqual(['z.mp4', 'b.mp4', 'z.mp4']);
    expect(out.assets[1]).toBe(lists.assets[1]);
    expect(out.clips[1]).toBe(lists.clips[1]);
  });

  it('keeps the lists when nothing has that name', () => {
    const lists = { assets: [asset('a.mp4', 'video')], clips: [clip('1', 'a.mp4')] };
    const out = renameInLists(lists, '/p', 'q.mp4', 'z.mp4');
    expect(out.assets).toBe(lists.assets);
    expect(out.clips).toBe(lists.clips);
  });
});

describe('import dialog', () => {
  it.each([
    [2, 1, { message: '2 asset(s) imported, 1 skipped (invalid type)', type: 'success' }],
    [3, 0, { message: '3 asset(s) imported', type: 'success' }],
    [1, 4, { message: '1 asset(s) imported, 4 skipped (invalid type)', type: 'success' }],
    [0, 2, { message: 'No valid media files selected', type: 'error' }],
    [0, 0, { message: 'No valid media files selected', type: 'error' }],
  ])('%i imported, %i skipped', (imported, skipped, toast) => {
    expect(importToast(imported, skipped)).toEqual(toast);
  });

  it('offers several files of the eleven media extensions, from the last folder when known', () => {
    const exts = ['mp4', 'mkv', 'avi', 'mov', 'mp3', 'wav', 'ogg', 'png', 'jpg', 'jpeg', 'webp'];
    expect(importDialogOptions(null)).toEqual({ multiple: true, filters: [{ name: 'Media', extensions: exts }] });
    expect(importDialogOptions('/home/u')).toEqual({ multiple: true, defaultPath: '/home/u', filters: [{ name: 'Media', extensions: exts }] });
  });

  it.each([
    [null, []],
    ['/a.mp4', ['/a.mp4']],
    [['/a.mp4', '/b.mp3'], ['/a.mp4', '/b.mp3']],
    [[], []],
  ])('answer %j is the list %j', (answer, paths) => {
    expect(chosenPaths(answer as string | string[] | null)).toEqual(paths);
  });
});

it('a card picture carries its URL as a cache breaker', () => {
  expect(cardPictureSrc('asset://localhost/%2Fp%2Fa.png')).toBe('asset://localhost/%2Fp%2Fa.png?t=asset%3A%2F%2Flocalhost%2F%252Fp%252Fa.png');
});

describe('media that cannot be read', () => {
  it.each([
    ['video', true, true, false],
    ['video', false, true, true],
    ['video', true, false, true],
    ['video', false, false, true],
    ['audio', true, false, false],
    ['audio', false, false, true],
    ['image', false, true, false],
    ['image', false, false, true],
  ])('a %s whose length read %s and size read %s is unreadable: %s', (kind, duration, dimensions, want) => {
    expect(unreadableMedia(kind, { duration, dimensions })).toBe(want);
  });

  const list = [
    { name: 'bad.mp4', path: '/p/videos/bad.mp4', type: 'video', duration: 10, thumbnailUrl: '', unreadable: true as const },
    { name: 'ok.mp4', path: '/p/videos/ok.mp4', type: 'video', duration: 3, thumbnailUrl: 't' },
    { name: 'mute.wav', path: '/p/videos/mute.wav', type: 'audio', duration: 10, thumbnailUrl: '', unreadable: true as const },
  ];
  const at = (name: string, over: Partial<Clip> = {}) => ({ id: name, name, start: 0, duration: 1, trackId: 0, ...over }) as Clip;

  it('names each unreadable file an export would use once, in clip order; text clips have no file', () => {
    const clips = [at('mute.wav'), at('ok.mp4'), at('bad.mp4'), at('bad.mp4'), at('bad.mp4', { type: 'text' })];
    expect(unreadableClipFiles(clips, list)).toEqual(['mute.wav', 'bad.mp4']);
    expect(unreadableClipFiles([at('ok.mp4'), at('bad.mp4', { type: 'text' })], list)).toEqual([]);
    expect(unreadableExportError(['bad.mp4'])).toBe('Cannot export: this file could not be read as media: bad.mp4');
    expect(unreadableExportError(['a.mp4', 'b.mp4'])).toBe('Cannot export: these files could not be read as media: a.mp4, b.mp4');
  });

  it('one notice names every unreadable file of an import; none when all could be read', () => {
    expect(unreadableNotice(['a.mp4', 'b.mp4'])).toEqual({ message: 'Could not read as media: a.mp4, b.mp4', type: 'error' });
    expect(unreadableNotice([])).toBeNull();
    expect([...unreadableNames(list)]).toEqual(['bad.mp4', 'mute.wav']);
  });
});
