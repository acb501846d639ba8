// The roads by which files enter the project: the import dialog and files
// dropped from the desktop onto the window.
import type { Invoke } from '../bridge/commands';
import { IMAGE_CLIP_DURATION } from '../model/constants';
import { rowAtY, timeAtX } from '../model/geometry';
import { hasOverlap, knowTypeByAssetName, randomClipColor, timelineRows } from '../model/helpers';
import type { Asset, AssetDimensions, Clip, Track } from '../model/project';
import {
  DROP_DONE_TOAST,
  DROP_INVALID_TOAST,
  IMPORT_FAILED_TOAST,
  chosenPaths,
  folderOfPath,
  importDialogOptions,
  importToast,
  mediaKindOf,
  provisionalAsset,
  unreadableNotice,
} from '../model/assets';
import type { ToastMessage } from '../model/assets';
import { importedFileName } from '../model/names';
import type { ProbeResult } from './probe';

export interface ImportDeps {
  openDialog(options: ReturnType<typeof importDialogOptions>): Promise<string | string[] | null>;
  getLastFolder(): string | null;
  setLastFolder(folder: string): void;
  invoke: Invoke;
  projectPath(): string | null;
  assets(): readonly Asset[];
  /** Appends a provisional entry (its probe is the import's own). */
  appendAsset(asset: Asset): void;
  /** Takes back a provisional entry whose file could not be copied in. */
  removeAsset(asset: Asset): void;
  /** Probes a copied file; `apply` is called with the answer while that project is still open. */
  probeImported(projectPath: string, asset: Asset): Promise<ProbeResult>;
  applyProbe(projectPath: string, name: string, result: ProbeResult): void;
  /** The file of this path is being copied in or probed (`on`), or no longer. */
  busy(path: string, on: boolean): void;
  /** A file was copied into the project under `name`, over whatever had that name. */
  replaced(projectPath: string, name: string): void;
  notify(toast: ToastMessage): void;
  error(...args: unknown[]): void;
}

/** Tells, in one notice, which files of an import could not be read as media (nothing when all could). */
function tellUnreadable(notify: (toast: ToastMessage) => void, names: readonly string[]): void {
  const notice = unreadableNotice(names);
  if (notice) notify(notice);
}

/**
 * Imports the files chosen in the open dialog into the project's videos
 * folder; once every copied file is probed, one notice names those that
 * could not be read as media.
 */
export async function importByDialog(deps: ImportDeps): Promise<void> {
  const projectPath = deps.projectPath();
  let imported = 0;
  let skipped = 0;
  const probes: Promise<string | null>[] = [];
  try {
    const paths = chosenPaths(await deps.openDialog(importDialogOptions(deps.getLastFolder())));
    if (paths.length === 0) return;
    deps.setLastFolder(folderOfPath(paths[0]));
    if (!projectPath) return;
    for (const filePath of paths) {
      // A project opened meanwhile gets nothing of this import.
      if (deps.projectPath() !== projectPath) return;
      const name = importedFileName(filePath) || 'File';
      const type = mediaKindOf(name);
      if (!type) {
        skipped++;
        continue;
      }
      const entry = provisionalAsset(projectPath, name, type);
      const appended = !deps.assets().some((a) => a.name === name);
      if (appended) deps.appendAsset(entry);
      deps.busy(entry.path, true);
      try {
        await deps.invoke('import_asset', { projectPath, filePath });
      } catch (err) {
        deps.busy(entry.path, false);
        // No file came in: no card may stand for it.
        if (appended && deps.projectPath() === projectPath) deps.removeAsset(entry);
        throw err;
      }
      imported++;
      deps.replaced(projectPath, name);
      probes.push(
        deps
          .probeImported(projectPath, entry)
          .then((r) => {
            deps.applyProbe(projectPath, name, r);
            return r.unreadable ? name : null;
          })
          .catch(() => null)
          .finally(() => deps.busy(entry.path, false)),
      );
    }
  } catch (err) {
    deps.error(err);
    deps.notify({ message: IMPORT_FAILED_TOAST, type: 'error' });
    return;
  }
  deps.notify(importToast(imported, skipped));
  const unreadable = (await Promise.all(probes)).filter((n): n is string => n !== null);
  // Another project opened meanwhile: its editor is not told of this import.
  if (deps.projectPath() === projectPath) tellUnreadable(deps.notify, unreadable);
}

