import { describe, expect, it, vi } from 'vitest';
import { forwardingInvoke } from '../bridge/commands';
import type { Asset, Clip, Track } from '../model/project';
import { dropPlacement, handleNativeDrop, importByDialog, nativeDropClip, planNativeTimelineItem } from './importMedia';
import type { DropDeps, ImportDeps, TimelineArea } from './importMedia';
import { handleRenameAsset, moveMediaFiles } from './rename';
import type { MoveDeps, RenameDeps } from './rename';

const flush = () => new Promise((r) => setTimeout(r, 0));

function importWorld(
  answer: string | string[] | null | Error,
  opts: { failCopyOf?: string; assets?: Asset[]; unreadable?: string[] } = {},
) {
  const assets: Asset[] = [...(opts.assets ?? [])];
  const calls: [string, object][] = [];
  const toasts: { message: string; type: string }[] = [];
  let lastFolder: string | null = '/last';
  let project = '/p';
  const events: string[] = [];
  const deps: ImportDeps = {
    openDialog: vi.fn(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    }),
    getLastFolder: () => lastFolder,
    setLastFolder: (f) => { lastFolder = f; },
    invoke: forwardingInvoke(async (cmd, args) => {
      calls.push([cmd, args as object]);
      if ((args as { filePath?: string }).filePath === opts.failCopyOf) throw 'No such file or directory (os error 2)';
      return 'x';
    }),
    projectPath: () => project,
    assets: () => assets,
    appendAsset: (a) => assets.push(a),
    removeAsset: (a) => assets.splice(assets.indexOf(a), 1),
    probeImported: async (_p, a) =>
      opts.unreadable?.includes(a.name)
        ? { duration: 10, thumbnailUrl: '', unreadable: true }
        : { duration: 3, thumbnailUrl: 'thumb', dimensions: { x: 2, y: 1 } },
    applyProbe: vi.fn((_p: string, name: string) => { events.push('probed ' + name); }),
    busy: (path, on) => events.push((on ? 'busy ' : 'idle ') + path),
    replaced: (p, name) => events.push(`replaced ${p} ${name}`),
    notify: (t) => toasts.push(t),
    error: vi.fn(),
  };
  return { deps, assets, calls, toasts, events, lastFolder: () => lastFolder, setProject: (p: string) => { project = p; } };
}

