import { describe, expect, it } from 'vitest';
import {
  documentLists,
  fallbackConfig,
  folderName,
  historyDateLine,
  isSingleFolderName,
  readSnapshotText,
  serializeProjectData,
  validFrameSize,
} from './projectDocument';

describe('readSnapshotText', () => {
  const empty = { clips: [], assets: [], tracks: [] };

  it('takes the three lists of a document and ignores the rest', () => {
    const text = JSON.stringify({
      projectName: 'X',
      assets: [{ name: 'a.mp4' }],
      clips: [{ id: 'c' }],
      tracks: [{ id: 0, type: 'video' }],
      lastModified: 1,
    });
    expect(readSnapshotText(text)).toEqual({
      kind: 'ok',
      lists: { assets: [{ name: 'a.mp4' }], clips: [{ id: 'c' }], tracks: [{ id: 0, type: 'video' }] },
    });
  });

  it.each([
    ['missing lists', '{}', empty],
    ['null document', 'null', empty],
    ['clips not a list', '{"clips":{"0":1},"assets":[],"tracks":[]}', empty],
    ['assets a string', '{"clips":[],"assets":"a.mp4","tracks":[]}', empty],
    ['tracks null', '{"clips":[{"id":"c"}],"assets":[],"tracks":null}', { clips: [{ id: 'c' }], assets: [], tracks: [] }],
    ['tracks a number', '{"tracks":3}', empty],
    ['entries that are not objects', '{"clips":[null,{"id":"c"},7],"assets":["a.mp4"],"tracks":[[0],{"id":0}]}', { clips: [{ id: 'c' }], assets: [], tracks: [{ id: 0 }] }],
  ])('%s: reads as lists', (_label, text, lists) => {
    expect(readSnapshotText(text)).toEqual({ kind: 'ok', lists });
  });

  it.each([
    ['not JSON', '{"clips": ['],
    ['empty text', ''],
    ['a number', '42'],
    ['a string', '"text"'],
    ['a list', '[1,2]'],
    ['true', 'true'],
  ])('%s: is not a project document', (_label, text) => {
    expect(readSnapshotText(text).kind).toBe('unreadable');
  });
});

describe('documentLists (history restore)', () => {
  it('reads lists from an object and empties the rest', () => {
    expect(documentLists({ clips: 'x', assets: [{ name: 'a.mp4' }], tracks: [] })).toEqual({
      clips: [],
      assets: [{ name: 'a.mp4' }],
      tracks: [],
    });
    expect(documentLists(7)).toEqual({ clips: [], assets: [], tracks: [] });
    expect(documentLists([{ clips: [{ id: 'c' }] }])).toEqual({ clips: [], assets: [], tracks: [] });
  });

  it('keeps only the object entries of each list', () => {
    const junk = [null, 1, 'x', true, [{ id: 'n' }]];
    expect(
      documentLists({
        clips: [null, { id: 'c', trackId: 0 }, ...junk],
        assets: [...junk, { name: 'a.mp4' }],
        tracks: [{ id: 0, type: 'video' }, ...junk],
      }),
    ).toEqual({ clips: [{ id: 'c', trackId: 0 }], assets: [{ name: 'a.mp4' }], tracks: [{ id: 0, type: 'video' }] });
  });
});

describe('serializeProjectData', () => {
  it('writes compact JSON with the keys in order, fields as held', () => {
    const text = serializeProjectData(
      { projectName: 'Film', assets: [], clips: [{ id: 'c', font: null } as never], tracks: [{ id: 0, type: 'video' }] },
      1700000000000,
    );
    expect(text).toBe(
      '{"projectName":"Film","assets":[],"clips":[{"id":"c","font":null}],"tracks":[{"id":0,"type":"video"}],"lastModified":1700000000000}',
    );
  });
});

describe('project names and sizes', () => {
  it.each([
    ['Film', true],
    ['My Awesome Project', true],
    ['...', true],
    ['', false],
    ['.', false],
    ['..', false],
    ['a/b', false],
    ['/abs', false],
    ['bad\0name', false],
  ])('%j is a single folder name: %s', (name, ok) => {
    expect(isSingleFolderName(name)).toBe(ok);
  });

  it.each([
    [1920, 1080, true],
    [1, 1, true],
    [0, 1080, false],
    [1920, 0, false],
    [-5, 1080, false],
    [Number.NaN, 1080, false],
  ])('%d x %d valid: %s', (width, height, ok) => {
    expect(validFrameSize({ width, height })).toBe(ok);
  });

  it('falls back to the default settings named after the folder', () => {
    expect(folderName('/ws/project_reelmint/Trip/')).toBe('Trip');
    expect(fallbackConfig('/ws/Trip')).toEqual({
      name: 'Trip',
      width: 1920,
      height: 1080,
      fps: 24,
      backgroundColor: '#000000',
      sampleRate: 48000,
    });
  });
});

describe('historyDateLine', () => {
  it('shows the local date and time of a snapshot name', () => {
    const ms = 1700000000000;
    const d = new Date(ms);
    const expected =
      d.toLocaleDateString() +
      ' - ' +
      d.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' });
    expect(historyDateLine('main1700000000000.project')).toBe(expected);
  });

  it.each(['backup.project', '.project', 'mainX.project'])('shows %s itself without a time', (name) => {
    expect(historyDateLine(name)).toBe(name);
  });
});