// ---- desktop drops -----------------------------------------------------------

/** Where the timeline's scroll container lies and how it is scrolled and zoomed. */
export interface TimelineArea {
  left: number;
  top: number;
  right: number;
  bottom: number;
  scrollLeft: number;
  scrollTop: number;
  zoom: number;
}

export interface DropPlacement {
  inside: boolean;
  /** Seconds on the timeline under the drop point. */
  time: number;
  /** Row of the lane under the drop point, as drawn: −1 over the ruler, past the last row below the lanes. */
  row: number;
}

/** Whether a drop at (x, y) falls into the timeline, and where (the timeline's own mapping). */
export function dropPlacement(area: TimelineArea | null, x: number, y: number): DropPlacement {
  if (!area) return { inside: false, time: 0, row: -1 };
  const inside = !(x < area.left || x > area.right || y < area.top || y > area.bottom);
  const time = Math.max(0, timeAtX(x - area.left, area));
  const row = rowAtY(y - area.top, area, Number.MAX_SAFE_INTEGER);
  return { inside, time, row };
}

export type NativeTimelinePlan = { kind: 'new-track' } | { kind: 'on-track'; track: Track; length: number };

/**
 * Where a file dropped onto the timeline goes: onto the track of the row
 * under the pointer (the rows as drawn) when the row exists, the track's
 * kind fits the file and the first ten seconds of it do not overlap there;
 * else onto a new track.
 */
export function planNativeTimelineItem(args: {
  row: number;
  time: number;
  length: number;
  name: string;
  tracks: readonly Track[];
  clips: readonly Clip[];
}): NativeTimelinePlan {
  const { row, time, length, name, tracks, clips } = args;
  const rows = timelineRows(tracks);
  const track = row >= 0 && row < rows.length ? rows[row] : undefined;
  const span = Math.min(length, 10);
  if (!track || hasOverlap(clips, track.id, time, span) || track.type !== knowTypeByAssetName(name, true, clips)) {
    return { kind: 'new-track' };
  }
  return { kind: 'on-track', track, length };
}

/** The clip a file dropped onto an existing track becomes. */
export function nativeDropClip(args: {
  id: string;
  name: string;
  time: number;
  length: number;
  trackId: number;
  dimensions: AssetDimensions | null;
  random?: () => number;
}): Clip {
  const { id, name, time, length, trackId, dimensions, random } = args;
  const span = Math.min(length, 10);
  return {
    id,
    name,
    start: time,
    duration: span,
    originalduration: span,
    color: randomClipColor(random),
    trackId,
    maxduration: length === 0 ? 10 : length,
    beginmoment: 0,
    dimensions,
    scale: 1,
  };
}

export interface DropDeps {
  invoke: Invoke;
  projectPath(): string | null;
  timelineArea(): TimelineArea | null;
  tracks(): readonly Track[];
  clips(): readonly Clip[];
  loadAssets(): Promise<unknown>;
  /** A file was copied into the project under `name`, over whatever had that name. */
  replaced(projectPath: string, name: string): void;
  appendClip(clip: Clip): void;
  /** Makes a track and a clip on it. */
  addClipOnNewTrack(name: string, time: number): unknown;
  newId(): string;
  /** Resolves with the media list once the list's probes under way have answered. */
  probed(): Promise<readonly Asset[]>;
  notify(toast: ToastMessage): void;
  error(...args: unknown[]): void;
}