describe('import by dialog', () => {
  it('copies the media files in order, skips other kinds and says how many', async () => {
    const w = importWorld(['/in/a.mp4', '/in/notes.txt', '/in/b.MP3']);
    await importByDialog(w.deps);
    expect(w.calls).toEqual([
      ['import_asset', { projectPath: '/p', filePath: '/in/a.mp4' }],
      ['import_asset', { projectPath: '/p', filePath: '/in/b.MP3' }],
    ]);
    expect(w.assets.map((a) => [a.name, a.type, a.path, a.duration, a.thumbnailUrl])).toEqual([
      ['a.mp4', 'video', '/p/videos/a.mp4', 10, ''],
      ['b.MP3', 'audio', '/p/videos/b.MP3', 10, ''],
    ]);
    expect(w.toasts).toEqual([{ message: '2 asset(s) imported, 1 skipped (invalid type)', type: 'success' }]);
    expect(w.lastFolder()).toBe('/in');
    expect(w.deps.openDialog).toHaveBeenCalledWith(expect.objectContaining({ defaultPath: '/last', multiple: true }));
    await flush();
    expect(w.deps.applyProbe).toHaveBeenCalledWith('/p', 'a.mp4', expect.objectContaining({ duration: 3 }));
  });

  it('keeps a single entry when the name is already listed', async () => {
    const w = importWorld('/in/a.mp4', { assets: [{ name: 'a.mp4', path: '/p/videos/a.mp4', type: 'video', duration: 5, thumbnailUrl: 't' }] });
    await importByDialog(w.deps);
    expect(w.assets).toHaveLength(1);
    expect(w.calls).toHaveLength(1);
    expect(w.toasts).toEqual([{ message: '1 asset(s) imported', type: 'success' }]);
  });

  it.each([
    ['only unknown kinds', ['/in/a.txt', '/in/b.doc'], [{ message: 'No valid media files selected', type: 'error' }]],
    ['cancelled', null, []],
    ['an empty choice', [], []],
    ['a failing dialog', new Error('dialog broke'), [{ message: 'Error selecting or reading file', type: 'error' }]],
  ])('%s', async (_, answer, toasts) => {
    const w = importWorld(answer as string[] | null | Error);
    await importByDialog(w.deps);
    expect(w.calls).toEqual([]);
    expect(w.assets).toEqual([]);
    expect(w.toasts).toEqual(toasts);
  });

  it('a copied file replaces the old one of its name and is busy from its copy until its probe is in place', async () => {
    const w = importWorld(['/in/a.mp4', '/in/b.mp4'], { failCopyOf: '/in/b.mp4' });
    await importByDialog(w.deps);
    await flush();
    const of = (word: string) => w.events.filter((e) => e.includes(word));
    expect(of('a.mp4')).toEqual(['busy /p/videos/a.mp4', 'replaced /p a.mp4', 'probed a.mp4', 'idle /p/videos/a.mp4']);
    expect(of('b.mp4')).toEqual(['busy /p/videos/b.mp4', 'idle /p/videos/b.mp4']);
  });

  it('ends at a failed copy, keeping the entries already copied in and none for the file that failed', async () => {
    const w = importWorld(['/in/a.mp4', '/in/b.mp4', '/in/c.mp4'], { failCopyOf: '/in/b.mp4' });
    await importByDialog(w.deps);
    expect(w.calls.map(([, a]) => (a as { filePath: string }).filePath)).toEqual(['/in/a.mp4', '/in/b.mp4']);
    expect(w.assets.map((a) => a.name)).toEqual(['a.mp4']);
  });

  it('a failed copy over a listed file keeps that file\'s entry', async () => {
    const listed = { name: 'b.mp4', path: '/p/videos/b.mp4', type: 'video' as const, duration: 5, thumbnailUrl: 't' };
    const w = importWorld(['/in/b.mp4'], { failCopyOf: '/in/b.mp4', assets: [listed] });
    await importByDialog(w.deps);
    expect(w.assets).toEqual([listed]);
    expect(w.toasts).toEqual([{ message: 'Error selecting or reading file', type: 'error' }]);
    expect(w.deps.error).toHaveBeenCalled();
  });
});

describe('files that cannot be read as media', () => {
  it('a dialog import tells once, after its probes, which of its files could not be read', async () => {
    const w = importWorld(['/in/cut.mp4', '/in/ok.mp4', '/in/empty.mp4', '/in/notes.mp4'], {
      unreadable: ['cut.mp4', 'empty.mp4', 'notes.mp4'],
    });
    await importByDialog(w.deps);
    expect(w.toasts).toEqual([
      { message: '4 asset(s) imported', type: 'success' },
      { message: 'Could not read as media: cut.mp4, empty.mp4, notes.mp4', type: 'error' },
    ]);
  });

  it('a dialog import whose files all read gives no such notice', async () => {
    const w = importWorld(['/in/a.mp4', '/in/b.mp4']);
    await importByDialog(w.deps);
    expect(w.toasts).toEqual([{ message: '2 asset(s) imported', type: 'success' }]);
  });

  const listed = (names: string[], bad: string[]): Asset[] =>
    names.map((name) => ({ name, path: '/p/videos/' + name, type: 'video', duration: 10, thumbnailUrl: '', ...(bad.includes(name) ? { unreadable: true as const } : {}) }));
  const area: TimelineArea = { left: 0, top: 600, right: 1000, bottom: 900, scrollLeft: 0, scrollTop: 0, zoom: 10 };

  it.each([
    ['outside the timeline', 500, 100],
    ['onto a new track', 1337 - 1000, 620],
  ])('a drop %s tells once, after the list is probed, which dropped files could not be read', async (_w, x, y) => {
    const w = dropWorld(area);
    const order: string[] = [];
    w.deps.loadAssets = vi.fn(async () => {
      order.push('listed');
      return true;
    });
    w.deps.probed = async () => {
      order.push('probed');
      return listed(['old.mp4', 'cut.mp4', 'ok.mp4', 'empty.mp4'], ['old.mp4', 'cut.mp4', 'empty.mp4']);
    };
    await handleNativeDrop(w.deps, ['/d/cut.mp4', '/d/ok.mp4', '/d/empty.mp4'], x, y);
    const notices = w.toasts.filter((t) => t.message.startsWith('Could not read'));
    // Onto the timeline, a drop whose first file goes to a new track ends there.
    expect(notices).toEqual([{ message: `Could not read as media: ${x === 500 ? 'cut.mp4, empty.mp4' : 'cut.mp4'}`, type: 'error' }]);
    expect(order[order.length - 1]).toBe('probed');
  });
});

