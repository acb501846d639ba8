import { describe, expect, it, vi } from 'vitest';
import { forwardOf, forwardingInvoke } from '../bridge/commands';
import type { Asset } from '../model/project';
import { AssetProber, applyProbeByName, probeImportedAsset, probeListedAsset, thumbnailPlan, thumbnailUrlFor, withResults } from './probe';
import { withVersion } from '../model/assets';
import type { ProbeDeps } from './probe';

const asset = (name: string, type: string, extra: Partial<Asset> = {}): Asset => ({
  name, path: '/p/videos/' + name, type, duration: 10, thumbnailUrl: '', ...extra,
});

function fakeDeps(fail: string[] = [], answers: Record<string, unknown> = {}) {
  const calls: [string, object][] = [];
  const warn = vi.fn<(...args: unknown[]) => void>();
  const error = vi.fn<(...args: unknown[]) => void>();
  const deps = {
    invoke: forwardingInvoke(async (cmd, args) => {
      calls.push([cmd, args as object]);
      if (fail.includes(cmd)) throw `${cmd} failed`;
      if (cmd in answers) return answers[cmd];
      if (cmd === 'get_duration') return { duration: 7.5 };
      if (cmd === 'get_asset_dimensions') return { x: 1920, y: 1080 };
      if (cmd === 'generate_thumbnail') {
        const a = args as { fileName: string; timeSeconds: number };
        return `/p/thumbnails/${a.fileName}-${a.timeSeconds}.png`;
      }
      if (cmd === 'extract_audio') return 'x.mp3';
      throw 'unknown';
    }),
    convertFileSrc: (p: string) => 'asset://' + p,
    warn,
    error,
  } satisfies ProbeDeps;
  return { deps, calls };
}

describe('thumbnailPlan', () => {
  const list = [asset('v.mp4', 'video', { duration: 1.5 }), asset('s.mp3', 'audio'), asset('i.png', 'image')];
  it.each([
    ['a video at 2 s', 'v.mp4', 2, 'video', 30, undefined, { kind: 'generate', timeSeconds: 2 }],
    ['a video at its end takes 0', 'v.mp4', 2, 'video', 2, undefined, { kind: 'generate', timeSeconds: 0 }],
    ['a short video by the list', 'v.mp4', 2, undefined, undefined, undefined, { kind: 'generate', timeSeconds: 0 }],
    ['an unknown duration keeps the time', 'x.mp4', 2, 'video', undefined, undefined, { kind: 'generate', timeSeconds: 2 }],
    ['audio has none', 's.mp3', 2, undefined, undefined, undefined, { kind: 'none' }],
    ['no kind has none', 'x.mp4', 2, undefined, undefined, undefined, { kind: 'none' }],
    ['an image is its own file', 'i.png', 2, undefined, undefined, undefined, { kind: 'file', path: '/p/videos/i.png' }],
    ['a given path wins', 'q.png', 2, 'image', undefined, '/else/q.png', { kind: 'file', path: '/else/q.png' }],
    ['without asset or path, the videos folder', 'q.png', 2, 'image', undefined, undefined, { kind: 'file', path: '/p/videos/q.png' }],
  ])('%s', (_, name, time, kind, duration, path, plan) => {
    expect(thumbnailPlan(list, '/p', name, time, kind, duration, path)).toEqual(plan);
  });

  it('gives the grabbed file as a local URL, or null with a console line', async () => {
    const ok = fakeDeps();
    expect(await thumbnailUrlFor(ok.deps, [], '/p', 'v.mp4', 2, 'video', 10)).toBe('asset:///p/thumbnails/v.mp4-2.png');
    const bad = fakeDeps(['generate_thumbnail']);
    expect(await thumbnailUrlFor(bad.deps, [], '/p', 'v.mp4', 2, 'video', 10)).toBeNull();
    expect(bad.deps.error).toHaveBeenCalledWith('Error generating thumbnail:', 'generate_thumbnail failed');
  });
});

