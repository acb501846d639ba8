// The auto-save of the open project, fed by the store: every change of the
// clips, the assets, the project name or the loaded flag (by reference)
// restarts its timer; a change of the tracks alone saves nothing until the
// next of these. A rename moves a pending save to the new folder.
import { invoke } from '../bridge/commands';
import { AutoSaver } from './autosave';
import type { SaveTarget } from './autosave';
import { documentSlice } from '../model/projectDocument';
import { editorStore, setSession } from '../editor/store';
import type { EditorState } from '../editor/store';

export const autosaver = new AutoSaver({
  save: (projectPath, data, timestamp) => invoke('save_project_data', { projectPath, data, timestamp }),
  now: () => Date.now(),
  logError: (message, err) => console.error(message, err),
  onFailure: (saveWarning) => setSession({ saveWarning }),
});

function target(s: EditorState): SaveTarget {
  return { loaded: s.isProjectLoaded, projectPath: s.currentProjectPath };
}

function savesOn(s: EditorState, prev: EditorState): boolean {
  return (
    s.clips !== prev.clips ||
    s.assets !== prev.assets ||
    s.projectName !== prev.projectName ||
    s.isProjectLoaded !== prev.isProjectLoaded
  );
}

/**
 * Connects `saver` to the store (with a first trigger, as when the page
 * starts) and lets the host flush it before the window closes. Answers the
 * function that disconnects it.
 */
export function bindAutoSave(saver: AutoSaver = autosaver, store = editorStore): () => void {
  saver.trigger(documentSlice(store.getState()), target(store.getState()));
  const unsubscribe = store.subscribe((s, prev) => {
    // The path is the one current at the change, as the content is.
    if (savesOn(s, prev)) saver.trigger(documentSlice(s), target(s));
    if (s.currentProjectPath !== prev.currentProjectPath) saver.retarget(s.currentProjectPath);
  });
  // The host calls this before the window closes and waits for it.
  const win = typeof window === 'undefined' ? null : window;
  if (win) win.__SHELL_BEFORE_CLOSE__ = () => saver.flush();
  return () => {
    unsubscribe();
    if (win) delete win.__SHELL_BEFORE_CLOSE__;
  };
}