describe('dropPlacement', () => {
  // The timeline's own mapping: time 0 lies 208 px into the container, lane 0
  // spans y 46..110 of it, lane 1 116..180.
  const area: TimelineArea = { left: 100, top: 500, right: 1100, bottom: 800, scrollLeft: 0, scrollTop: 0, zoom: 10 };
  it.each([
    ['at the lanes\' time 0 on lane 0', area, 308, 546, true, 0, 0],
    ['over the ruler\'s 129 s at zoom 1', { ...area, zoom: 1 }, 437, 520, true, 129, -1],
    ['over the lower half of lane 0', area, 600, 600, true, 29.2, 0],
    ['scrolled right by 250 px, on lane 1', { ...area, scrollLeft: 250 }, 608, 650, true, 55, 1],
    ['scrolled down by 70 px: lane 1 where lane 0 was', { ...area, scrollTop: 70 }, 608, 550, true, 30, 1],
    ['zoom 200', { ...area, zoom: 200 }, 708, 799, true, 2, 3],
    ['over the header column', area, 200, 600, true, 0, 0],
    ['left of it', area, 99, 600, false, 0, 0],
    ['right of it', area, 1101, 600, false, 79.3, 0],
    ['above it', area, 600, 499, false, 29.2, -1],
    ['below it', area, 600, 801, false, 29.2, 3],
  ])('%s', (_, a, x, y, inside, time, row) => {
    const p = dropPlacement(a, x, y);
    expect(p.inside).toBe(inside);
    expect(p.time).toBeCloseTo(time, 6);
    expect(p.row).toBe(row);
  });

  it('is outside when there is no timeline area', () => {
    expect(dropPlacement(null, 10, 10).inside).toBe(false);
  });
});

describe('planNativeTimelineItem', () => {
  const tracks: Track[] = [{ id: 0, type: 'video' }, { id: 1, type: 'audio' }];
  const clips = [
    { id: 'v', name: 'a.mp4', trackId: 0, start: 0, duration: 5 },
    { id: 'a', name: 's.mp3', trackId: 1, start: 0, duration: 5 },
  ] as Clip[];
  it.each([
    ['a video after the clip of the video row', 0, 5, 20, 'b.mp4', 'on-track', 0],
    ['an image on a video row', 0, 6, 10, 'p.png', 'on-track', 0],
    ['a video overlapping there', 0, 2, 20, 'b.mp4', 'new-track', null],
    ['a sound on the video row', 0, 6, 5, 'b.mp3', 'new-track', null],
    ['a sound on the audio row', 1, 6, 5, 'b.mp3', 'on-track', 1],
    ['a row below the tracks', 2, 6, 5, 'b.mp4', 'new-track', null],
    ['a negative row', -1, 6, 5, 'b.mp4', 'new-track', null],
  ])('%s', (_, row, time, length, name, kind, trackId) => {
    const plan = planNativeTimelineItem({ row, time, length, name, tracks, clips });
    expect(plan.kind).toBe(kind);
    if (plan.kind === 'on-track') expect(plan.track.id).toBe(trackId);
  });

  it.each([
    // an empty video track is drawn as the second row, above the audio row
    [1, 'b.mp4', 2],
    [2, 'b.mp3', 1],
  ])('row %s is the track drawn there: %s goes on track %s', (row, name, trackId) => {
    const plan = planNativeTimelineItem({ row, time: 6, length: 5, name, tracks: [...tracks, { id: 2, type: 'video' }], clips });
    expect(plan.kind === 'on-track' && plan.track.id).toBe(trackId);
  });

  it('only the first ten seconds must fit', () => {
    const later = [...clips, { id: 'n', name: 'c.mp4', trackId: 0, start: 16, duration: 5 } as Clip];
    expect(planNativeTimelineItem({ row: 0, time: 5, length: 60, name: 'b.mp4', tracks, clips: later }).kind).toBe('on-track');
    expect(planNativeTimelineItem({ row: 0, time: 7, length: 60, name: 'b.mp4', tracks, clips: later }).kind).toBe('new-track');
  });

  it.each([
    [60, 10, 60],
    [4, 4, 4],
    [0, 0, 10],
  ])('a %ss file becomes a clip of %ss with a source limit of %ss', (length, span, max) => {
    const c = nativeDropClip({ id: 'i', name: 'b.mp4', time: 3, length, trackId: 2, dimensions: null, random: () => 0 });
    expect(c).toEqual({ id: 'i', name: 'b.mp4', start: 3, duration: span, originalduration: span, color: 'bg-blue-600', trackId: 2, maxduration: max, beginmoment: 0, dimensions: null, scale: 1 });
  });
});

