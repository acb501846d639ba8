// Recovery after the web process died (a crash, or the system's memory
// limit): the host loads the page again with `?recovered=1`; the page says
// what happened and reopens the project that was open, from its newest
// snapshot. Which project was open is kept in local storage while the
// editor shows it.
import type { ToastType } from '../model/project';

const RECOVERED_PARAM = 'recovered';
export const OPEN_PROJECT_KEY = 'reelmint_open_project';
export const RECOVERED_TOAST = 'The editor stopped unexpectedly and was reloaded from the last saved snapshot';

export interface RecoveryDeps {
  // The page address's query ("?recovered=1").
  search: string;
  storage: Pick<Storage, 'getItem'> | null;
  // Takes the mark off the address, so that a reload is a plain start.
  clearMark(): void;
  openProject(path: string): Promise<unknown>;
  showNotify(message: string, type: ToastType): void;
  log(...args: unknown[]): void;
}

/** After a restart of the web process: tells the user and reopens the open project. Answers whether it did. */
export async function recoverAfterRestart(deps: RecoveryDeps): Promise<boolean> {
  if (!new URLSearchParams(deps.search).has(RECOVERED_PARAM)) return false;
  deps.clearMark();
  deps.showNotify(RECOVERED_TOAST, 'error');
  const path = readOpenProject(deps.storage);
  deps.log(`${RECOVERED_TOAST}; reopening:`, path);
  if (path) await deps.openProject(path);
  return true;
}

function readOpenProject(storage: RecoveryDeps['storage']): string | null {
  try {
    return storage?.getItem(OPEN_PROJECT_KEY) || null;
  } catch {
    return null;
  }
}

/** Keeps `path` as the open project (null: none), as far as the storage lets it. */
export function rememberOpenProject(storage: Pick<Storage, 'setItem' | 'removeItem'> | null, path: string | null): void {
  try {
    if (path) storage?.setItem(OPEN_PROJECT_KEY, path);
    else storage?.removeItem(OPEN_PROJECT_KEY);
  } catch {
    // A storage that cannot be written only loses the recovery.
  }
}