/**
 * Once the media list's probes have answered, tells in one notice which of
 * the files of these names (copied in by a drop) could not be read as media.
 */
async function tellUnreadableDropped(deps: DropDeps, projectPath: string, names: readonly string[]): Promise<void> {
  if (names.length === 0) return;
  const assets = await deps.probed();
  if (deps.projectPath() !== projectPath) return;
  const bad = new Set(assets.filter((a) => a.unreadable === true).map((a) => a.name));
  tellUnreadable(deps.notify, [...new Set(names)].filter((n) => bad.has(n)));
}

/** The toast that ends a drop outside the timeline: a failure when no file could be copied. */
function dropToast(imported: number): ToastMessage {
  return imported > 0 ? { message: DROP_DONE_TOAST, type: 'success' } : { message: IMPORT_FAILED_TOAST, type: 'error' };
}

/** Handles files dropped from the desktop at window position (x, y). */
export async function handleNativeDrop(deps: DropDeps, paths: readonly string[], x: number, y: number): Promise<void> {
  const projectPath = deps.projectPath();
  if (!projectPath) return;
  const place = dropPlacement(deps.timelineArea(), x, y);
  if (!place.inside) {
    let imported = 0;
    const names: string[] = [];
    for (const filePath of paths) {
      if (!mediaKindOf(importedFileName(filePath) || 'File')) {
        deps.notify({ message: DROP_INVALID_TOAST, type: 'error' });
        return;
      }
      try {
        await deps.invoke('import_asset', { projectPath, filePath });
        imported++;
        names.push(importedFileName(filePath) || 'File');
        deps.replaced(projectPath, importedFileName(filePath) || 'File');
      } catch (err) {
        deps.error('Import error:', err);
      }
    }
    const listed = deps.loadAssets();
    deps.notify(dropToast(imported));
    await listed;
    await tellUnreadableDropped(deps, projectPath, names);
    return;
  }
  const names: string[] = [];
  try {
    await dropOnTimeline(deps, projectPath, paths, place, names);
  } finally {
    await tellUnreadableDropped(deps, projectPath, names);
  }
}

/** Files dropped onto the timeline: each copied in and made a clip (the copied names go into `names`). */
async function dropOnTimeline(
  deps: DropDeps,
  projectPath: string,
  paths: readonly string[],
  place: DropPlacement,
  names: string[],
): Promise<void> {
  for (const filePath of paths) {
    const name = importedFileName(filePath) || 'Asset';
    const kind = mediaKindOf(name);
    if (!kind) {
      deps.notify({ message: DROP_INVALID_TOAST, type: 'error' });
      return;
    }
    try {
      await deps.invoke('import_asset', { projectPath, filePath });
      names.push(name);
      deps.replaced(projectPath, name);
      // A still image is not probed: a probe would give one frame's length.
      let length = kind === 'image' ? IMAGE_CLIP_DURATION : 10;
      if (kind !== 'image') {
        try {
          length = (await deps.invoke('get_duration', { path: filePath })).duration;
        } catch {
          // 10 s
        }
      }
      let dimensions: AssetDimensions | null = null;
      if (kind !== 'audio') {
        try {
          dimensions = await deps.invoke('get_asset_dimensions', { path: filePath });
        } catch {
          // none
        }
      }
      if (deps.projectPath() !== projectPath) return;
      const plan = planNativeTimelineItem({
        row: place.row,
        time: place.time,
        length,
        name,
        tracks: deps.tracks(),
        clips: deps.clips(),
      });
      await deps.loadAssets();
      if (deps.projectPath() !== projectPath) return;
      if (plan.kind === 'new-track') {
        await deps.addClipOnNewTrack(name, place.time);
        return;
      }
      deps.appendClip(
        nativeDropClip({ id: deps.newId(), name, time: place.time, length, trackId: plan.track.id, dimensions }),
      );
    } catch (err) {
      deps.error('Native Import Error:', err);
    }
  }
}
