import { describe, expect, it } from 'vitest';
import { forwardingInvoke } from '../bridge/commands';
import { makeClip } from '../model/testClips';
import { emptyLists } from '../model/projectDocument';
import { NO_DAMAGE } from '../model/documentRepair';
import type { ProjectLists } from '../model/projectDocument';
import { ProjectOpener, readProjectForOpening } from './projectOpen';
import type { OpenSteps, OpenedProject } from './projectOpen';

const CLIP = makeClip();
const ASSET = { name: 'a.mp4', path: '/ws/Trip/videos/a.mp4', type: 'video', duration: 3, thumbnailUrl: '' };
const TRACK = { id: 0, type: 'video' };
const CONFIG = { name: 'Trip', width: 1080, height: 1920, fps: 30, backgroundColor: '#000000', sampleRate: 48000 };

function backend(answers: Record<string, { ok?: unknown; err?: string }>) {
  const calls: [string, object][] = [];
  const invoke = forwardingInvoke(async (cmd, args) => {
    calls.push([cmd, args as object]);
    const a = answers[cmd];
    if (!a || a.err !== undefined) throw a?.err ?? 'Command ' + cmd + ' not found';
    return a.ok;
  });
  return { invoke, calls };
}

describe('readProjectForOpening', () => {
  it('reads the settings and the newest snapshot', async () => {
    const b = backend({
      load_project_config: { ok: CONFIG },
      load_latest_project: { ok: JSON.stringify({ clips: [CLIP, {}], assets: [], tracks: [TRACK] }) },
    });
    const r = await readProjectForOpening('/ws/Trip', b.invoke);
    expect(b.calls).toEqual([
      ['load_project_config', { path: '/ws/Trip' }],
      ['load_latest_project', { projectPath: '/ws/Trip' }],
    ]);
    expect(r).toMatchObject({ config: CONFIG, projectName: 'Trip', unreadable: null, loadFonts: true });
    expect(r.lists).toEqual({ clips: [CLIP], assets: [], tracks: [TRACK] });
    expect(r.damage).toEqual({ repaired: 0, leftOut: 1 });
  });

  it('asks for the snapshot without waiting for the settings', async () => {
    const calls: string[] = [];
    let answerConfig!: (config: unknown) => void;
    const invoke = forwardingInvoke((cmd) => {
      calls.push(cmd);
      if (cmd === 'load_project_config') return new Promise((resolve) => (answerConfig = resolve));
      return Promise.resolve(JSON.stringify({ clips: [CLIP], assets: [], tracks: [TRACK] }));
    });
    const reading = readProjectForOpening('/ws/Trip', invoke);
    await Promise.resolve();
    expect(calls).toEqual(['load_project_config', 'load_latest_project']);
    answerConfig(CONFIG);
    expect(await reading).toMatchObject({ config: CONFIG, lists: { clips: [CLIP] }, unreadable: null });
  });

  it('a new project without a snapshot opens empty and silently, with the installed fonts', async () => {
    const b = backend({ load_project_config: { ok: CONFIG }, load_latest_project: { err: 'No project file found' } });
    const r = await readProjectForOpening('/ws/Trip', b.invoke);
    expect(r).toMatchObject({ lists: null, unreadable: null, loadFonts: true, failure: 'No project file found' });
  });

  it.each([
    ['text that is not JSON', { ok: '{broken' }],
    ['a document that is not an object', { ok: '[1]' }],
    ['a snapshot that cannot be read', { err: 'Is a directory (os error 21)' }],
  ])('%s is reported as unreadable', async (_label, answer) => {
    const b = backend({ load_project_config: { ok: CONFIG }, load_latest_project: answer });
    const r = await readProjectForOpening('/ws/Trip', b.invoke);
    expect(r.lists).toBeNull();
    expect(r.unreadable).toBeTruthy();
    expect(r.config).toEqual(CONFIG);
    expect(r.loadFonts).toBe(false);
  });

  it('an empty settings name opens as "Unnamed Project"', async () => {
    const b = backend({ load_project_config: { ok: { ...CONFIG, name: '' } }, load_latest_project: { ok: 'null' } });
    const r = await readProjectForOpening('/ws/Trip', b.invoke);
    expect(r.projectName).toBe('Unnamed Project');
    expect(r.lists).toEqual({ clips: [], assets: [], tracks: [] });
  });

  it('settings that cannot be loaded give the defaults named after the folder, and the snapshot is still read', async () => {
    const b = backend({
      load_project_config: { err: 'Arquivo não encontrado: "/ws/Old Trip/projectConfig.json"' },
      load_latest_project: { ok: JSON.stringify({ clips: [CLIP], assets: [ASSET], tracks: [TRACK] }) },
    });
    const r = await readProjectForOpening('/ws/Old Trip', b.invoke);
    expect(r.config).toEqual({ name: 'Old Trip', width: 1920, height: 1080, fps: 24, backgroundColor: '#000000', sampleRate: 48000 });
    expect(r.projectName).toBe('Old Trip');
    expect(r.lists).toEqual({ clips: [CLIP], assets: [ASSET], tracks: [TRACK] });
    expect(r.unreadable).toBeNull();
    expect(r.configFailure).toBe('Arquivo não encontrado: "/ws/Old Trip/projectConfig.json"');
    expect(b.calls).toEqual([
      ['load_project_config', { path: '/ws/Old Trip' }],
      ['load_latest_project', { projectPath: '/ws/Old Trip' }],
    ]);
  });

  it.each([
    ['a snapshot that is not JSON', { ok: '{broken' }, true],
    ['a snapshot that cannot be read', { err: 'Permission denied (os error 13)' }, true],
    ['no snapshot yet', { err: 'No project file found' }, false],
  ])('settings that cannot be loaded and %s: held for saving %s', async (_label, answer, held) => {
    const b = backend({ load_project_config: { err: 'JSON Inválido ou campos faltando: x' }, load_latest_project: answer });
    const r = await readProjectForOpening('/ws/Trip', b.invoke);
    expect(r.config.name).toBe('Trip');
    expect(r.lists).toBeNull();
    expect(Boolean(r.unreadable)).toBe(held);
    expect(r.configFailure).toBe('JSON Inválido ou campos faltando: x');
  });
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function opened(name: string, lists: ProjectLists | null, unreadable: string | null = null): OpenedProject {
  return {
    config: { name, width: 1920, height: 1080, fps: 24, backgroundColor: '#000000', sampleRate: 48000 },
    projectName: name,
    lists,
    unreadable,
    loadFonts: lists !== null,
    damage: NO_DAMAGE,
    configFailure: null,
    failure: null,
  };
}

// A stand-in for the root component's state, driven by the open steps.
function screen() {
  const state = { path: null as string | null, name: '', loaded: false, lists: emptyLists() };
  const log: string[] = [];
  const reads = new Map<string, ReturnType<typeof deferred<OpenedProject>>>();
  const flushes: ReturnType<typeof deferred<void>>[] = [];
  const steps: OpenSteps = {
    flushPending: () => {
      const d = deferred<void>();
      flushes.push(d);
      return d.promise;
    },
    releaseHold: () => log.push('release'),
    begin: (path, empty) => {
      log.push('begin ' + path);
      Object.assign(state, { path, loaded: false, lists: empty });
    },
    read: (path) => {
      const d = deferred<OpenedProject>();
      reads.set(path, d);
      return d.promise;
    },
    holdSaving: (lists, name) => log.push('hold ' + name + ' ' + JSON.stringify(lists)),
    finish: (o, lists) => {
      log.push('finish ' + o.projectName);
      Object.assign(state, { name: o.projectName, loaded: true, lists });
    },
  };
  return { state, log, reads, flushes, steps };
}

const tick = () => new Promise((r) => setTimeout(r, 0));
const A_LISTS: ProjectLists = { clips: [{ id: 'a' } as never], assets: [{ name: 'a.mp4' } as never], tracks: [{ id: 0, type: 'video' }] };

describe('ProjectOpener', () => {
  it('drops an older open whose read ends after a newer open began', async () => {
    const s = screen();
    const opener = new ProjectOpener();
    const first = opener.open('/ws/A', s.steps);
    s.flushes[0].resolve();
    await tick();
    const second = opener.open('/ws/B', s.steps);
    s.flushes[1].resolve();
    await tick();
    s.reads.get('/ws/B')!.resolve(opened('B', { clips: [{ id: 'b' } as never], assets: [], tracks: [] }));
    s.reads.get('/ws/A')!.resolve(opened('A', A_LISTS));
    expect(await second).not.toBeNull();
    expect(await first).toBeNull();
    expect(s.state).toMatchObject({ path: '/ws/B', name: 'B', loaded: true });
    expect(s.state.lists.clips).toEqual([{ id: 'b' }]);
    expect(s.log).not.toContain('finish A');
  });

  it('drops an older open still flushing when a newer one starts', async () => {
    const s = screen();
    const opener = new ProjectOpener();
    const first = opener.open('/ws/A', s.steps);
    const second = opener.open('/ws/B', s.steps);
    s.flushes[1].resolve();
    s.flushes[0].resolve();
    await tick();
    expect(await first).toBeNull();
    expect(s.log.filter((l) => l.startsWith('begin'))).toEqual(['begin /ws/B']);
    s.reads.get('/ws/B')!.resolve(opened('B', null));
    await second;
    expect(s.state.path).toBe('/ws/B');
  });

  it('a project opened without lists shows empty lists, never those shown before', async () => {
    const s = screen();
    const opener = new ProjectOpener();
    const a = opener.open('/ws/A', s.steps);
    s.flushes[0].resolve();
    await tick();
    s.reads.get('/ws/A')!.resolve(opened('A', A_LISTS));
    await a;
    expect(s.state.lists).toBe(A_LISTS);
    const b = opener.open('/ws/B', s.steps);
    s.flushes[1].resolve();
    await tick();
    s.reads.get('/ws/B')!.resolve(opened('B', null));
    await b;
    expect(s.state).toMatchObject({ path: '/ws/B', name: 'B', loaded: true, lists: emptyLists() });
  });

  it('holds saving on the very lists it shows when the snapshot is unreadable', async () => {
    const s = screen();
    const held: ProjectLists[] = [];
    const steps = { ...s.steps, holdSaving: (lists: ProjectLists) => held.push(lists) };
    const opener = new ProjectOpener();
    const o = opener.open('/ws/A', steps);
    s.flushes[0].resolve();
    await tick();
    s.reads.get('/ws/A')!.resolve(opened('A', null, 'Unexpected token'));
    await o;
    expect(held).toHaveLength(1);
    expect(held[0]).toBe(s.state.lists);
    expect(s.state.loaded).toBe(true);
  });

  it('flushes first, then releases the hold and shows the empty project before reading', async () => {
    const s = screen();
    const o = new ProjectOpener().open('/ws/A', s.steps);
    await tick();
    expect(s.log).toEqual([]);
    s.flushes[0].resolve();
    await tick();
    expect(s.log).toEqual(['release', 'begin /ws/A']);
    expect(s.state).toMatchObject({ path: '/ws/A', loaded: false });
    s.reads.get('/ws/A')!.resolve(opened('A', A_LISTS));
    await o;
    expect(s.log).toEqual(['release', 'begin /ws/A', 'finish A']);
  });
});
