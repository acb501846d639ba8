// The start sequence: find the workspace through the settings file.
import type { Invoke } from '../bridge/commands';
import { parseAppSettings, settingsFilePath } from '../model/settingsPaths';

export interface CheckConfigDeps {
  getSettingsFolder(): string | null;
  invoke: Invoke;
  openSettings(): void;
  setRootPath(path: string | null): void;
  log(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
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