describe('probeListedAsset', () => {
  it.each([
    ['video', 'v.mp4', ['get_duration', 'extract_audio', 'get_asset_dimensions', 'generate_thumbnail'],
      { duration: 7.5, dimensions: { x: 1920, y: 1080 }, thumbnailUrl: 'asset:///p/thumbnails/v.mp4-2.png' }],
    ['audio', 's.mp3', ['get_duration'], { duration: 7.5, dimensions: undefined, thumbnailUrl: '' }],
    ['image', 'i.png', ['get_asset_dimensions'], { duration: 10, dimensions: { x: 1920, y: 1080 }, thumbnailUrl: 'asset:///p/videos/i.png' }],
  ])('a %s asks %j', async (type, name, cmds, result) => {
    const { deps, calls } = fakeDeps();
    expect(await probeListedAsset(deps, [], '/p', asset(name, type))).toEqual(result);
    expect(calls.map(([c]) => c)).toEqual(cmds);
  });

  it('keeps the provisional values and writes the console lines when everything fails', async () => {
    const { deps } = fakeDeps(['get_duration', 'extract_audio', 'get_asset_dimensions', 'generate_thumbnail']);
    expect(await probeListedAsset(deps, [], '/p', asset('v.mp4', 'video'))).toEqual({
      duration: 10,
      dimensions: undefined,
      thumbnailUrl: '',
      unreadable: true,
    });
    expect(deps.warn).toHaveBeenCalledWith('Could not read meta for v.mp4', 'get_duration failed');
    expect(deps.error.mock.calls.map((c) => c[0])).toEqual(['Audio extraction failed:', 'Dimension read failed:', 'Error generating thumbnail:']);
  });

  it('grabs a short video\'s thumbnail at 0', async () => {
    const { deps, calls } = fakeDeps([], { get_duration: { duration: 1.2 } });
    await probeListedAsset(deps, [], '/p', asset('v.mp4', 'video'));
    expect(calls.find(([c]) => c === 'generate_thumbnail')?.[1]).toEqual({ projectPath: '/p', fileName: 'v.mp4', timeSeconds: 0 });
  });
});

