// Records the back end reads and answers, as the page sees them.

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

// Picture size of a media file.
export interface AssetDimensions {
  x: number;
  y: number;
}
