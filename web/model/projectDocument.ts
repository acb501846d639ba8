// The project document (what a snapshot file holds) and the project
// settings the page starts from.
import { isRecord } from './helpers';
import { isFileName } from './names';
import { NO_DAMAGE, addDamage, checkAsset, checkClip, checkList, checkTrack, uniqueTracks } from './documentRepair';
import type { Damage } from './documentRepair';
import type { Asset, Clip, ProjectData, ProjectSettings, Track } from './project';

export const DEFAULT_PROJECT_NAME = 'My Awesome Project';
export const UNNAMED_PROJECT = 'Unnamed Project';

export const DEFAULT_PROJECT_CONFIG: ProjectSettings = Object.freeze({
  name: 'New Project',
  width: 1920,
  height: 1080,
  fps: 24,
  backgroundColor: '#000000',
  sampleRate: 48000,
});

// The answer of load_latest_project when the project has no snapshot yet.
export const NO_PROJECT_FILE = 'No project file found';

export interface ProjectLists {
  clips: Clip[];
  assets: Asset[];
  tracks: Track[];
}

export function emptyLists(): ProjectLists {
  return { clips: [], assets: [], tracks: [] };
}

export interface SaveContent extends ProjectLists {
  projectName: string;
}

/**
 * The document part of an editor state (or of anything that holds one): the
 * project name and the three lists, themselves, in their stored order.
 */
export function documentSlice(s: SaveContent): SaveContent {
  return { projectName: s.projectName, assets: s.assets, clips: s.clips, tracks: s.tracks };
}

// The snapshot document, keys in their stored order.
function buildProjectData(content: SaveContent, lastModified: number): ProjectData {
  return { ...documentSlice(content), lastModified };
}

export function serializeProjectData(content: SaveContent, lastModified: number): string {
  return JSON.stringify(buildProjectData(content, lastModified));
}

// Clips written between two pauses of `serializeProjectDataInSlices`.
const SERIALIZE_SLICE = 5000;

// The same text as `serializeProjectData`, with the clips written a slice at
// a time and `pause` awaited before each slice, so that writing out a huge
// document leaves the page free to answer in between. Records are never
// changed in place, so the text is the one of `content` as given.
export async function serializeProjectDataInSlices(
  content: SaveContent,
  lastModified: number,
  pause: () => Promise<void>,
  slice = SERIALIZE_SLICE,
): Promise<string> {
  const { clips } = content;
  if (!Array.isArray(clips) || clips.length <= slice) return serializeProjectData(content, lastModified);
  const parts: string[] = [];
  for (let i = 0; i < clips.length; i += slice) {
    await pause();
    parts.push(JSON.stringify(clips.slice(i, i + slice)).slice(1, -1));
  }
  // The keys in their stored order: the name and the assets, the clips, then the rest.
  const { projectName, assets, tracks } = content;
  const head = JSON.stringify({ projectName, assets }).slice(0, -1);
  const tail = JSON.stringify({ tracks, lastModified }).slice(1);
  return head + ',"clips":[' + parts.join(',') + '],' + tail;
}

export interface CheckedDocument {
  lists: ProjectLists;
  // What the check repaired and left out.
  damage: Damage;
}

// The three lists of a parsed document, each record checked (see
// documentRepair): a list that is missing is read as empty; what the editor
// cannot use is repaired or left out, and counted.
export function checkDocument(data: unknown): CheckedDocument {
  if (!isRecord(data)) return { lists: emptyLists(), damage: NO_DAMAGE };
  const clips = checkList(data.clips, checkClip);
  const assets = checkList(data.assets, checkAsset);
  const tracks = checkList(data.tracks, checkTrack);
  const unique = uniqueTracks(tracks.list);
  return {
    lists: { clips: clips.list, assets: assets.list, tracks: unique.list },
    damage: addDamage(clips.damage, assets.damage, tracks.damage, unique.damage),
  };
}

export type SnapshotReading =
  | ({ kind: 'ok' } & CheckedDocument)
  | { kind: 'unreadable'; error: string };

// Reads the text of a snapshot file as the document a project opens with.
// "null" counts as an empty document; text that is not JSON, or JSON that is
// not an object, is not a project document.
export function readSnapshotText(text: unknown): SnapshotReading {
  if (typeof text !== 'string') return { kind: 'unreadable', error: 'snapshot is not text' };
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch (e) {
    return { kind: 'unreadable', error: e instanceof Error ? e.message : String(e) };
  }
  if (data !== null && !isRecord(data)) return { kind: 'unreadable', error: 'snapshot is not a project document' };
  return { kind: 'ok', ...checkDocument(data) };
}

// The last component of a folder path ("" for "/" or "").
export function folderName(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  const slash = trimmed.lastIndexOf('/');
  return slash >= 0 ? trimmed.slice(slash + 1) : trimmed;
}

// The settings a project opens with when its own cannot be loaded.
export function fallbackConfig(projectPath: string): ProjectSettings {
  return { ...DEFAULT_PROJECT_CONFIG, name: folderName(projectPath) };
}

// A project name must name exactly one folder inside the workspace.
export function isSingleFolderName(name: string): boolean {
  return isFileName(name);
}

// Width and height a project can be saved with.
export function validFrameSize(config: Pick<ProjectSettings, 'width' | 'height'>): boolean {
  return Number.isFinite(config.width) && Number.isFinite(config.height) && config.width >= 1 && config.height >= 1;
}

const SNAPSHOT_NAME = /main(\d+)\.project/;

// The line shown for a snapshot file in the history list: its save time as
// local date " - " local time, or the name itself when it has none.
export function historyDateLine(fileName: string): string {
  const m = SNAPSHOT_NAME.exec(fileName);
  if (!m) return fileName;
  const when = new Date(Number(m[1]));
  return (
    when.toLocaleDateString() +
    ' - ' +
    when.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', second: '2-digit' })
  );
}
