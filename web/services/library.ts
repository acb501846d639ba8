// The media library's actions bound to the editor store, the command bridge
// and the host: what the sidebar's components call.
import { invoke } from '../bridge/commands';
import { convertFileSrc } from '../bridge/assetUrl';
import { open } from '../bridge/dialog';
import { onDragDropEvent } from '../bridge/window';
import type { Unlisten } from '../bridge/window';
import { registerActions } from '../editor/actions';
import { useSyncExternalStore } from 'react';
import { commit, editorStore, setSession } from '../editor/store';
import { clipAudioPath } from '../playback/clipAudio';
import { forgetSound } from '../playback/soundCache';
import { loadAssets } from './assetList';
import { storedSettingsFolder } from '../editor/settingsFolder';
import { showNotify } from '../editor/toast';
import type { Asset, Clip } from '../model/project';
import { addClipOnNewTrack, waitForProbesWith } from './dragDrop';
import { commitUnrecorded, recordStep, setFileMover } from '../editor/history';
import { snapshotOf } from '../model/history';
import type { HistoryEntry } from '../model/history';
import { thumbsWithout } from './thumbs';
import { afterNextPaint } from './afterPaint';
import { newId } from '../model/helpers';
import { LAST_IMPORT_FOLDER_KEY, renameInLists, toggleAssetSelection } from '../model/assets';
import { fileNameOfPath } from '../model/names';
import type { ToastMessage } from '../model/assets';
import { PageFonts, downloadCloudFont, loadSystemFonts as loadFonts } from './fonts';
import { handleNativeDrop, importByDialog } from './importMedia';
import type { TimelineArea } from './importMedia';
import { AssetProber, applyProbeByName, mediaVersions, probeImportedAsset, withResults } from './probe';
import type { ProbeDeps } from './probe';
import { handleRenameAsset as renameAsset, moveMediaFiles } from './rename';
import { mediaPath } from '../model/projectPaths';

/** Base URL of the maker's web service (a build setting). */
export const CONTENT_SERVICE_BASE_URL: string =
  (import.meta.env?.VITE_CONTENT_SERVICE_BASE_URL as string | undefined) || 'https://content.reelmint.app';

const state = () => editorStore.getState();

/** Shows a toast for three seconds. */
function notify(toast: ToastMessage): void {
  showNotify(toast.message, toast.type);
}

const probeDeps: ProbeDeps = {
  invoke,
  convertFileSrc,
  warn: (...a) => console.warn(...a),
  error: (...a) => console.error(...a),
};

/** The project the editor shows; none while the project manager shows. */
function openProjectPath(s: { showProjectManager: boolean; currentProjectPath: string | null }): string | null {
  return s.showProjectManager ? null : s.currentProjectPath;
}

/** Probes the entries of the media list that have not been probed yet. */
const assetProber = new AssetProber(probeDeps, {
  currentProjectPath: () => openProjectPath(state()),
  assets: () => state().assets,
  replace: (updates, claim) => {
    commit((doc) => ({ assets: withResults(doc.assets, updates, claim) }));
    probed(updates.keys());
  },
  // Answers go in at most once a frame, so that the page draws between them.
}, (fn) => afterNextPaint(fn), undefined, (fn) => void afterNextPaint(fn));

// A card dropped on the timeline while its file is copied in or probed lands
// once that has ended, with the file's real length.
waitForProbesWith((path) => {
  const busy = assetProber.busy;
  if (!busy.has(path)) return null;
  return new Promise<void>((resolve) => {
    const stop = busy.subscribe(() => {
      if (busy.has(path)) return;
      stop();
      resolve();
    });
  });
});

/** Whether the file of this path is being copied in or probed (for the card's spinner). */
export function useProbing(path: string): boolean {
  const busy = assetProber.busy;
  return useSyncExternalStore(busy.subscribe, () => busy.has(path));
}

// ---- files replaced under the same name -------------------------------------------

// Replaced files whose new probe has not yet been put in place.
const awaitingProbe = new Set<string>();