describe('AssetProber', () => {
  function world(initial: Asset[]) {
    const state = { path: '/p' as string | null, assets: initial };
    const { deps, calls } = fakeDeps();
    const prober = new AssetProber(deps, {
      currentProjectPath: () => state.path,
      assets: () => state.assets,
      replace: (updates, claim) => { state.assets = withResults(state.assets, updates, claim); },
    }, (fn) => { const t = setTimeout(fn, 0); return () => clearTimeout(t); });
    return { state, prober, calls };
  }
  // Waits until the prober has nothing left to do.
  const settle = (w: { prober: AssetProber }) => w.prober.idle();

  it('probes each unprobed entry once and puts the answers in place', async () => {
    const done = asset('old.mp4', 'video', { duration: 4, thumbnailUrl: 't' });
    const w = world([asset('a.mp4', 'video'), asset('b.mp3', 'audio'), done]);
    expect(w.prober.scan()).toBe(2);
    expect(w.prober.scan()).toBe(0);
    await settle(w);
    expect(w.state.assets.map((a) => [a.name, a.duration, a.thumbnailUrl])).toEqual([
      ['a.mp4', 7.5, 'asset:///p/thumbnails/a.mp4-2.png'], ['b.mp3', 7.5, ''], ['old.mp4', 4, 't'],
    ]);
    expect(w.state.assets[2]).toBe(done);
    expect(w.prober.scan()).toBe(0);
  });

  it('drops answers that arrive after another project was opened', async () => {
    const w = world([asset('a.mp4', 'video')]);
    w.prober.scan();
    w.state.path = '/other';
    const before = w.state.assets;
    await settle(w);
    expect(w.state.assets).toBe(before);
  });

  it('drops an answer overtaken by a newer listing of the same file', async () => {
    const w = world([asset('a.mp4', 'video')]);
    let answers = 0;
    const probe = w.prober as unknown as { queue: (p: string, r: unknown) => void };
    const queue = probe.queue.bind(w.prober);
    probe.queue = (p, r) => { answers++; queue(p, r); };
    w.prober.scan();
    w.state.assets = [asset('a.mp4', 'video')];
    w.prober.scan();
    await settle(w);
    expect(answers).toBe(1);
    expect(w.calls.filter(([c]) => c === 'get_duration')).toHaveLength(2);
  });

  it('shows what a file was known to have at once, then probes it again', async () => {
    const snapshotEntry = asset('a.mp4', 'video', { duration: 4, thumbnailUrl: 'old', dimensions: { x: 8, y: 6 } });
    const w = world([snapshotEntry]);
    expect(w.prober.scan()).toBe(0);
    w.state.assets = [asset('a.mp4', 'video'), asset('new.mp4', 'video')];
    expect(w.prober.scan()).toBe(2);
    await Promise.resolve();
    expect(w.state.assets.map((a) => [a.name, a.duration, a.thumbnailUrl])).toEqual([['a.mp4', 4, 'old'], ['new.mp4', 10, '']]);
    await settle(w);
    expect(w.state.assets.map((a) => [a.name, a.duration])).toEqual([['a.mp4', 7.5], ['new.mp4', 7.5]]);
    expect(w.prober.scan()).toBe(0);
  });

  it('a renamed entry is left alone; the answer for the old name changes nothing', async () => {
    const w = world([asset('a.mp4', 'video')]);
    w.prober.scan();
    const renamed = { ...w.state.assets[0], name: 'b.mp4', path: '/p/videos/b.mp4' };
    w.prober.claim(renamed);
    w.state.assets = [renamed];
    await settle(w);
    expect(w.state.assets[0]).toBe(renamed);
  });

  it('keeps a path busy from its listing until its answer is in place', async () => {
    const w = world([asset('a.mp4', 'video')]);
    const seen: boolean[] = [];
    w.prober.busy.subscribe(() => seen.push(w.prober.busy.has('/p/videos/a.mp4')));
    w.prober.scan();
    expect(w.prober.busy.has('/p/videos/a.mp4')).toBe(true);
    await settle(w);
    expect(w.state.assets[0].thumbnailUrl).not.toBe('');
    expect(seen).toEqual([true, false]);
  });

  it('a probe that ends without a picture leaves its path idle', async () => {
    const state = { assets: [asset('bad.mp4', 'video')] };
    const { deps } = fakeDeps(['get_duration', 'extract_audio', 'get_asset_dimensions', 'generate_thumbnail']);
    const prober = new AssetProber(deps, {
      currentProjectPath: () => '/p',
      assets: () => state.assets,
      replace: (updates, claim) => { state.assets = withResults(state.assets, updates, claim); },
    });
    prober.scan();
    await prober.idle();
    expect(state.assets[0].thumbnailUrl).toBe('');
    expect(prober.busy.has('/p/videos/bad.mp4')).toBe(false);
  });

  it('an entry brought back with its values from before the probe gets what is known of its file', async () => {
    const w = world([asset('a.mp4', 'video')]);
    const unprobed = w.state.assets[0];
    w.prober.scan();
    await settle(w);
    w.state.assets = [unprobed];
    expect(w.prober.scan()).toBe(0);
    await settle(w);
    expect(w.state.assets[0]).toMatchObject({ duration: 7.5, thumbnailUrl: 'asset:///p/thumbnails/a.mp4-2.png' });
    expect(w.calls.filter(([c]) => c === 'get_duration')).toHaveLength(1);
  });

  it('probes a replaced file again, even when its entry looks probed, and shows nothing old meanwhile', async () => {
    const w = world([asset('a.mp4', 'video')]);
    w.prober.scan();
    await settle(w);
    w.prober.invalidate('/p/videos/a.mp4');
    w.state.assets = [asset('a.mp4', 'video')];
    expect(w.prober.scan()).toBe(1);
    await Promise.resolve();
    expect(w.state.assets[0].thumbnailUrl).toBe('');
    await settle(w);
    expect(w.calls.filter(([c]) => c === 'get_duration')).toHaveLength(2);
    expect(w.prober.scan()).toBe(0);
  });

  it('leaves claimed entries to their owner', () => {
    const a = asset('a.mp4', 'video');
    const w = world([a]);
    w.prober.claim(a);
    expect(w.prober.scan()).toBe(0);
  });

  it('does nothing without an open project', () => {
    const w = world([asset('a.mp4', 'video')]);
    w.state.path = null;
    expect(w.prober.scan()).toBe(0);
  });
});

