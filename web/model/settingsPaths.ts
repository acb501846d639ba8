// Paths of the settings folder and the workspace, and the settings file.
import { isRecord } from './helpers';
import type { AppSettings } from './project';

export const SETTINGS_FOLDER_KEY = 'reelmint_settings_folder';
const SETTINGS_FILE_NAME = 'reelmint_settings.json';

export type FolderKind = 'settings' | 'workspace';

const LEAF_NAMES: Record<FolderKind, string> = {
  settings: 'reelmint_settings',
  workspace: 'project_reelmint',
};

/** The last name of the folder of the given kind (a chosen location gets it appended). */
export function folderLeafName(kind: FolderKind): string {
  return LEAF_NAMES[kind];
}

export const DEFAULT_APP_SETTINGS: AppSettings = Object.freeze({ workspace: '', gpu: null, shortcuts: '' });

export function settingsFilePath(settingsFolder: string): string {
  return settingsFolder + '/' + SETTINGS_FILE_NAME;
}

function otherKind(kind: FolderKind): FolderKind {
  return kind === 'settings' ? 'workspace' : 'settings';
}

// The alert text when a chosen location contains (anywhere in its text) the
// other kind's leaf name; null when the location is acceptable.
export function hierarchyError(kind: FolderKind, chosen: string): string | null {
  const other = LEAF_NAMES[otherKind(kind)];
  if (!chosen.includes(other)) return null;
  return 'Hierarchy Error: You cannot select a location that contains or is within "' + other + '".';
}

// The folder a choice stands for: the chosen path when it already ends with
// the kind's leaf name, else that leaf inside it.
export function targetFolder(kind: FolderKind, chosen: string): string {
  const leaf = LEAF_NAMES[kind];
  return chosen.endsWith(leaf) ? chosen : chosen + '/' + leaf;
}

// The components of an absolute path; repeated separators, "." components
// and a trailing separator make no difference.
function components(path: string): string[] {
  return path.split('/').filter((c) => c !== '' && c !== '.');
}

// True when one of the two folders is inside the other (never for the same
// folder, however written).
export function isNestedPair(a: string, b: string): boolean {
  const ca = components(a);
  const cb = components(b);
  if (ca.length === cb.length) return false;
  const [shorter, longer] = ca.length < cb.length ? [ca, cb] : [cb, ca];
  return shorter.every((c, i) => longer[i] === c);
}

export const NESTED_LOCATION_ERROR =
  'The new location cannot be inside the old one, nor the old one inside the new.';

export function transferQuestion(oldPath: string, target: string): string {
  return 'Do you want to transfer data from:\n' + oldPath + '\nFor the new location:\n' + target + '?';
}

export function successMessage(kind: FolderKind, target: string): string {
  return kind + ' successfully updated to: ' + target;
}

// The settings file's text: 2-space indentation, keys kept in their order.
export function serializeAppSettings(settings: AppSettings): string {
  return JSON.stringify(settings, null, 2);
}

// Parses the settings file; throws on text that is not a JSON object.
export function parseAppSettings(text: string): AppSettings {
  const value: unknown = JSON.parse(text);
  if (!isRecord(value)) throw new Error('settings file is not a JSON object');
  return value as AppSettings;
}
