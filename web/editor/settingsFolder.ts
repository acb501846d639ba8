import { SETTINGS_FOLDER_KEY } from '../model/settingsPaths';

// Values kept in the page's local storage. Reading or writing it can throw
// (storage switched off); a value that cannot be read is none, a write that
// cannot be made is lost.

/** The value kept under `key`; null when none is kept or the storage cannot be read. */
export function storedItem(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Keeps `value` under `key` when the storage can be written. */
export function storeItem(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // storage unavailable: the value is not kept
  }
}

/** The settings folder kept in the page's local storage; null when none is kept or the storage cannot be read. */
export function storedSettingsFolder(): string | null {
  return storedItem(SETTINGS_FOLDER_KEY);
}