describe('AssetProber queue', () => {
  const files = (project: string, n: number) =>
    Array.from({ length: n }, (_, i) => ({ ...asset(`f${i}.mp4`, 'video'), path: `${project}/videos/f${i}.mp4` }));
  const projectOf = (args: object) => {
    const a = args as { projectPath?: string; path?: string };
    return a.projectPath ?? a.path!.split('/videos/')[0];
  };

  // Every command waits until the test answers it.
  function gatedWorld(initial: Asset[]) {
    const state = { path: '/p' as string | null, assets: initial };
    const { deps: answers } = fakeDeps();
    const sent: [string, object][] = [];
    let held: (() => void)[] = [];
    // Wakes `answerAll` when a command is held.
    let wake = () => {};
    let inFlight = 0;
    let most = 0;
    const deps: ProbeDeps = {
      ...answers,
      invoke: forwardingInvoke((cmd, args) => {
        sent.push([cmd, args as object]);
        most = Math.max(most, ++inFlight);
        return new Promise((resolve, reject) => {
          held.push(() => {
            inFlight--;
            forwardOf(answers.invoke)(cmd, args).then(resolve, reject);
          });
          wake();
        });
      }),
    };
    const prober = new AssetProber(deps, {
      currentProjectPath: () => state.path,
      assets: () => state.assets,
      replace: (updates, claim) => { state.assets = withResults(state.assets, updates, claim); },
    }, (fn) => { const t = setTimeout(fn, 0); return () => clearTimeout(t); });
    // Answers what is held, round after round, until the prober is idle:
    // between rounds it waits for the next command or for the idle prober,
    // whichever comes first, never for a time.
    const answerAll = async () => {
      let idle = false;
      const done = prober.idle().then(() => {
        idle = true;
      });
      while (!idle) {
        if (held.length === 0) {
          await Promise.race([done, new Promise<void>((r) => (wake = r))]);
          continue;
        }
        const now = held;
        held = [];
        for (const answer of now) answer();
      }
    };
    return { state, prober, sent, answerAll, inFlight: () => inFlight, most: () => most, deps: answers };
  }

  it('keeps at most 8 commands in flight, each file probed in its order, all answers in place', async () => {
    const list = [...files('/p', 20), asset('s.mp3', 'audio'), asset('i.png', 'image')];
    const w = gatedWorld(list);
    expect(w.prober.scan()).toBe(22);
    expect(w.inFlight()).toBe(8);
    expect(w.prober.queued).toBe(14);
    await w.answerAll();
    expect(w.most()).toBe(8);
    for (const a of list) {
      const cmds = w.sent.filter(([, args]) => (args as { path?: string }).path === a.path || (args as { fileName?: string }).fileName === a.name);
      const expected = { video: ['get_duration', 'extract_audio', 'get_asset_dimensions', 'generate_thumbnail'], audio: ['get_duration'], image: ['get_asset_dimensions'] }[a.type];
      expect(cmds.map(([c]) => c), a.name).toEqual(expected);
    }
    expect(w.state.assets.map((a) => [a.name, a.duration])).toEqual(list.map((a) => [a.name, a.type === 'image' ? 10 : 7.5]));
    expect(w.state.assets[0].thumbnailUrl).toBe('asset:///p/thumbnails/f0.mp4-2.png');
  });

  it.each([
    ['another project opened', (w: ReturnType<typeof gatedWorld>) => { w.state.path = '/q'; w.state.assets = files('/q', 3); }],
    ['the project closed', (w: ReturnType<typeof gatedWorld>) => { w.state.path = null; }],
  ])('%s: nothing more is sent for the old project', async (_, change) => {
    const w = gatedWorld(files('/p', 20));
    w.prober.scan();
    change(w);
    w.prober.scan();
    // Only the new project's files wait (behind the old calls still in flight).
    expect(w.prober.queued).toBe(w.state.path === '/q' ? 3 : 0);
    const before = w.sent.length;
    const old = w.state.assets;
    await w.answerAll();
    const after = w.sent.slice(before);
    expect(after.filter(([, args]) => projectOf(args) === '/p')).toEqual([]);
    expect(w.deps.warn).not.toHaveBeenCalled();
    expect(w.deps.error).not.toHaveBeenCalled();
    if (w.state.path === '/q') {
      expect(after.filter(([c]) => c === 'get_duration')).toHaveLength(3);
      expect(w.state.assets.every((a) => a.duration === 7.5)).toBe(true);
    } else {
      expect(w.state.assets).toBe(old);
    }
  });

  it('closing and reopening the same project starts over with the new listing only', async () => {
    const w = gatedWorld(files('/p', 20));
    w.prober.scan();
    w.state.path = null;
    w.prober.scan();
    w.state.path = '/p';
    w.state.assets = files('/p', 20);
    expect(w.prober.scan()).toBe(20);
    await w.answerAll();
    // The 8 sent before closing, then one of each command per file.
    expect(w.sent.filter(([c]) => c === 'get_duration')).toHaveLength(28);
    expect(w.sent.filter(([c]) => c === 'extract_audio')).toHaveLength(20);
    expect(w.state.assets.every((a) => a.duration === 7.5 && a.thumbnailUrl !== '')).toBe(true);
  });

  it('sends nothing before the page lets the probes start', () => {
    const { deps, calls } = fakeDeps();
    let start: (() => void) | null = null;
    const prober = new AssetProber(deps, { currentProjectPath: () => '/p', assets: () => files('/p', 3), replace: () => {} },
      undefined, undefined, (fn) => { start = fn; });
    expect(prober.scan()).toBe(3);
    expect(calls).toEqual([]);
    start!();
    expect(calls.map(([c]) => c)).toEqual(['get_duration', 'get_duration', 'get_duration']);
  });

  it('a newer listing of the files drops the older probes not sent yet', async () => {
    const w = gatedWorld(files('/p', 20));
    w.prober.scan();
    w.state.assets = files('/p', 20);
    expect(w.prober.scan()).toBe(20);
    expect(w.inFlight()).toBe(8);
    await w.answerAll();
    expect(w.most()).toBe(8);
    expect(w.sent.filter(([c]) => c === 'get_duration')).toHaveLength(28);
    expect(w.sent.filter(([c]) => c === 'generate_thumbnail')).toHaveLength(20);
    expect(w.state.assets.every((a) => a.duration === 7.5)).toBe(true);
  });
});

