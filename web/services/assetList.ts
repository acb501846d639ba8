// The media list as read from the project's videos folder.
import { shallow } from 'zustand/shallow';
import { invoke as bridgeInvoke } from '../bridge/commands';
import type { Invoke } from '../bridge/commands';
import { commit, editorStore } from '../editor/store';
import { mediaKindOf } from '../model/assets';
import type { Asset } from '../model/project';
import { mediaPath } from '../model/projectPaths';

// The entries for the names list_assets answers, before any probe; a name of
// no known kind is listed as a video.
function assetsFromNames(projectPath: string, names: readonly string[]): Asset[] {
  return names.map((name) => ({
    name,
    path: mediaPath(projectPath, name),
    duration: 10,
    type: mediaKindOf(name) ?? 'video',
    thumbnailUrl: '',
  }));
}

export interface AssetListDeps {
  list(projectPath: string): Promise<string[]>;
  // The path of the project open now.
  currentPath(): string | null;
  // The media list the editor holds now.
  currentAssets(): readonly Asset[];
  setAssets(assets: Asset[]): void;
  logError(message: string, err: unknown): void;
}

// Rebuilds the media list of the project at `projectPath`, but only while
// that project is still the open one, both when asked and when the listing
// answers: a late answer must not put one project's media into another.
// A listing that gives the entries the editor already holds changes nothing
// (so it saves nothing). Returns whether the list is as listed.
export async function loadAssetList(projectPath: string | null, deps: AssetListDeps): Promise<boolean> {
  if (!projectPath || deps.currentPath() !== projectPath) return false;
  let names: string[];
  try {
    names = await deps.list(projectPath);
  } catch (err) {
    deps.logError('Failed to load assets:', err);
    return false;
  }
  if (deps.currentPath() !== projectPath) return false;
  const listed = assetsFromNames(projectPath, names);
  const held = deps.currentAssets();
  if (listed.length !== held.length || !listed.every((a, i) => shallow(a, held[i]))) deps.setAssets(listed);
  return true;
}

/**
 * Reads the media list of the project at `projectPath` (the open one when
 * none is given) anew into the editor, while that project is still the open
 * one; the new entries are then probed. Answers whether the list was set.
 */
export function loadAssets(
  projectPath: string | null = editorStore.getState().currentProjectPath,
  invoke: Invoke = bridgeInvoke,
  logError: (message: string, err: unknown) => void = (message, err) => console.error(message, err),
): Promise<boolean> {
  return loadAssetList(projectPath, {
    list: (path) => invoke('list_assets', { projectPath: path }),
    currentPath: () => editorStore.getState().currentProjectPath,
    currentAssets: () => editorStore.getState().assets,
    setAssets: (assets) => commit(() => ({ assets })),
    logError,
  });
}
