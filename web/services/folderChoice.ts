// Choosing the settings folder or the workspace in the settings dialog.
import type { Invoke } from '../bridge/commands';
import { errorText } from '../bridge/errorText';
import {
  NESTED_LOCATION_ERROR,
  hierarchyError,
  isNestedPair,
  serializeAppSettings,
  settingsFilePath,
  successMessage,
  targetFolder,
  transferQuestion,
} from '../model/settingsPaths';
import type { FolderKind } from '../model/settingsPaths';
import type { AppSettings, ToastType } from '../model/project';

export interface FolderChoiceDeps {
  // The native folder dialog: a path, or null when cancelled.
  chooseDirectory(): Promise<string | string[] | null>;
  alert(text: string): void;
  confirm(text: string): boolean;
  invoke: Invoke;
  showNotify(message: string, type: ToastType): void;
  getSettingsFolder(): string | null;
  setSettingsFolder(path: string): void;
  getLocalSettings(): AppSettings;
  setLocalSettings(settings: AppSettings): void;
  // Reads the settings file into the dialog again.
  reloadSettings(): Promise<void>;
  checkConfig(): unknown;
  logError(message: string, ...rest: unknown[]): void;
}

// Writes the dialog's settings document into the stored settings folder;
// nothing is written while no folder is stored.
export async function writeSettingsFile(
  deps: Pick<FolderChoiceDeps, 'invoke' | 'getSettingsFolder'>,
  settings: AppSettings,
): Promise<void> {
  const folder = deps.getSettingsFolder();
  if (!folder) return;
  await deps.invoke('save_settings_file', {
    path: settingsFilePath(folder),
    content: serializeAppSettings(settings),
  });
}

export async function chooseFolder(kind: FolderKind, deps: FolderChoiceDeps): Promise<void> {
  const picked = await deps.chooseDirectory();
  const chosen = Array.isArray(picked) ? picked[0] : picked;
  if (!chosen) return;

  const refusal = hierarchyError(kind, chosen);
  if (refusal) {
    deps.alert(refusal);
    return;
  }

  const target = targetFolder(kind, chosen);
  const old = kind === 'settings' ? deps.getSettingsFolder() : deps.getLocalSettings().workspace;

  if (old && old !== target) {
    // A folder moved into itself (or around itself) cannot be transferred.
    if (isNestedPair(old, target)) {
      deps.showNotify(NESTED_LOCATION_ERROR, 'error');
      return;
    }
    if (deps.confirm(transferQuestion(old, target))) {
      try {
        await deps.invoke('transfer_folder_content', { oldPath: old, newPath: target });
      } catch (err) {
        deps.showNotify('File migration failed: ' + errorText(err), 'error');
        return;
      }
    }
  }

  try {
    if (kind === 'settings') {
      deps.setSettingsFolder(target);
      await deps.invoke('init_settings_structure', { path: target });
      await deps.reloadSettings();
    } else {
      await deps.invoke('init_workspace_structure', { path: target });
      const next = { ...deps.getLocalSettings(), workspace: target };
      deps.setLocalSettings(next);
      await writeSettingsFile(deps, next);
      void deps.checkConfig();
    }
    deps.showNotify(successMessage(kind, target), 'success');
  } catch (err) {
    deps.logError('Error in configurate dir ', kind, err);
    deps.showNotify('Error initializing folder structure in the system.', 'error');
  }
}