it('withResults replaces only the entries of the given paths', () => {
  const list = [asset('a.mp4', 'video'), asset('b.mp4', 'video')];
  expect(withResults(list, new Map([['/p/videos/zz.mp4', { duration: 1, thumbnailUrl: '' }]]))).toBe(list);
  const out = withResults(list, new Map([['/p/videos/b.mp4', { duration: 1, thumbnailUrl: 'u' }]]));
  expect(out[0]).toBe(list[0]);
  expect(out[1]).toEqual({ ...list[1], duration: 1, thumbnailUrl: 'u' });
});

it('applyProbeByName updates the entry of that name, or keeps the list', () => {
  const list = [asset('a.mp4', 'video', { dimensions: { x: 1, y: 1 } })];
  expect(applyProbeByName(list, 'zz.mp4', { duration: 1, thumbnailUrl: '' })).toBe(list);
  expect(applyProbeByName(list, 'a.mp4', { duration: 1, thumbnailUrl: 'u' })).toEqual([
    { name: 'a.mp4', path: '/p/videos/a.mp4', type: 'video', duration: 1, thumbnailUrl: 'u' },
  ]);
});

describe('replaced files', () => {
  it.each([
    ['never replaced', 'asset://x.png', 0, 'asset://x.png'],
    ['replaced once', 'asset://x.png', 1, 'asset://x.png?v=1'],
    ['with a query already', 'asset://x.png?a=b', 2, 'asset://x.png?a=b&v=2'],
  ])('%s: %s', (_, url, n, out) => {
    expect(withVersion(url, n)).toBe(out);
  });

  it.each([
    ['listed video', (d: ProbeDeps) => probeListedAsset(d, [], '/p', asset('v.mp4', 'video')), 'asset:///p/thumbnails/v.mp4-2.png?v=3'],
    ['imported video', (d: ProbeDeps) => probeImportedAsset(d, '/p', asset('v.mp4', 'video')), 'asset:///p/thumbnails/v.mp4-2.png?v=3'],
    ['listed image', (d: ProbeDeps) => probeListedAsset(d, [], '/p', asset('i.png', 'image')), 'asset:///p/videos/i.png'],
    ['imported image', (d: ProbeDeps) => probeImportedAsset(d, '/p', asset('i.png', 'image')), 'asset:///p/videos/i.png'],
  ])('a %s\'s picture carries the replacement count of its own file', async (_, probe, url) => {
    const { deps } = fakeDeps();
    const versioned: ProbeDeps = { ...deps, version: (p) => (p === '/p/videos/v.mp4' ? 3 : 0) };
    expect((await probe(versioned)).thumbnailUrl).toBe(url);
  });
});

