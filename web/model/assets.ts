// The media list's own rules: the search filter, the card selection, file
// names and kinds, renaming in the document, and the import toasts.
import { AUDIO_EXTENSIONS, IMAGE_EXTENSIONS, VIDEO_EXTENSIONS } from './constants';
import { isFileName } from './names';
import type { Asset, Clip } from './project';
import { mediaPath } from './projectPaths';

export type MediaKind = 'video' | 'audio' | 'image';

/** The assets whose name or type contains the search text (lower case); all of them for an empty text. */
export function filteredAssets(assets: readonly Asset[], searchQuery: string): Asset[] {
  if (!searchQuery) return assets as Asset[];
  const q = searchQuery.toLowerCase();
  return assets.filter((a) => a.name.toLowerCase().includes(q) || String(a.type).toLowerCase().includes(q));
}

/**
 * The card selection after a click on `asset` (the selection holds asset
 * names). Additive: a selected name leaves the selection (every entry of it),
 * another one is appended; otherwise that asset alone is selected.
 */
export function toggleAssetSelection(selected: readonly string[], asset: Pick<Asset, 'name'>, additive: boolean): string[] {
  if (!additive) return [asset.name];
  if (selected.includes(asset.name)) return selected.filter((n) => n !== asset.name);
  return [...selected, asset.name];
}

/** The path with its last "/" and what follows removed. */
export function folderOfPath(path: string): string {
  const i = path.lastIndexOf('/');
  return i === -1 ? path : path.slice(0, i);
}

