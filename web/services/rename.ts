// Renaming a media file from its card, and renaming files back and forth
// for undo and redo.
import type { Invoke } from '../bridge/commands';
import type { FileRename } from '../model/history';
import { RENAME_FAILED_TOAST, RENAME_OK_TOAST, renameOutcome } from '../model/assets';
import { fileNameOfPath } from '../model/names';
import type { ToastMessage } from '../model/assets';
import { mediaPath } from '../model/projectPaths';

interface DiskDeps {
  projectPath(): string | null;
  assetNames(): string[];
  invoke: Invoke;
  notify(toast: ToastMessage): void;
  error(...args: unknown[]): void;
}

export interface RenameDeps extends DiskDeps {
  /**
   * Renames the asset and every clip of that name in the document, without
   * an undo step of its own; answers what identifies the lists before.
   */
  renameInDocument(projectPath: string, from: string, to: string): unknown;
  /** The file was renamed on disk: one undo step back to `before`. */
  renamed(projectPath: string, rename: FileRename, before: unknown): void;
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
  const before = deps.renameInDocument(projectPath, from, to);
  const rename = { oldPath: mediaPath(projectPath, from), newPath: mediaPath(projectPath, to) };
  try {
    await deps.invoke('rename_file', rename);
  } catch (err) {
    deps.error(err);
    if (deps.projectPath() === projectPath) deps.renameInDocument(projectPath, to, from);
    deps.notify({ message: RENAME_FAILED_TOAST, type: 'error' });
    return;
  }
  deps.renamed(projectPath, rename, before);
  deps.notify({ message: RENAME_OK_TOAST, type: 'success' });
}

export interface MoveDeps extends DiskDeps {
  /** A file of the project's media folder was renamed on disk. */
  moved(projectPath: string, rename: FileRename): void;
}

/** The rename a file of the project's media folder may undergo, or null when a card's rename would be refused. */
function checkedRename(projectPath: string, r: FileRename, names: readonly string[]): FileRename | null {
  const from = fileNameOfPath(r.oldPath);
  const to = fileNameOfPath(r.newPath);
  const outcome = renameOutcome(from, to, names);
  if (outcome.kind !== 'rename' || outcome.to !== to) return null;
  if (r.oldPath !== mediaPath(projectPath, from) || r.newPath !== mediaPath(projectPath, to)) return null;
  return r;
}

/**
 * Renames files of the open project's media folder for an undo or redo,
 * with the checks and the command of a rename from a card. When one is
 * refused or fails, those done are renamed back, the rename's error toast
 * shows, and the answer is false.
 */
export async function moveMediaFiles(deps: MoveDeps, renames: readonly FileRename[]): Promise<boolean> {
  const projectPath = deps.projectPath();
  if (!projectPath) return false;
  const done: FileRename[] = [];
  let names = deps.assetNames();
  try {
    for (const r of renames) {
      if (!checkedRename(projectPath, r, names)) throw new Error(`Refused rename of ${r.oldPath} to ${r.newPath}`);
      await deps.invoke('rename_file', r);
      done.push(r);
      const from = fileNameOfPath(r.oldPath);
      names = names.map((n) => (n === from ? fileNameOfPath(r.newPath) : n));
    }
  } catch (err) {
    deps.error(err);
    for (const r of done.reverse()) {
      await deps.invoke('rename_file', { oldPath: r.newPath, newPath: r.oldPath }).catch((e) => deps.error(e));
    }
    deps.notify({ message: RENAME_FAILED_TOAST, type: 'error' });
    return false;
  }
  for (const r of done) deps.moved(projectPath, r);
  return true;
}
