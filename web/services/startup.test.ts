import { describe, expect, it } from 'vitest';
import { forwardingInvoke } from '../bridge/commands';
import { checkConfig } from './startup';

function run(folder: string | null, answer: { ok?: string; err?: string }) {
  const events: unknown[][] = [];
  let rootPath: string | null | undefined = 'untouched';
  let opened = false;
  const done = checkConfig({
    getSettingsFolder: () => folder,
    invoke: forwardingInvoke(async (cmd, args) => {
      events.push(['invoke', cmd, args]);
      if (answer.err !== undefined) throw answer.err;
      return answer.ok;
    }),
    openSettings: () => (opened = true),
    setRootPath: (p) => (rootPath = p),
    log: (...a) => events.push(['log', ...a]),
    warn: (...a) => events.push(['warn', ...a]),
    error: (...a) => events.push(['error', ...a]),
  });
  return done.then(() => ({ events, rootPath, opened }));
}

describe('checkConfig', () => {
  it('opens the settings dialog when no settings folder is stored', async () => {
    const r = await run(null, {});
    expect(r.opened).toBe(true);
    expect(r.rootPath).toBe('untouched');
    expect(r.events).toEqual([['log', 'entrou em check configs', null]]);
  });

  it('sets the workspace from the settings file', async () => {
    const r = await run('/s/reelmint_settings', { ok: '{"workspace":"/w/project_reelmint","gpu":null,"shortcuts":""}' });
    expect(r.opened).toBe(false);
    expect(r.rootPath).toBe('/w/project_reelmint');
    expect(r.events[1]).toEqual(['invoke', 'read_settings_file', { path: '/s/reelmint_settings/reelmint_settings.json' }]);
  });

  it('an empty workspace opens the dialog and empties rootPath', async () => {
    const r = await run('/s', { ok: '{"workspace":""}' });
    expect(r.opened).toBe(true);
    expect(r.rootPath).toBe('');
    expect(r.events).toContainEqual(['warn', 'Workspace não definido nas configurações.']);
  });

  it.each([
    ['not JSON', { ok: 'garbage' }],
    ['a read failure', { err: 'No such file or directory (os error 2)' }],
  ])('%s opens the dialog and keeps rootPath', async (_l, answer) => {
    const r = await run('/s', answer);
    expect(r.opened).toBe(true);
    expect(r.rootPath).toBe('untouched');
    expect(r.events.some((e) => e[0] === 'error' && e[1] === 'Falha ao ler reelmint_settings.json')).toBe(true);
  });
});
