// Reading a project from disk when it is opened from the manager.
import { errorText } from '../bridge/core';
import { NO_PROJECT_FILE, UNNAMED_PROJECT, fallbackConfig, readSnapshotText } from './projectDocument';
import type { ProjectLists } from './projectDocument';
import type { ProjectSettings } from './types';

export const NO_PREVIOUS_FILE_LOG = 'No previous project file found, starting fresh.';
export const UNREADABLE_SNAPSHOT_TOAST = 'Error reading the latest project snapshot';

export interface OpenedProject {
  config: ProjectSettings;
  projectName: string;
  // The snapshot's lists, or null when the timeline starts empty.
  lists: ProjectLists | null;
  // The newest snapshot exists but is not a project document: tell the user
  // and do not save over it until something changes.
  unreadable: string | null;
  loadFonts: boolean;
  // What went wrong on the way (for the console), null when nothing did.
  failure: string | null;
}

export async function readProjectForOpening(
  path: string,
  invoke: (cmd: string, args: object) => Promise<unknown>,
): Promise<OpenedProject> {
  let config: ProjectSettings;
  try {
    config = (await invoke('load_project_config', { path })) as ProjectSettings;
  } catch (err) {
    const fallback = fallbackConfig(path);
    return {
      config: fallback,
      projectName: fallback.name || UNNAMED_PROJECT,
      lists: null,
      unreadable: null,
      loadFonts: false,
      failure: errorText(err),
    };
  }
  const projectName = config.name || UNNAMED_PROJECT;

  let text: unknown;
  try {
    text = await invoke('load_latest_project', { projectPath: path });
  } catch (err) {
    const message = errorText(err);
    return {
      config,
      projectName,
      lists: null,
      unreadable: message === NO_PROJECT_FILE ? null : message,
      loadFonts: false,
      failure: message,
    };
  }
  const reading = readSnapshotText(text);
  if (reading.kind === 'unreadable') {
    return { config, projectName, lists: null, unreadable: reading.error, loadFonts: false, failure: reading.error };
  }
  return { config, projectName, lists: reading.lists, unreadable: null, loadFonts: true, failure: null };
}