/** Lower-cased text after the last "." (the whole name when it has none). */
function extensionOf(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

/** The kind of a file by its extension, or null when it is in none of the three lists. */
export function mediaKindOf(name: string): MediaKind | null {
  const ext = extensionOf(name);
  if (IMAGE_EXTENSIONS.includes(ext)) return 'image';
  if (AUDIO_EXTENSIONS.includes(ext)) return 'audio';
  if (VIDEO_EXTENSIONS.includes(ext)) return 'video';
  return null;
}

/** A fresh, not yet probed entry of the media list. */
export function provisionalAsset(projectPath: string, name: string, type: MediaKind): Asset {
  return { name, path: mediaPath(projectPath, name), duration: 10, type, thumbnailUrl: '' };
}

export type RenameOutcome =
  | { kind: 'none' }
  | { kind: 'refused' }
  | { kind: 'rename'; from: string; to: string };

/**
 * What the end of a name edit asks for: nothing for a blank or unchanged
 * text; a refusal for a text that is no single file name or that another
 * asset already has; otherwise the rename to the trimmed text.
 */
export function renameOutcome(oldName: string, text: string, assetNames: readonly string[]): RenameOutcome {
  const to = text.trim();
  if (to === '' || to === oldName) return { kind: 'none' };
  if (!isFileName(to) || assetNames.includes(to)) return { kind: 'refused' };
  return { kind: 'rename', from: oldName, to };
}

/** The media list and clips with `from` renamed to `to` (the asset's path follows). */
export function renameInLists(
  lists: { assets: Asset[]; clips: Clip[] },
  projectPath: string,
  from: string,
  to: string,
): { assets: Asset[]; clips: Clip[] } {
  const clips = lists.clips.some((c) => c.name === from)
    ? lists.clips.map((c) => (c.name === from ? { ...c, name: to } : c))
    : lists.clips;
  const assets = lists.assets.some((a) => a.name === from)
    ? lists.assets.map((a) => (a.name === from ? { ...a, name: to, path: mediaPath(projectPath, to) } : a))
    : lists.assets;
  return { assets, clips };
}

export const RENAME_OK_TOAST = 'Asset renamed';
export const RENAME_FAILED_TOAST = 'Error renaming file';
const IMPORT_NONE_VALID_TOAST = 'No valid media files selected';
export const IMPORT_FAILED_TOAST = 'Error selecting or reading file';
export const DROP_INVALID_TOAST = 'Invalid file type: Only video, audio, and images are allowed';
export const DROP_DONE_TOAST = 'Assets imported';

export interface ToastMessage {
  message: string;
  type: 'success' | 'error';
}

/** The toast that ends a dialog import of `imported` files, `skipped` refused by kind. */
export function importToast(imported: number, skipped: number): ToastMessage {
  if (imported === 0) return { message: IMPORT_NONE_VALID_TOAST, type: 'error' };
  let message = `${imported} asset(s) imported`;
  if (skipped > 0) message += `, ${skipped} skipped (invalid type)`;
  return { message, type: 'success' };
}

/** The extensions the import dialog offers, in order. */
const IMPORT_EXTENSIONS: readonly string[] = Object.freeze([
  'mp4', 'mkv', 'avi', 'mov', 'mp3', 'wav', 'ogg', 'png', 'jpg', 'jpeg', 'webp',
]);

export const LAST_IMPORT_FOLDER_KEY = 'reelmint_last_import_folder';

/** The options of the import's open dialog, starting in the last import folder when one is stored. */
export function importDialogOptions(lastFolder: string | null) {
  return {
    multiple: true,
    ...(lastFolder ? { defaultPath: lastFolder } : {}),
    filters: [{ name: 'Media', extensions: [...IMPORT_EXTENSIONS] }],
  };
}

/** The dialog's answer as a list of paths (empty when cancelled). */
export function chosenPaths(answer: string | string[] | null): string[] {
  if (answer === null || answer === undefined) return [];
  return Array.isArray(answer) ? answer : [answer];
}

/** The source of a card's picture: the thumbnail URL with its own encoded copy as a cache breaker. */
export function cardPictureSrc(thumbnailUrl: string): string {
  return thumbnailUrl + '?t=' + encodeURIComponent(thumbnailUrl);
}

/** A URL with the replacement count of its file as a query (none for 0), so that the engine loads it afresh. */
export function withVersion(url: string, version: number): string {
  if (!(version > 0)) return url;
  return url + (url.includes('?') ? '&' : '?') + 'v=' + version;
}

// ---- media that cannot be read ----------------------------------------------------

/** Which of a file's probes answered: its length, and its picture size. */
export interface ProbeReadings {
  duration: boolean;
  dimensions: boolean;
}

/**
 * Whether a file of this kind could not be read as media, from what its
 * probes answered: a video needs its length and its picture size, a sound
 * its length, a picture its size. (A file that answers neither becomes a
 * clip of the default length that draws and sounds nothing.)
 */
export function unreadableMedia(kind: string, read: ProbeReadings): boolean {
  if (kind === 'video') return !read.duration || !read.dimensions;
  if (kind === 'audio') return !read.duration;
  if (kind === 'image') return !read.dimensions;
  return false;
}

/** The names of the media list's entries whose files could not be read as media. */
export function unreadableNames(assets: readonly Asset[]): Set<string> {
  return new Set(assets.filter((a) => a.unreadable === true).map((a) => a.name));
}

/** The notice of an import whose files of these names could not be read as media; null when there are none. */
export function unreadableNotice(names: readonly string[]): ToastMessage | null {
  if (names.length === 0) return null;
  return { message: `Could not read as media: ${names.join(', ')}`, type: 'error' };
}

/**
 * The files an export would draw or mix that could not be read as media, each
 * named once, in clip order (text clips have no file).
 */
export function unreadableClipFiles(clips: readonly Clip[], assets: readonly Asset[]): string[] {
  const bad = unreadableNames(assets);
  return [...new Set(clips.filter((c) => c.type !== 'text' && bad.has(c.name)).map((c) => c.name))];
}

/** The error of an export refused for files that could not be read as media. */
export function unreadableExportError(names: readonly string[]): string {
  return `Cannot export: ${names.length === 1 ? 'this file' : 'these files'} could not be read as media: ${names.join(', ')}`;
}