function dropWorld(area: TimelineArea | null, fail: string[] = []) {
  const calls: [string, object][] = [];
  const toasts: { message: string; type: string }[] = [];
  const clips: Clip[] = [];
  const newTrack: [string, number][] = [];
  const deps: DropDeps = {
    invoke: forwardingInvoke(async (cmd, args) => {
      calls.push([cmd, args as object]);
      const fp = (args as { filePath?: string }).filePath;
      if (fp && fail.includes(fp)) throw 'copy failed';
      if (cmd === 'get_duration') return { duration: 4 };
      if (cmd === 'get_asset_dimensions') return { x: 640, y: 360 };
      return 'ok';
    }),
    projectPath: () => '/p',
    timelineArea: () => area,
    tracks: () => [{ id: 0, type: 'video' }],
    clips: () => [{ id: 'v', name: 'a.mp4', trackId: 0, start: 0, duration: 5 } as Clip],
    loadAssets: vi.fn(async () => true),
    replaced: vi.fn(),
    appendClip: (c) => clips.push(c),
    addClipOnNewTrack: (name, time) => newTrack.push([name, time]),
    newId: () => 'id1',
    probed: async () => [],
    notify: (t) => toasts.push(t),
    error: vi.fn(),
  };
  return { deps, calls, toasts, clips, newTrack };
}

