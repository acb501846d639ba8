import { describe, expect, it, vi } from 'vitest';
import { forwardingInvoke } from '../bridge/commands';
import { chooseFolder } from './folderChoice';
import type { FolderChoiceDeps } from './folderChoice';
import type { AppSettings } from '../model/project';

interface World {
  deps: FolderChoiceDeps;
  calls: [string, object][];
  alerts: string[];
  confirms: string[];
  toasts: [string, string][];
  stored: { folder: string | null; settings: AppSettings };
  checkConfig: ReturnType<typeof vi.fn>;
}

function world(opts: {
  picked: string | null;
  folder?: string | null;
  workspace?: string;
  agree?: boolean;
  fail?: Record<string, string>;
}): World {
  const calls: [string, object][] = [];
  const alerts: string[] = [];
  const confirms: string[] = [];
  const toasts: [string, string][] = [];
  const stored = {
    folder: opts.folder ?? null,
    settings: { workspace: opts.workspace ?? '', gpu: null, shortcuts: '' } as AppSettings,
  };
  const checkConfig = vi.fn();
  const deps: FolderChoiceDeps = {
    chooseDirectory: async () => opts.picked,
    alert: (t) => alerts.push(t),
    confirm: (t) => {
      confirms.push(t);
      return opts.agree ?? false;
    },
    invoke: forwardingInvoke(async (cmd, args) => {
      calls.push([cmd, args as object]);
      const err = opts.fail?.[cmd];
      if (err) throw err;
      return null;
    }),
    showNotify: (m, t) => toasts.push([m, t]),
    getSettingsFolder: () => stored.folder,
    setSettingsFolder: (p) => (stored.folder = p),
    getLocalSettings: () => stored.settings,
    setLocalSettings: (s) => (stored.settings = s),
    reloadSettings: async () => {},
    checkConfig,
    logError: () => {},
  };
  return { deps, calls, alerts, confirms, toasts, stored, checkConfig };
}

describe('choosing the settings folder', () => {
  it('stores the folder with the leaf appended and builds its structure', async () => {
    const w = world({ picked: '/home/u/cfg' });
    await chooseFolder('settings', w.deps);
    expect(w.stored.folder).toBe('/home/u/cfg/reelmint_settings');
    expect(w.calls).toEqual([['init_settings_structure', { path: '/home/u/cfg/reelmint_settings' }]]);
    expect(w.confirms).toEqual([]);
    expect(w.toasts).toEqual([['settings successfully updated to: /home/u/cfg/reelmint_settings', 'success']]);
  });

  it('does nothing when the dialog is cancelled', async () => {
    const w = world({ picked: null, folder: '/s/reelmint_settings' });
    await chooseFolder('settings', w.deps);
    expect(w.calls).toEqual([]);
    expect(w.toasts).toEqual([]);
  });

  it('refuses a location within the workspace leaf with the alert', async () => {
    const w = world({ picked: '/home/u/project_reelmint/x' });
    await chooseFolder('settings', w.deps);
    expect(w.alerts).toEqual([
      'Hierarchy Error: You cannot select a location that contains or is within "project_reelmint".',
    ]);
    expect(w.stored.folder).toBeNull();
    expect(w.calls).toEqual([]);
  });

  it('offers the transfer from the old folder and moves on agreement', async () => {
    const w = world({ picked: '/new', folder: '/old/reelmint_settings', agree: true });
    await chooseFolder('settings', w.deps);
    expect(w.confirms).toEqual([
      'Do you want to transfer data from:\n/old/reelmint_settings\nFor the new location:\n/new/reelmint_settings?',
    ]);
    expect(w.calls.map((c) => c[0])).toEqual(['transfer_folder_content', 'init_settings_structure']);
    expect(w.calls[0][1]).toEqual({ oldPath: '/old/reelmint_settings', newPath: '/new/reelmint_settings' });
  });

  it('a failed transfer shows its text and changes nothing', async () => {
    const w = world({
      picked: '/new',
      folder: '/old/reelmint_settings',
      agree: true,
      fail: { transfer_folder_content: 'Error in moving the directory: Path "x" exists' },
    });
    await chooseFolder('settings', w.deps);
    expect(w.toasts).toEqual([['File migration failed: Error in moving the directory: Path "x" exists', 'error']]);
    expect(w.stored.folder).toBe('/old/reelmint_settings');
  });

  it('declining the transfer moves nothing but takes the new folder', async () => {
    const w = world({ picked: '/new', folder: '/old/reelmint_settings', agree: false });
    await chooseFolder('settings', w.deps);
    expect(w.calls.map((c) => c[0])).toEqual(['init_settings_structure']);
    expect(w.stored.folder).toBe('/new/reelmint_settings');
  });

  it.each([
    ['new inside old', '/s/reelmint_settings/inner', '/s/reelmint_settings'],
    ['old inside new', '/s', '/s/reelmint_settings/deep/reelmint_settings'],
  ])('refuses %s with an error toast before any transfer is offered', async (_l, picked, old) => {
    const w = world({ picked, folder: old, agree: true });
    await chooseFolder('settings', w.deps);
    expect(w.confirms).toEqual([]);
    expect(w.calls).toEqual([]);
    expect(w.toasts).toEqual([['The new location cannot be inside the old one, nor the old one inside the new.', 'error']]);
    expect(w.stored.folder).toBe(old);
  });

  it('a failed set-up shows the structure error, the folder stays stored', async () => {
    const w = world({ picked: '/new', fail: { init_settings_structure: 'Permission denied (os error 13)' } });
    await chooseFolder('settings', w.deps);
    expect(w.toasts).toEqual([['Error initializing folder structure in the system.', 'error']]);
    expect(w.stored.folder).toBe('/new/reelmint_settings');
  });
});

