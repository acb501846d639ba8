import { describe, expect, it } from 'vitest';
import { renameOutcome } from './assets';
import { DRAG_KEYS } from './constants';
import { parseDropPayload, readDrag } from './drops';
import { mediaFilePath } from './editCommands';
import { fileNameOfPath, fontFileOfPath, importedFileName, isCatalogueFileName, isFileName } from './names';

// 'é' is two bytes of UTF-8: these names are 130 and 131 characters long.
const bytes255 = 'é'.repeat(125) + 'a.mp4';
const bytes256 = 'é'.repeat(126) + '.mp4';

/** What each action makes of a media file of that name. */
function answers(name: string) {
  const drag = readDrag((k) => ({ [DRAG_KEYS.anchorStart]: '0', [DRAG_KEYS.clickOffset]: '0', [DRAG_KEYS.assetName]: name })[k] ?? '');
  const range = parseDropPayload(JSON.stringify({ name, beginmoment: 1, duration: 2 }));
  return {
    rename: renameOutcome('old.mp4', name, ['old.mp4']).kind === 'rename',
    drop: drag?.assetName === name && range !== null && range.type !== 'text' && range.name === name,
    delete: mediaFilePath('/p', 'videos', name) === '/p/videos/' + name,
    import: importedFileName('/home/u/' + name) === name,
  };
}

describe('one rule for a media file name', () => {
  it.each([
    ['a backslash', 'a\\b.mp4', true],
    ['a tab', 'a\tb.mp4', true],
    ['the parent folder', '..', false],
    ['the folder itself', '.', false],
    ['a leading dot', '.hidden.mp4', true],
    ['letters beyond ASCII', 'ação 映画.mp4', true],
    ['255 bytes', bytes255, true],
    ['256 bytes', bytes256, false],
    ['a slash', 'sub/c.mp4', false],
    ['a NUL byte', 'c\0.mp4', false],
    ['an ordinary name', 'clip one.mp4', true],
  ])('%s %j: rename, drop, delete and import all answer %s', (_, name, ok) => {
    expect(isFileName(name)).toBe(ok);
    expect(answers(name)).toEqual({ rename: ok, drop: ok, delete: ok, import: ok });
  });

  it('takes only texts', () => {
    expect(isFileName(undefined)).toBe(false);
    expect(isFileName(7)).toBe(false);
    expect(isFileName('')).toBe(false);
  });
});

describe('the file name of a path', () => {
  it.each([
    ['/home/u/clip one.mp4', 'clip one.mp4'],
    ['/a/b\\c.mp4', 'b\\c.mp4'],
    ['/a/dir/', 'dir'],
    ['/a/dir//.', 'dir'],
    ['plain.mp4', 'plain.mp4'],
    ['/a/..', ''],
    ['/', ''],
    ['', ''],
  ])('%j ends in %j', (path, name) => {
    expect(fileNameOfPath(path)).toBe(name);
  });

  it.each([
    ['/s/fonts/My_Font.Bold.ttf', 'My_Font.Bold.ttf'],
    ['C:\\fonts\\Mono.otf', 'Mono.otf'],
  ])('font path %j names the file %j', (path, file) => {
    expect(fontFileOfPath(path)).toBe(file);
  });
});

describe('catalogue font names', () => {
  it.each([
    ['Ok Font.ttf', true],
    ['a\\b.ttf', false],
    ['line\n.ttf', false],
    ['..', false],
    [bytes256, false],
  ])('%j can be fetched and stored: %s', (name, ok) => {
    expect(isCatalogueFileName(name)).toBe(ok);
  });
});