describe('desktop drops', () => {
  // Lane 0 spans y 646..710; time 0 lies at x 208.
  const area: TimelineArea = { left: 0, top: 600, right: 1000, bottom: 900, scrollLeft: 0, scrollTop: 0, zoom: 10 };

  it('outside the timeline copies every file, reloads the list and says so', async () => {
    const w = dropWorld(area, ['/d/b.mp4']);
    await handleNativeDrop(w.deps, ['/d/a.mp4', '/d/b.mp4', '/d/c.png'], 500, 100);
    expect(w.calls.map(([c, a]) => [c, (a as { filePath: string }).filePath])).toEqual([
      ['import_asset', '/d/a.mp4'], ['import_asset', '/d/b.mp4'], ['import_asset', '/d/c.png'],
    ]);
    expect(w.deps.error).toHaveBeenCalledWith('Import error:', 'copy failed');
    expect(w.deps.replaced).toHaveBeenCalledTimes(2);
    expect(w.deps.replaced).toHaveBeenLastCalledWith('/p', 'c.png');
    expect(w.deps.loadAssets).toHaveBeenCalledTimes(1);
    expect(w.toasts).toEqual([{ message: 'Assets imported', type: 'success' }]);
  });

  it.each([
    ['one of two copies failed', ['/d/b.mp4'], { message: 'Assets imported', type: 'success' }],
    ['every copy failed', ['/d/a.mp4', '/d/b.mp4'], { message: 'Error selecting or reading file', type: 'error' }],
  ])('outside the timeline, %s: the toast says so', async (_, failing, toast) => {
    const w = dropWorld(area, failing);
    await handleNativeDrop(w.deps, ['/d/a.mp4', '/d/b.mp4'], 500, 100);
    expect(w.toasts).toEqual([toast]);
  });

  it('outside the timeline stops at the first file of no media kind', async () => {
    const w = dropWorld(null);
    await handleNativeDrop(w.deps, ['/d/a.mp4', '/d/notes.txt', '/d/c.mp4'], 500, 100);
    expect(w.calls.map(([, a]) => (a as { filePath: string }).filePath)).toEqual(['/d/a.mp4']);
    expect(w.deps.loadAssets).not.toHaveBeenCalled();
    expect(w.toasts).toEqual([{ message: 'Invalid file type: Only video, audio, and images are allowed', type: 'error' }]);
  });

  it('inside the timeline places a fitting file on the row\'s track', async () => {
    const w = dropWorld(area);
    await handleNativeDrop(w.deps, ['/d/b.mp4'], 328, 670);
    expect(w.calls.map(([c]) => c)).toEqual(['import_asset', 'get_duration', 'get_asset_dimensions']);
    expect(w.deps.replaced).toHaveBeenCalledWith('/p', 'b.mp4');
    expect(w.clips).toEqual([expect.objectContaining({ name: 'b.mp4', start: 12, duration: 4, trackId: 0, maxduration: 4, dimensions: { x: 640, y: 360 } })]);
    expect(w.newTrack).toEqual([]);
  });

  it.each(['/d/p.jpg', '/d/p.png'])('inside the timeline a still image %s runs 10 s, unprobed', async (file) => {
    const w = dropWorld(area);
    await handleNativeDrop(w.deps, [file], 328, 670);
    expect(w.calls.map(([c]) => c)).toEqual(['import_asset', 'get_asset_dimensions']);
    expect(w.clips).toEqual([expect.objectContaining({ start: 12, duration: 10, originalduration: 10, maxduration: 10, trackId: 0 })]);
  });

  it('inside the timeline a drop over the ruler goes to a new track', async () => {
    const w = dropWorld(area);
    await handleNativeDrop(w.deps, ['/d/b.mp4'], 1337 - 1000, 620);
    expect(w.newTrack).toEqual([['b.mp4', expect.closeTo(12.9, 6)]]);
  });

  it('inside the timeline sends an overlapping file to a new track and ends the drop there', async () => {
    const w = dropWorld(area);
    await handleNativeDrop(w.deps, ['/d/b.mp4', '/d/c.mp4'], 228, 670);
    expect(w.newTrack).toEqual([['b.mp4', 2]]);
    expect(w.calls.filter(([c]) => c === 'import_asset')).toHaveLength(1);
    expect(w.clips).toEqual([]);
  });

  it('does nothing without an open project', async () => {
    const w = dropWorld(area);
    w.deps.projectPath = () => null;
    await handleNativeDrop(w.deps, ['/d/b.mp4'], 50, 610);
    expect(w.calls).toEqual([]);
  });
});

function renameWorld(fail = false) {
  const log: string[] = [];
  const toasts: { message: string; type: string }[] = [];
  const calls: object[] = [];
  const deps: RenameDeps = {
    projectPath: () => '/p',
    assetNames: () => ['a.mp4', 'b.mp4'],
    renameInDocument: (_p, from, to) => log.push(`${from}->${to}`),
    renamed: (_p, r, before) => log.push(`step back to ${before} with ${r.oldPath}->${r.newPath}`),
    invoke: forwardingInvoke(async (_c, args) => {
      calls.push(args as object);
      if (fail) throw 'Permission denied (os error 13)';
      return null;
    }),
    notify: (t) => toasts.push(t),
    error: vi.fn(),
  };
  return { deps, log, toasts, calls };
}

