import { SETTINGS_FOLDER_KEY } from '../model/settingsPaths';

// The settings folder kept in the page's local storage; null when none is
// kept or the storage cannot be read.
export function storedSettingsFolder(): string | null {
  try {
    return globalThis.localStorage?.getItem(SETTINGS_FOLDER_KEY) ?? null;
  } catch {
    return null;
  }
}
