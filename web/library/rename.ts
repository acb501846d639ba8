// Renaming a media file from its card.
import { RENAME_FAILED_TOAST, RENAME_OK_TOAST, renameOutcome } from './assets';
import type { ToastMessage } from './assets';

export interface RenameDeps {
  projectPath(): string | null;
  assetNames(): string[];
  /** Renames the asset and every clip of that name in the document. */
  renameInDocument(projectPath: string, from: string, to: string): void;
  invoke<T>(cmd: string, args: object): Promise<T>;
  notify(toast: ToastMessage): void;
  error(...args: unknown[]): void;
}

/**
 * Renames asset `oldName` to the edited `text`: at once in the page, then on
 * disk; when the disk refuses, the page's rename is undone. A text that is no
 * single file name, or the name of another asset, is refused and nothing is
 * renamed.
 */
export async function handleRenameAsset(deps: RenameDeps, oldName: string, text: string): Promise<void> {
  const projectPath = deps.projectPath();
  if (!projectPath) return;
  const outcome = renameOutcome(oldName, text, deps.assetNames());
  if (outcome.kind === 'none') return;
  if (outcome.kind === 'refused') {
    deps.notify({ message: RENAME_FAILED_TOAST, type: 'error' });
    return;
  }
  const { from, to } = outcome;
  deps.renameInDocument(projectPath, from, to);
  try {
    await deps.invoke('rename_file', {
      oldPath: projectPath + '/videos/' + from,
      newPath: projectPath + '/videos/' + to,
    });
  } catch (err) {
    deps.error(err);
    if (deps.projectPath() === projectPath) deps.renameInDocument(projectPath, to, from);
    deps.notify({ message: RENAME_FAILED_TOAST, type: 'error' });
    return;
  }
  deps.notify({ message: RENAME_OK_TOAST, type: 'success' });
}
