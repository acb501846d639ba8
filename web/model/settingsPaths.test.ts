import { describe, expect, it } from 'vitest';
import {
  hierarchyError,
  isNestedPair,
  parseAppSettings,
  serializeAppSettings,
  settingsFilePath,
  successMessage,
  targetFolder,
  transferQuestion,
} from './settingsPaths';

describe('targetFolder', () => {
  it.each([
    ['settings', '/home/u/media', '/home/u/media/reelmint_settings'],
    ['settings', '/home/u/reelmint_settings', '/home/u/reelmint_settings'],
    ['workspace', '/home/u/media', '/home/u/media/project_reelmint'],
    ['workspace', '/data/project_reelmint', '/data/project_reelmint'],
    ['workspace', '/data/my_project_reelmint', '/data/my_project_reelmint'],
    ['workspace', '/', '//project_reelmint'],
  ] as const)('%s chosen at %s is %s', (kind, chosen, expected) => {
    expect(targetFolder(kind, chosen)).toBe(expected);
  });
});

describe('hierarchyError', () => {
  it.each([
    ['workspace', '/home/u/reelmint_settings/x', 'reelmint_settings'],
    ['workspace', '/home/u/reelmint_settings', 'reelmint_settings'],
    ['settings', '/home/u/project_reelmint', 'project_reelmint'],
    ['settings', '/home/u/old_project_reelmint_backup', 'project_reelmint'],
  ] as const)('refuses %s at %s', (kind, chosen, leaf) => {
    expect(hierarchyError(kind, chosen)).toBe(
      'Hierarchy Error: You cannot select a location that contains or is within "' + leaf + '".',
    );
  });

  it.each([
    ['workspace', '/home/u/media'],
    ['workspace', '/home/u/project_reelmint'],
    ['settings', '/home/u/reelmint_settings'],
  ] as const)('accepts %s at %s', (kind, chosen) => {
    expect(hierarchyError(kind, chosen)).toBeNull();
  });
});

describe('isNestedPair', () => {
  it.each([
    ['/a/reelmint_settings', '/a/reelmint_settings/b/reelmint_settings', true],
    ['/a/b/project_reelmint', '/a/project_reelmint', false],
    ['/a/x/project_reelmint', '/a/project_reelmint', false],
    ['/a/project_reelmint', '/a/project_reelmint/sub/project_reelmint', true],
    ['/a/project_reelmint/sub/project_reelmint', '/a/project_reelmint', true],
    ['/a/project_reelmint/', '/a//project_reelmint', false],
    ['/a/pro', '/a/project_reelmint', false],
    ['/a/./b', '/a/b/c', true],
  ])('%s and %s: %s', (a, b, nested) => {
    expect(isNestedPair(a, b)).toBe(nested);
  });
});

describe('texts and the settings file', () => {
  it('builds the transfer question and the success toast', () => {
    expect(transferQuestion('/old/x', '/new/x')).toBe(
      'Do you want to transfer data from:\n/old/x\nFor the new location:\n/new/x?',
    );
    expect(successMessage('workspace', '/w/project_reelmint')).toBe(
      'workspace successfully updated to: /w/project_reelmint',
    );
  });

  it('places the settings file in the folder', () => {
    expect(settingsFilePath('/s/reelmint_settings')).toBe('/s/reelmint_settings/reelmint_settings.json');
  });

  it('writes 2-space JSON keeping unknown keys and their order', () => {
    const parsed = parseAppSettings('{"workspace":"/w","extra":{"a":1},"gpu":null,"shortcuts":""}');
    expect(serializeAppSettings({ ...parsed, workspace: '/w2' })).toBe(
      '{\n  "workspace": "/w2",\n  "extra": {\n    "a": 1\n  },\n  "gpu": null,\n  "shortcuts": ""\n}',
    );
  });

  it.each(['not json', 'null', '[1]', '"text"'])('refuses a settings file %s', (text) => {
    expect(() => parseAppSettings(text)).toThrow();
  });
});