describe('choosing the workspace', () => {
  it('creates it, writes the settings file and runs checkConfig', async () => {
    const w = world({ picked: '/media', folder: '/s/reelmint_settings' });
    await chooseFolder('workspace', w.deps);
    expect(w.calls).toEqual([
      ['init_workspace_structure', { path: '/media/project_reelmint' }],
      [
        'save_settings_file',
        {
          path: '/s/reelmint_settings/reelmint_settings.json',
          content: '{\n  "workspace": "/media/project_reelmint",\n  "gpu": null,\n  "shortcuts": ""\n}',
        },
      ],
    ]);
    expect(w.stored.settings.workspace).toBe('/media/project_reelmint');
    expect(w.checkConfig).toHaveBeenCalledOnce();
    expect(w.toasts).toEqual([['workspace successfully updated to: /media/project_reelmint', 'success']]);
  });

  it('takes a folder already ending with the leaf unchanged', async () => {
    const w = world({ picked: '/d/project_reelmint', folder: '/s/reelmint_settings' });
    await chooseFolder('workspace', w.deps);
    expect(w.calls[0]).toEqual(['init_workspace_structure', { path: '/d/project_reelmint' }]);
  });

  it('refuses a location inside the settings leaf', async () => {
    const w = world({ picked: '/s/reelmint_settings/ws', folder: '/s/reelmint_settings' });
    await chooseFolder('workspace', w.deps);
    expect(w.alerts).toEqual([
      'Hierarchy Error: You cannot select a location that contains or is within "reelmint_settings".',
    ]);
  });

  it('offers the transfer from the old workspace; same location offers nothing', async () => {
    const w = world({ picked: '/b', folder: '/s/reelmint_settings', workspace: '/a/project_reelmint' });
    await chooseFolder('workspace', w.deps);
    expect(w.confirms).toHaveLength(1);
    const same = world({ picked: '/a/project_reelmint', folder: '/s/reelmint_settings', workspace: '/a/project_reelmint' });
    await chooseFolder('workspace', same.deps);
    expect(same.confirms).toEqual([]);
  });

  it('a failed settings write is reported, not a success', async () => {
    const w = world({ picked: '/m', folder: '/s/reelmint_settings', fail: { save_settings_file: 'No space left on device (os error 28)' } });
    await chooseFolder('workspace', w.deps);
    expect(w.toasts).toEqual([['Error initializing folder structure in the system.', 'error']]);
    expect(w.checkConfig).not.toHaveBeenCalled();
  });
});
