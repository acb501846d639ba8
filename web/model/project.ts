// The project's records: the document inside a snapshot, its media list,
// the settings file, and the back end's records the page keeps.
export type { AssetDimensions, Project, ProjectSettings } from '../bridge/records';
import type { AssetDimensions } from '../bridge/records';

export type ToastType = 'success' | 'error';

export interface Toast {
  message: string;
  type: ToastType;
}

// The settings file reelmint_settings.json. Unknown keys are kept.
export interface AppSettings {
  workspace: string;
  gpu: string | null;
  shortcuts: string;
  [key: string]: unknown;
}


// One entry of the project's media list.
export interface Asset {
  name: string;
  path: string;
  type: string;
  duration: number;
  thumbnailUrl: string;
  dimensions?: AssetDimensions;
  /** Set when the file's probes could not read it as media (see `unreadableMedia`). */
  unreadable?: true;
  [key: string]: unknown;
}

export type { Clip, Track } from './types';
import type { Clip, Track } from './types';

// The document inside every project snapshot file.
export interface ProjectData {
  projectName: string;
  assets: Asset[];
  clips: Clip[];
  tracks: Track[];
  lastModified: number;
}
