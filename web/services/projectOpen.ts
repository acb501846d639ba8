// Reading a project from disk when it is opened from the manager, and the
// order of the steps of an open.
import type { Invoke } from '../bridge/commands';
import { errorText } from '../bridge/errorText';
import { NO_PROJECT_FILE, UNNAMED_PROJECT, emptyLists, fallbackConfig, readSnapshotText } from '../model/projectDocument';
import type { ProjectLists } from '../model/projectDocument';
import { NO_DAMAGE } from '../model/documentRepair';
import type { Damage } from '../model/documentRepair';
import type { ProjectSettings } from '../model/project';

export const NO_PREVIOUS_FILE_LOG = 'No previous project file found, starting fresh.';
export const UNREADABLE_SNAPSHOT_TOAST = 'Error reading the latest project snapshot';

export interface OpenedProject {
  config: ProjectSettings;
  projectName: string;
  // The snapshot's lists, or null when the timeline starts empty.
  lists: ProjectLists | null;
  // The newest snapshot exists but is not a project document (or cannot be
  // read): tell the user and do not save over it until something changes.
  unreadable: string | null;
  loadFonts: boolean;
  // What the check of the snapshot's records repaired and left out.
  damage: Damage;
  // Why the project's settings could not be loaded, null when they were.
  configFailure: string | null;
  // What went wrong on the way (for the console), null when nothing did.
  failure: string | null;
}

export async function readProjectForOpening(
  path: string,
  invoke: Invoke,
): Promise<OpenedProject> {
  // Both files are asked for at once: neither read depends on the other.
  const [configAnswer, snapshot] = await Promise.allSettled([
    invoke('load_project_config', { path }),
    invoke('load_latest_project', { projectPath: path }),
  ]);
  // Settings that cannot be loaded give the defaults named after the
  // folder; the timeline is still read from the newest snapshot, so that
  // the auto-save never writes an empty one over good work.
  const loaded = configAnswer.status === 'fulfilled';
  const config = loaded ? (configAnswer.value as ProjectSettings) : fallbackConfig(path);
  const configFailure = loaded ? null : errorText(configAnswer.reason);
  const projectName = config.name || UNNAMED_PROJECT;
  const base = { config, projectName, configFailure, damage: NO_DAMAGE };

  if (snapshot.status === 'rejected') {
    const message = errorText(snapshot.reason);
    const fresh = message === NO_PROJECT_FILE;
    return {
      ...base,
      lists: null,
      unreadable: fresh ? null : message,
      // A project never saved yet still offers the installed fonts.
      loadFonts: fresh,
      failure: configFailure ?? message,
    };
  }
  const reading = readSnapshotText(snapshot.value);
  if (reading.kind === 'unreadable') {
    return { ...base, lists: null, unreadable: reading.error, loadFonts: false, failure: configFailure ?? reading.error };
  }
  return {
    ...base,
    lists: reading.lists,
    damage: reading.damage,
    unreadable: null,
    loadFonts: true,
    failure: configFailure,
  };
}

// What an open does, step by step, supplied by the root component.
export interface OpenSteps {
  // Writes what the project open before still has pending.
  flushPending(): Promise<void>;
  // Ends a hold of the auto-save left by an earlier open.
  releaseHold(): void;
  // Shows `path` as the current project with these empty lists, not loaded
  // (so that no save can write them).
  begin(path: string, empty: ProjectLists): void;
  read(path: string): Promise<OpenedProject>;
  // Holds the auto-save while the timeline holds these lists and this name.
  holdSaving(lists: ProjectLists, projectName: string): void;
  // Shows what was read: the settings and all three lists, loaded.
  finish(opened: OpenedProject, lists: ProjectLists): void;
}

// Opens projects one after the other as the user asks for them. Every open
// takes a sequence number; an open that is no longer the latest when one of
// its steps ends drops what it got, so a slow open can never put its
// timeline under the path of the project opened after it.
export class ProjectOpener {
  private latest = 0;

  async open(path: string, steps: OpenSteps): Promise<OpenedProject | null> {
    const seq = ++this.latest;
    await steps.flushPending();
    if (seq !== this.latest) return null;
    steps.releaseHold();
    const empty = emptyLists();
    steps.begin(path, empty);
    const opened = await steps.read(path);
    if (seq !== this.latest) return null;
    // The lists are always set, empty when none were read, so nothing of
    // the project shown before stays on screen.
    const lists = opened.lists ?? empty;
    if (opened.unreadable) steps.holdSaving(lists, opened.projectName);
    steps.finish(opened, lists);
    return opened;
  }
}