/** Drops the decoded sound of the media file `name` of the project. */
function forgetSoundOf(projectPath: string, name: string): void {
  forgetSound(convertFileSrc(clipAudioPath({ name }, projectPath)));
}

/**
 * Another file now has this name (an import over it, a rename onto it):
 * nothing kept from the old file is used again. Its pictures get a new
 * version, its decoded sound and its clips' timeline thumbnails go, and the
 * list's probe of it starts afresh (unless `probedByCaller`); once the new
 * values are in place, the source monitor showing it opens it anew.
 */
function mediaReplaced(projectPath: string, name: string, probedByCaller = false): void {
  const path = mediaPath(projectPath, name);
  mediaVersions.bump(path);
  forgetSoundOf(projectPath, name);
  setSession((s) => ({ timelineThumbs: thumbsWithout(s.timelineThumbs, s.clips, name) }));
  awaitingProbe.add(path);
  if (probedByCaller) assetProber.forget(path);
  else {
    assetProber.invalidate(path);
    assetProber.scan();
  }
}

/** New probe values are in place for these paths. */
function probed(paths: Iterable<string>): void {
  for (const path of paths) {
    if (!awaitingProbe.delete(path)) continue;
    const s = state();
    const entry = s.assets.find((a) => a.path === path);
    if (!entry || !s.currentProjectPath) continue;
    // The sound extracted from the new file exists now: none decoded before may stay.
    forgetSoundOf(s.currentProjectPath, entry.name);
    if (s.sourceAsset?.path === path) setSession({ sourceAsset: entry, inPoint: 0, outPoint: 0, currentTime2: 0 });
  }
}

// The list is probed as it changes, for the whole life of the page: entries
// a snapshot brings are remembered as probed, fresh ones are probed.
if (typeof window !== 'undefined') {
  editorStore.subscribe((s, prev) => {
    if (s.assets !== prev.assets || openProjectPath(s) !== openProjectPath(prev)) assetProber.scan();
  });
}

export { loadAssets };

export function handleImportFile(): Promise<void> {
  return importByDialog({
    openDialog: (options) => open(options),
    getLastFolder: () => localStorage.getItem(LAST_IMPORT_FOLDER_KEY),
    setLastFolder: (folder) => localStorage.setItem(LAST_IMPORT_FOLDER_KEY, folder),
    invoke,
    projectPath: () => state().currentProjectPath,
    assets: () => state().assets,
    appendAsset: (asset: Asset) => {
      assetProber.claim(asset);
      commit((doc) => ({ assets: [...doc.assets, asset] }));
    },
    removeAsset: (asset: Asset) => commit((doc) => ({ assets: doc.assets.filter((a) => a !== asset) })),
    probeImported: (projectPath, asset) => probeImportedAsset(probeDeps, projectPath, asset),
    applyProbe: (projectPath, name, result) => {
      if (state().currentProjectPath !== projectPath) return;
      commit((doc) => {
        const assets = applyProbeByName(doc.assets, name, result);
        for (const a of assets) if (a.name === name) assetProber.claim(a);
        return { assets };
      });
      probed([mediaPath(projectPath, name)]);
    },
    busy: (path, on) => (on ? assetProber.busy.begin(path) : assetProber.busy.end(path)),
    replaced: (projectPath, name) => mediaReplaced(projectPath, name, true),
    notify,
    error: (...a) => console.error(...a),
  });
}

/** What the media library's rename and its undo need. */
function diskDeps() {
  return {
    projectPath: () => state().currentProjectPath,
    assetNames: () => state().assets.map((a) => a.name),
    invoke,
    notify,
    error: (...a: unknown[]) => console.error(...a),
  };
}

export function handleRenameAsset(oldName: string, text: string): Promise<void> {
  return renameAsset(
    {
      ...diskDeps(),
      renameInDocument: (projectPath, from, to) => {
        const s = state();
        const before = snapshotOf(s);
        commitUnrecorded((doc) => {
          const lists = renameInLists(doc, projectPath, from, to);
          for (const a of lists.assets) if (a.name === to) assetProber.claim(a);
          return lists;
        });
        return before;
      },
      renamed: (projectPath, rename, before) => {
        recordStep({ ...(before as HistoryEntry<Asset>), renames: [rename] });
        mediaReplaced(projectPath, fileNameOfPath(rename.newPath));
      },
    },
    oldName,
    text,
  );
}