describe('files that cannot be read as media', () => {
  it.each([
    ['a video whose length cannot be read', asset('v.mp4', 'video'), ['get_duration'], true],
    ['a video whose picture size cannot be read', asset('v.mp4', 'video'), ['get_asset_dimensions'], true],
    ['a video read whole', asset('v.mp4', 'video'), [], false],
    ['a sound whose length cannot be read', asset('s.mp3', 'audio'), ['get_duration'], true],
    ['a sound (it has no picture size)', asset('s.mp3', 'audio'), ['get_asset_dimensions'], false],
    ['a picture whose size cannot be read', asset('i.png', 'image'), ['get_asset_dimensions'], true],
  ])('%s: marked %s, by both probes, and the entry keeps the mark', async (_what, a, fail, want) => {
    const { deps } = fakeDeps([...fail, 'generate_thumbnail']);
    for (const probe of [() => probeImportedAsset(deps, '/p', a), () => probeListedAsset(deps, [a], '/p', a)]) {
      const r = await probe();
      expect(r.unreadable === true).toBe(want);
      const [entry] = withResults([a], new Map([[a.path, r]]));
      expect(entry.unreadable === true).toBe(want);
    }
  });

  it('an unreadable entry counts as probed: the list does not probe it again, and a fresh listing shows its mark at once', async () => {
    const { deps, calls } = fakeDeps(['get_duration', 'get_asset_dimensions', 'generate_thumbnail']);
    let list = [asset('bad.mp4', 'video')];
    const prober = new AssetProber(deps, {
      currentProjectPath: () => '/p',
      assets: () => list,
      replace: (updates, claim) => {
        list = withResults(list, updates, claim);
      },
    }, (fn) => {
      queueMicrotask(fn);
      return () => {};
    });
    prober.scan();
    await prober.idle();
    expect(list[0].unreadable).toBe(true);
    const probes = calls.length;
    prober.scan();
    await prober.idle();
    expect(calls.length).toBe(probes);
    // The list read anew from the folder: the fresh entry gets the mark before its new probe answers.
    list = [asset('bad.mp4', 'video')];
    prober.scan();
    await Promise.resolve();
    expect(list[0].unreadable).toBe(true);
    await prober.idle();
    expect(list[0].unreadable).toBe(true);
  });
});
