// What the shell does with projects: the list, creating, opening, deleting,
// leaving the editor, saving the settings and restoring a history version.
// Built over its outside calls (`ProjectFlowDeps`), so it runs the same in
// the page and in tests.
import type { Invoke } from '../bridge/commands';
import { dispatch } from '../editor/actions';
import { autosaver } from './autosaveBinding';
import { commit, editorStore, loadDocument, setSession } from '../editor/store';
import type { EditorDocument, SessionState } from '../editor/store';
import { invoke } from '../bridge/commands';
import { errorText } from '../bridge/errorText';
import { alertBox } from '../bridge/dialog';
import type { AutoSaver } from './autosave';
import { loadAssets as loadOpenAssets } from './assetList';
import {
  DEFAULT_PROJECT_CONFIG,
  DEFAULT_PROJECT_NAME,
  checkDocument,
  documentSlice,
  emptyLists,
  isSingleFolderName,
} from '../model/projectDocument';
import { NO_DAMAGE, addDamage, damageToast, isDamaged } from '../model/documentRepair';
import type { Damage } from '../model/documentRepair';
import type { ProjectLists } from '../model/projectDocument';
import { NO_PREVIOUS_FILE_LOG, ProjectOpener, UNREADABLE_SNAPSHOT_TOAST, readProjectForOpening } from './projectOpen';
import type { OpenedProject } from './projectOpen';
import { checkConfig as runCheckConfig } from './startup';
import { storedSettingsFolder } from '../editor/settingsFolder';
import { showNotify } from '../editor/toast';
import { recoverAfterRestart, rememberOpenProject } from './recovery';
import { afterNextPaint } from './afterPaint';
import type { ProjectSettings, ToastType } from '../model/project';

