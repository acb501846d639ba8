// Records passed between the frame drawing, the compositor, the monitor and
// the export renderer.
import type { Invoke } from '../bridge/commands';
import type { Group, PerspectiveCamera, Scene, WebGLRenderer } from 'three';
import type { ProjectSettings } from '../model/project';
import type { Clip } from '../model/types';
import type { Random } from '../model/effects';
import type { Evaluate } from '../model/pictureLayout';

/** A mutable cell, as the context's holders are. */
export interface Holder<T> {
  current: T;
}

/** A decoded picture: anything three.js can upload, with its pixel size. */
export interface Picture {
  width: number;
  height: number;
}

/** Everything one drawn frame needs. */
export interface RenderContext {
  /** The instant to draw, timeline seconds. */
  time: number;
  projectConfig: Pick<ProjectSettings, 'width' | 'height'> & Partial<ProjectSettings>;
  currentProjectPath: string | null;
  sceneRef: Holder<Scene | null>;
  rendererRef: Holder<WebGLRenderer | null>;
  cameraRef: Holder<PerspectiveCamera | null>;
  /** The visual clips to consider, top layer first. */
  topClips: Holder<Clip[] | null>;
  /** Group cache: clip id -> the layer's group in the scene. */
  groupsRef: Holder<Map<string, Group>>;
  getInterpolatedValueWithFades: Evaluate;
  invoke: Invoke;
  settingsFolder?: string | null;
  /** The audible clips under the instant (an export passes an empty list). */
  topAudios: Clip[] | null;
  isPlaying: boolean;
  /** Random source of the effects (Math.random when absent). */
  random?: Random;
}

/** One visual layer of one instant; `img` is null for a text clip. */
export interface LayerFrame {
  id: string;
  img: (Picture & TexImageSource) | null;
  clip: Clip;
}
