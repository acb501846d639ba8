import { describe, expect, it } from 'vitest';
import { readProjectForOpening } from './projectOpen';

const CONFIG = { name: 'Trip', width: 1080, height: 1920, fps: 30, backgroundColor: '#000000', sampleRate: 48000 };

function backend(answers: Record<string, { ok?: unknown; err?: string }>) {
  const calls: [string, object][] = [];
  const invoke = async (cmd: string, args: object) => {
    calls.push([cmd, args]);
    const a = answers[cmd];
    if (!a || a.err !== undefined) throw a?.err ?? 'Command ' + cmd + ' not found';
    return a.ok;
  };
  return { invoke, calls };
}

describe('readProjectForOpening', () => {
  it('reads the settings and the newest snapshot', async () => {
    const b = backend({
      load_project_config: { ok: CONFIG },
      load_latest_project: { ok: '{"clips":[{"id":"c"}],"assets":[],"tracks":[{"id":0}]}' },
    });
    const r = await readProjectForOpening('/ws/Trip', b.invoke);
    expect(b.calls).toEqual([
      ['load_project_config', { path: '/ws/Trip' }],
      ['load_latest_project', { projectPath: '/ws/Trip' }],
    ]);
    expect(r).toMatchObject({ config: CONFIG, projectName: 'Trip', unreadable: null, loadFonts: true });
    expect(r.lists).toEqual({ clips: [{ id: 'c' }], assets: [], tracks: [{ id: 0 }] });
  });

  it('a new project without a snapshot opens empty and silently', async () => {
    const b = backend({ load_project_config: { ok: CONFIG }, load_latest_project: { err: 'No project file found' } });
    const r = await readProjectForOpening('/ws/Trip', b.invoke);
    expect(r).toMatchObject({ lists: null, unreadable: null, loadFonts: false, failure: 'No project file found' });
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

  it('settings that cannot be loaded give the defaults named after the folder', async () => {
    const b = backend({
      load_project_config: { err: 'Arquivo não encontrado: "/ws/Old Trip/projectConfig.json"' },
      load_latest_project: { ok: '{}' },
    });
    const r = await readProjectForOpening('/ws/Old Trip', b.invoke);
    expect(r.config).toEqual({ name: 'Old Trip', width: 1920, height: 1080, fps: 24, backgroundColor: '#000000', sampleRate: 48000 });
    expect(r.projectName).toBe('Old Trip');
    expect(r.lists).toBeNull();
    expect(b.calls.map((c) => c[0])).toEqual(['load_project_config']);
  });
});