describe('handleRenameAsset', () => {
  it('renames in the page, then on disk', async () => {
    const w = renameWorld();
    await handleRenameAsset(w.deps, 'a.mp4', ' c.mp4 ');
    expect(w.log).toEqual(['a.mp4->c.mp4', 'step back to 1 with /p/videos/a.mp4->/p/videos/c.mp4']);
    expect(w.calls).toEqual([{ oldPath: '/p/videos/a.mp4', newPath: '/p/videos/c.mp4' }]);
    expect(w.toasts).toEqual([{ message: 'Asset renamed', type: 'success' }]);
  });

  it('puts the old name back when the disk refuses', async () => {
    const w = renameWorld(true);
    await handleRenameAsset(w.deps, 'a.mp4', 'c.mp4');
    expect(w.log).toEqual(['a.mp4->c.mp4', 'c.mp4->a.mp4']);
    expect(w.toasts).toEqual([{ message: 'Error renaming file', type: 'error' }]);
  });

  it.each([
    ['../x.mp4', [{ message: 'Error renaming file', type: 'error' }]],
    ['b.mp4', [{ message: 'Error renaming file', type: 'error' }]],
    ['a.mp4', []],
    ['  ', []],
  ])('%j renames nothing', async (text, toasts) => {
    const w = renameWorld();
    await handleRenameAsset(w.deps, 'a.mp4', text);
    expect(w.log).toEqual([]);
    expect(w.calls).toEqual([]);
    expect(w.toasts).toEqual(toasts);
  });
});

describe('renaming files back and forth for undo and redo', () => {
  // A media folder on a fake disk: rename_file moves a name, or fails for a missing source or a name in `locked`.
  function disk(files: string[], listed: string[], locked: string[] = []) {
    const onDisk = new Set(files);
    const toasts: { message: string; type: string }[] = [];
    const moved: string[] = [];
    const deps: MoveDeps = {
      projectPath: () => '/p',
      assetNames: () => listed,
      invoke: forwardingInvoke(async (_c, args) => {
        const { oldPath, newPath } = args as { oldPath: string; newPath: string };
        if (!onDisk.has(oldPath) || locked.includes(newPath)) throw 'No such file or directory (os error 2)';
        onDisk.delete(oldPath);
        onDisk.add(newPath);
        return null;
      }),
      notify: (t) => toasts.push(t),
      error: vi.fn(),
      moved: (_p, r) => moved.push(r.newPath),
    };
    return { deps, onDisk, toasts, moved };
  }
  const back = { oldPath: '/p/videos/voice2.wav', newPath: '/p/videos/voice.wav' };

  it('renames the file and tells which one moved', async () => {
    const d = disk(['/p/videos/voice2.wav'], ['voice2.wav']);
    expect(await moveMediaFiles(d.deps, [back])).toBe(true);
    expect([...d.onDisk]).toEqual(['/p/videos/voice.wav']);
    expect(d.moved).toEqual(['/p/videos/voice.wav']);
    expect(d.toasts).toEqual([]);
  });

  it.each([
    ['the file is gone', disk([], ['voice2.wav'])],
    ['another asset has the name', disk(['/p/videos/voice2.wav', '/p/videos/voice.wav'], ['voice2.wav', 'voice.wav'])],
  ])('%s: nothing is renamed and the error toast shows', async (_, d) => {
    const before = [...d.onDisk];
    expect(await moveMediaFiles(d.deps, [back])).toBe(false);
    expect([...d.onDisk]).toEqual(before);
    expect(d.moved).toEqual([]);
    expect(d.toasts).toEqual([{ message: 'Error renaming file', type: 'error' }]);
  });

  it('a path outside the media folder is refused', async () => {
    const d = disk(['/p/videos/voice2.wav'], ['voice2.wav']);
    expect(await moveMediaFiles(d.deps, [{ oldPath: '/p/videos/voice2.wav', newPath: '/elsewhere/voice.wav' }])).toBe(false);
    expect([...d.onDisk]).toEqual(['/p/videos/voice2.wav']);
  });

  it('renames done before a failure are taken back', async () => {
    const d = disk(['/p/videos/a.wav', '/p/videos/b.wav'], ['a.wav', 'b.wav'], ['/p/videos/d.wav']);
    const renames = [{ oldPath: '/p/videos/a.wav', newPath: '/p/videos/c.wav' }, { oldPath: '/p/videos/b.wav', newPath: '/p/videos/d.wav' }];
    expect(await moveMediaFiles(d.deps, renames)).toBe(false);
    expect([...d.onDisk].sort()).toEqual(['/p/videos/a.wav', '/p/videos/b.wav']);
  });
});
