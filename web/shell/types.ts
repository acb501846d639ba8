// Records the shell keeps in `App` and exchanges with the back end.

// A project's settings as stored in its projectConfig.json.
export interface ProjectSettings {
  name: string;
  width: number;
  height: number;
  fps: number;
  backgroundColor: string;
  sampleRate: number;
}

// One entry of the project list.
export interface Project {
  name: string;
  path: string;
  thumbnail?: string | null;
}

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

// Picture size of a media file.
export interface AssetDimensions {
  x: number;
  y: number;
}

// One entry of the project's media list.
export interface Asset {
  name: string;
  path: string;
  type: string;
  duration: number;
  thumbnailUrl: string;
  dimensions?: AssetDimensions;
  [key: string]: unknown;
}

export type { Clip, Track } from '../timeline/types';
import type { Clip, Track } from '../timeline/types';

// The document inside every project snapshot file.
export interface ProjectData {
  projectName: string;
  assets: Asset[];
  clips: Clip[];
  tracks: Track[];
  lastModified: number;
}