// Undo and redo of a rename rename the file on disk too.
setFileMover((renames) =>
  moveMediaFiles({ ...diskDeps(), moved: (projectPath, r) => mediaReplaced(projectPath, fileNameOfPath(r.newPath)) }, renames),
);

/** A click on a media card: the selection changes and the source monitor opens the asset at 0. */
export function openAssetCard(asset: Asset, additive: boolean): void {
  setSession((s) => ({
    selectedClipIds: [],
    selectedAssets: toggleAssetSelection(s.selectedAssets, asset, additive),
    sourceAsset: asset,
    inPoint: 0,
    outPoint: 0,
    currentTime2: 0,
  }));
}

// ---- the timeline as a drop target -------------------------------------------

/** Where the timeline's scroll container lies on screen, or null when none is shown. */
function timelineArea(): TimelineArea | null {
  const el = document.querySelector<HTMLElement>('[data-testid="timeline-scroll"]');
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return {
    left: r.left,
    top: r.top,
    right: r.right,
    bottom: r.bottom,
    scrollLeft: el.scrollLeft,
    scrollTop: el.scrollTop,
    zoom: state().timelineZoom,
  };
}

function dropFiles(paths: string[], x: number, y: number): Promise<void> {
  return handleNativeDrop(
    {
      invoke,
      projectPath: () => state().currentProjectPath,
      timelineArea,
      tracks: () => state().tracks,
      clips: () => state().clips,
      loadAssets: () => loadAssets(),
      replaced: (projectPath, name) => mediaReplaced(projectPath, name),
      appendClip: (clip: Clip) => commit((doc) => ({ clips: [...doc.clips, clip] })),
      addClipOnNewTrack: (name, time) => addClipOnNewTrack(name, time),
      newId,
      probed: async () => {
        await assetProber.idle();
        return state().assets;
      },
      notify,
      error: (...a) => console.error(...a),
    },
    paths,
    x,
    y,
  );
}

/** Listens to files dropped on the window; returns the function that stops. */
export function listenForDesktopDrops(): () => void {
  let unlisten: Unlisten | null = null;
  let stopped = false;
  onDragDropEvent((e) => {
    if (e.payload.type === 'drop') void dropFiles(e.payload.paths, e.payload.position.x, e.payload.position.y);
  }).then(
    (u) => {
      if (stopped) u();
      else unlisten = u;
    },
    (err) => console.error(err),
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/** Keeps the web engine from opening files dropped on the page itself. */
function stopPageDrops(): void {
  const stop = (e: Event) => {
    e.preventDefault();
    e.stopPropagation();
  };
  window.addEventListener('dragover', stop);
  window.addEventListener('drop', stop);
}

if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') stopPageDrops();

// ---- fonts ---------------------------------------------------------------------

const pageFonts = new PageFonts(async (family, source) => {
  const face = new FontFace(family, source);
  await face.load();
  document.fonts.add(face);
});

/** Lists the installed fonts into `availableFonts` and registers each as a web font. */
function loadSystemFonts(): Promise<void> {
  return loadFonts({
    settingsFolder: storedSettingsFolder,
    invoke,
    convertFileSrc,
    setAvailableFonts: (availableFonts) => setSession({ availableFonts }),
    registerFont: pageFonts.register,
    log: (...a) => console.log(...a),
    error: (...a) => console.error(...a),
  });
}

export function downloadFont(file: string, setProgress: (file: string, percent: number) => void): Promise<void> {
  return downloadCloudFont(
    {
      settingsFolder: storedSettingsFolder,
      baseUrl: CONTENT_SERVICE_BASE_URL,
      invoke,
      setProgress,
      loadSystemFonts,
      error: (...a) => console.error(...a),
    },
    file,
  );
}

declare module '../editor/actions' {
  interface EditorActionArgs {
    loadSystemFonts: undefined;
  }
}

registerActions({
  loadSystemFonts: { run: () => loadSystemFonts() },
});