export interface ProjectFlowDeps {
  invoke: Invoke;
  autosaver: Pick<AutoSaver, 'flush' | 'release' | 'hold'>;
  showNotify(message: string, type: ToastType): void;
  alert(message: string): unknown;
  log(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
  // The page's address and storage, for a recovery.
  location: { search: string; clearMark(): void };
  storage: Storage | null;
  rememberOpenProject(path: string | null): void;
  // Runs work that can wait once the frame being prepared has been drawn.
  afterPaint(fn: () => void): void;
}

// The workspace side: the configuration check, the project list, the new
// project dialog, creating and deleting projects.
function workspaceFlows(deps: ProjectFlowDeps) {
  const get = () => editorStore.getState();
  // Calls still running: a second click while one runs is ignored.
  let creating = false;
  let deleting = false;

  const checkConfig = () =>
    runCheckConfig({
      getSettingsFolder: storedSettingsFolder,
      invoke: deps.invoke,
      openSettings: () => setSession({ isSettingsOpen: true }),
      setRootPath: (rootPath) => setSession({ rootPath }),
      log: deps.log,
      warn: deps.warn,
      error: deps.error,
    });

  const loadProjects = async () => {
    const { rootPath } = get();
    if (!rootPath) return;
    try {
      setSession({ projects: await deps.invoke('list_projects', { rootPath }) });
    } catch (err) {
      deps.error(err);
    }
  };

  // The dialog opens empty, so the values it creates with start from the
  // defaults too.
  const startNewProject = () => {
    commit(() => ({ projectName: DEFAULT_PROJECT_NAME }), {
      projectConfig: { ...DEFAULT_PROJECT_CONFIG },
      isNewProjectOpen: true,
    });
  };

  const setNewProjectName = (name: string) =>
    commit(() => ({ projectName: name }), { projectConfig: { ...get().projectConfig, name } });

  const setNewProjectConfig = (patch: Partial<ProjectSettings>) =>
    setSession((s) => ({ projectConfig: { ...s.projectConfig, ...patch } }));

  const createProject = async () => {
    if (creating) return;
    const { rootPath, projectName, projectConfig } = get();
    deps.log('handle finished', rootPath, projectName);
    if (!rootPath || !projectName) return;
    if (!isSingleFolderName(projectName)) {
      deps.error('Invalid project name:', projectName);
      deps.showNotify('Error creating project structure', 'error');
      return;
    }
    creating = true;
    try {
      // The folder and the stored settings carry the same name, also when
      // the name field was left as it opened.
      const config = { ...projectConfig, name: projectName };
      const path = await deps.invoke('create_project_setup', { rootPath, projectName, config });
      setSession({ currentProjectPath: path, isNewProjectOpen: false });
      void loadProjects();
      deps.showNotify('Project Created!', 'success');
    } catch (err) {
      deps.error(err);
      deps.showNotify('Error creating project structure', 'error');
    } finally {
      creating = false;
    }
  };

  const deleteProject = async () => {
    const project = get().projectToDelete;
    if (!project || deleting) return;
    deleting = true;
    try {
      await deps.invoke('delete_project', { path: project.path });
      loadDocument(emptyLists(), { projectToDelete: null });
      void loadProjects();
      deps.showNotify('Project deleted', 'success');
    } catch (err) {
      deps.error(err);
      deps.showNotify('Error deleting project', 'error');
    } finally {
      deleting = false;
    }
  };

  return {
    checkConfig,
    loadProjects,
    startNewProject,
    setNewProjectName,
    setNewProjectConfig,
    createProject,
    deleteProject,
  };
}

// The editor side: opening a project, restoring a version, saving the
// settings and leaving the editor. `loadProjects` refreshes the project list.
function editorFlows(deps: ProjectFlowDeps, loadProjects: () => Promise<void>) {
  const get = () => editorStore.getState();
  const opener = new ProjectOpener();

  // The media list of the project at `projectPath`, only while it is still
  // the open one, when asked and when the listing answers.
  const loadAssets = (projectPath: string | null) => loadOpenAssets(projectPath, deps.invoke, deps.error);

  // The editor with these lists, loaded (so saved from the next change on).
  // What the check of the records and the de-duplication of the clips took
  // from the document is told in a toast.
  const showLoaded = (
    doc: ProjectLists & Partial<EditorDocument>,
    fromFile: boolean,
    loadFonts: boolean,
    session: Partial<SessionState> = {},
    damage: Damage = NO_DAMAGE,
  ) => {
    if (!fromFile) deps.log(NO_PREVIOUS_FILE_LOG);
    const shown = loadDocument(doc, { ...session, isProjectLoaded: true, showProjectManager: false });
    const total = addDamage(damage, { repaired: 0, leftOut: doc.clips.length - shown.clips.length });
    if (isDamaged(total)) {
      deps.warn('Project document repaired on loading:', total);
      deps.showNotify(damageToast(total), 'error');
    }
    // The installed fonts are read once the editor is on screen.
    if (loadFonts) deps.afterPaint(() => void dispatch('loadSystemFonts'));
  };

  const openProject = (path: string): Promise<OpenedProject | null> =>
    opener.open(path, {
      // Whatever the project open before still has pending is written first.
      flushPending: () => deps.autosaver.flush(),
      releaseHold: () => deps.autosaver.release(),
      // Not loaded until read: the empty lists are never saved.
      begin: (projectPath, empty) => loadDocument(empty, { isProjectLoaded: false, currentProjectPath: projectPath }),
      read: (projectPath) => readProjectForOpening(projectPath, deps.invoke),
      // Keep the newest snapshot as it is until the user changes something.
      holdSaving: (lists, name) => deps.autosaver.hold(documentSlice({ ...lists, projectName: name })),
      finish: (opened, lists) => {
        if (opened.configFailure) deps.error('Could not load the project settings:', opened.configFailure);
        showLoaded(
          { ...lists, projectName: opened.projectName },
          opened.lists !== null,
          opened.loadFonts,
          { projectConfig: opened.config },
          opened.damage,
        );
        if (opened.unreadable) {
          deps.error('Could not read the latest project snapshot:', opened.unreadable);
          deps.showNotify(UNREADABLE_SNAPSHOT_TOAST, 'error');
        }
      },
    });

  // A restored snapshot: "null" is an empty timeline.
  const applyProjectData = (data: unknown) => {
    const { lists, damage } = checkDocument(data);
    showLoaded(lists, data !== null, data !== null, {}, damage);
  };

  const onSaveProject = async (config: ProjectSettings) => {
    const oldPath = get().currentProjectPath;
    if (oldPath === null) return;
    try {
      const newPath = await deps.invoke('save_project_config', { path: oldPath, config });
      void loadProjects();
      commit(() => ({ projectName: config.name }), {
        currentProjectPath: newPath,
        projectConfig: config,
        isSettingsOpen: false,
      });
      deps.log('Project saved and renamed to:', newPath);
      // After a rename the media list must point into the new folder.
      if (newPath !== oldPath) void loadAssets(newPath);
    } catch (err) {
      deps.error('Save failed:', err);
      deps.alert(errorText(err));
    }
  };

  const onLoadHistoryVersion = (text: string): boolean => {
    let data: unknown;
    try {
      data = JSON.parse(text);
    } catch (err) {
      deps.error('Error parsing history project json:', err);
      deps.showNotify('Error parsing backup data package.', 'error');
      return false;
    }
    deps.showNotify('Timeline successfully rolled back in history!', 'success');
    // A damaged version's toast comes second, so it is the one shown.
    applyProjectData(data);
    return true;
  };

  // "BACK": a change still waiting for its save is written now, to this
  // project; the editor's selections and undo steps end with it.
  const handleBack = () => {
    void deps.autosaver.flush();
    loadDocument({}, { showProjectManager: true, isProjectLoaded: false });
  };

  return { loadAssets, openProject, applyProjectData, onSaveProject, onLoadHistoryVersion, handleBack };
}

export function createProjectFlows(deps: ProjectFlowDeps) {
  const workspace = workspaceFlows(deps);
  const editor = editorFlows(deps, workspace.loadProjects);
  const { checkConfig, loadProjects } = workspace;
  const { loadAssets, openProject } = editor;

  // Reactions to the store: a new workspace lists its projects; entering
  // the editor reads the open project's media once the editor is on screen;
  // the project the editor shows is remembered for a recovery.
  const bindReactions = () =>
    editorStore.subscribe((s, prev) => {
      if (s.rootPath !== prev.rootPath) void loadProjects();
      if (prev.showProjectManager && !s.showProjectManager) {
        const projectPath = s.currentProjectPath;
        deps.afterPaint(() => void loadAssets(projectPath));
      }
      const shown = s.isProjectLoaded ? s.currentProjectPath : null;
      if (shown !== (prev.isProjectLoaded ? prev.currentProjectPath : null)) deps.rememberOpenProject(shown);
    });

  // The page's start: the workspace, then, after a restart of the web
  // process, the project that was open.
  const start = async () => {
    await checkConfig();
    await recoverAfterRestart({
      search: deps.location.search,
      storage: deps.storage,
      clearMark: deps.location.clearMark,
      openProject,
      showNotify: deps.showNotify,
      log: deps.warn,
    });
  };

  return { ...workspace, ...editor, bindReactions, start };
}

const storage = pageStorage();

/** The page's project flows, over the real back end. */
export const projectFlows = createProjectFlows({
  invoke,
  autosaver,
  showNotify,
  alert: alertBox,
  log: (...a) => console.log(...a),
  warn: (...a) => console.warn(...a),
  error: (...a) => console.error(...a),
  location: {
    search: typeof location === 'undefined' ? '' : location.search,
    clearMark: () => history.replaceState(null, '', location.pathname),
  },
  storage,
  rememberOpenProject: (path) => rememberOpenProject(storage, path),
  afterPaint: (fn) => void afterNextPaint(fn),
});

function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
