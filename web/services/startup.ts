// The start sequence: find the workspace through the settings file.
import type { Invoke } from '../bridge/commands';
import { SETTINGS_FOLDER_KEY, parseAppSettings, settingsFilePath } from '../model/settingsPaths';

export interface CheckConfigDeps {
  getSettingsFolder(): string | null;
  invoke: Invoke;
  openSettings(): void;
  setRootPath(path: string | null): void;
  log(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

// The settings folder kept in the page's local storage; null when none is
// kept or the storage cannot be read.
export function storedSettingsFolder(): string | null {
  try {
    return globalThis.localStorage?.getItem(SETTINGS_FOLDER_KEY) ?? null;
  } catch {
    return null;
  }
}

export async function checkConfig(deps: CheckConfigDeps): Promise<void> {
  const folder = deps.getSettingsFolder();
  deps.log('entrou em check configs', folder);
  if (!folder) {
    deps.openSettings();
    return;
  }
  try {
    const text = await deps.invoke('read_settings_file', { path: settingsFilePath(folder) });
    const settings = parseAppSettings(text as string);
    const workspace = settings.workspace;
    if (!workspace) {
      deps.warn('Workspace não definido nas configurações.');
      deps.openSettings();
    }
    deps.log('workspace:', workspace);
    deps.log('rootPath está como', workspace);
    deps.setRootPath((workspace as string | undefined) ?? null);
  } catch (err) {
    deps.error('Falha ao ler reelmint_settings.json', err);
    deps.openSettings();
  }
}
