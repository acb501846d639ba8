import { describe, expect, it } from 'vitest';
import { makeClip } from './testClips';
import {
  checkDocument,
  fallbackConfig,
  folderName,
  historyDateLine,
  isSingleFolderName,
  readSnapshotText,
  serializeProjectData,
  serializeProjectDataInSlices,
  validFrameSize,
} from './projectDocument';

const clip = makeClip();
const asset = { name: 'a.mp4', path: '/p/videos/a.mp4', type: 'video', duration: 3, thumbnailUrl: '' };
const track = { id: 0, type: 'video' as const };
const noDamage = { repaired: 0, leftOut: 0 };

describe('readSnapshotText', () => {
  const empty = { clips: [], assets: [], tracks: [] };

  it('takes the three lists of a document and ignores the rest', () => {
    const text = JSON.stringify({ projectName: 'X', assets: [asset], clips: [clip], tracks: [track], lastModified: 1 });
    expect(readSnapshotText(text)).toEqual({
      kind: 'ok',
      lists: { assets: [asset], clips: [clip], tracks: [track] },
      damage: noDamage,
    });
  });

  it.each([
    ['missing lists', '{}', empty, noDamage],
    ['null document', 'null', empty, noDamage],
    ['clips not a list', '{"clips":{"0":1},"assets":[],"tracks":[]}', empty, { repaired: 0, leftOut: 1 }],
    ['assets a string', '{"clips":[],"assets":"a.mp4","tracks":[]}', empty, { repaired: 0, leftOut: 1 }],
    ['tracks null', `{"clips":[${JSON.stringify(clip)}],"assets":[],"tracks":null}`, { ...empty, clips: [clip] }, noDamage],
    ['tracks a number', '{"tracks":3}', empty, { repaired: 0, leftOut: 1 }],
    [
      'entries that are not objects',
      `{"clips":[null,${JSON.stringify(clip)},7],"assets":["a.mp4"],"tracks":[[0],{"id":0,"type":"video"}]}`,
      { clips: [clip], assets: [], tracks: [track] },
      { repaired: 0, leftOut: 4 },
    ],
    ['a time too large for a number', `{"clips":[${JSON.stringify(clip).replace('"start":0', '"start":1e400')}]}`, empty, { repaired: 0, leftOut: 1 }],
  ])('%s: reads as lists', (_label, text, lists, damage) => {
    expect(readSnapshotText(text)).toEqual({ kind: 'ok', lists, damage });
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

describe('the lists of a checked document', () => {
  const listsOf = (data: unknown) => checkDocument(data).lists;

  it('reads lists from an object and empties the rest', () => {
    expect(listsOf({ clips: 'x', assets: [asset], tracks: [] })).toEqual({ clips: [], assets: [asset], tracks: [] });
    expect(listsOf(7)).toEqual({ clips: [], assets: [], tracks: [] });
    expect(listsOf([{ clips: [clip] }])).toEqual({ clips: [], assets: [], tracks: [] });
  });

  it('keeps only the records the editor can use', () => {
    const junk = [null, 1, 'x', true, [clip], {}];
    expect(
      listsOf({ clips: [null, clip, ...junk], assets: [...junk, asset], tracks: [track, ...junk] }),
    ).toEqual({ clips: [clip], assets: [asset], tracks: [track] });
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

  // A clip list longer than a slice (3 here) is written slice by slice,
  // pausing before each; the text is the one written at once.
  it.each([
    ['fewer clips than a slice', 2, 0],
    ['exactly one slice', 3, 0],
    ['slices and a short rest', 7, 3],
    ['whole slices', 9, 3],
  ])('%s: the same text, %s clips, %s pauses', async (_label, count, pauses) => {
    const content = {
      projectName: 'Film "2"',
      assets: [asset],
      clips: Array.from({ length: count }, (_, i) => ({ ...clip, id: `c${i}`, font: null, gone: undefined }) as never),
      tracks: [track],
    };
    let paused = 0;
    const text = await serializeProjectDataInSlices(content, 1700000000000, async () => void paused++, 3);
    expect(text).toBe(serializeProjectData(content, 1700000000000));
    expect(paused).toBe(pauses);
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
